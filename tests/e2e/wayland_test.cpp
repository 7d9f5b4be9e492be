// The window on Debian's Weston, spoken to directly: shown exactly, at the
// output's scale, in full screen; keys from the compositor's seat; and no
// crash where the compositor has no seat or goes away. Weston has no way to
// ask a window to close, so the close request comes from Debian's sway
// (headless, asked with swaymsg); and neither has fractional scales, which
// Debian's KWin has.

// Before X's headers, whose None is a name here.
#include "raster/scaled.h"

#include "session.h"

#include "support/kwin.h"
#include "support/terminal.h"
#include "support/weston.h"

#include <X11/keysym.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace e2e {
namespace {

using testkit::Bounds;
using testkit::Screenshot;
using testkit::Weston;
using testkit::WestonSetup;

// Room beside Weston's window on the X server, where the pointer rests so
// that Weston draws no cursor over the picture.
constexpr int kBeside = 32;

// The program, copied as loomcheck.bin, as a client of a private Weston:
// headless (no seat), or in a window on a private Xvfb (whose keyboard is
// the seat's) with the pointer beside it.
struct OnWeston {
    // seesX: the program is a client of the X server too, as in a desktop
    // session with XWayland; sdlDriver: SDL_VIDEODRIVER, where not empty.
    explicit OnWeston(WestonSetup setup, bool onX, bool seesX = false, std::string sdlDriver = {})
        : x(onX ? std::make_optional<XServer>(setup.width + kBeside, setup.height + kBeside)
                : std::nullopt),
          weston((setup.xDisplay = onX ? pointerBeside(*x) : "", setup)),
          program(start(seesX, sdlDriver)) {}

    static std::string pointerBeside(const XServer& server) {
        ::Display* d = server.connection();
        XWarpPointer(d, 0, DefaultRootWindow(d), 0, 0, 0, 0, server.width() - 1,
                     server.height() - 1);
        XSync(d, False);
        return server.name();
    }

    Process start(bool seesX, const std::string& sdlDriver) {
        std::vector<testkit::EnvironmentChange> environment = weston.clientEnvironment();
        if (seesX)
            environment.push_back({"DISPLAY", x->name()});
        if (!sdlDriver.empty())
            environment.push_back({"SDL_VIDEODRIVER", sdlDriver});
        return Process::start({.argv = {path}, .environment = environment});
    }

    // Weston's own window on the X server, where it takes keys.
    Window westonWindow() {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        XQueryTree(x->connection(), DefaultRootWindow(x->connection()), &root, &parent, &children,
                   &count);
        const Window found = count > 0 ? children[count - 1] : 0;
        if (children != nullptr)
            XFree(children);
        return found;
    }

    std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
    std::optional<XServer> x;
    Weston weston;
    ScratchDir folder{"digitloom-e2e"};
    std::string path = copyOfProgram(folder, "loomcheck.bin");
    Process program;
};

// The window's picture once it is up at this size on the screen, or
// nothing after ten seconds (a screenshot of 2048 x 1536 read back and
// searched takes a second or more in the sanitized builds).
std::optional<std::vector<std::uint32_t>> windowPicture(Weston& weston, int width, int height) {
    std::optional<std::vector<std::uint32_t>> picture;
    testkit::waitUntil(
        [&] {
            const std::optional<Screenshot> shot = weston.screenshot();
            const std::optional<Bounds> b = shot ? testkit::windowBounds(*shot) : std::nullopt;
            if (b && b->width == width && b->height == height)
                picture = testkit::cut(*shot, *b);
            return picture.has_value();
        },
        10s, 50ms);
    return picture;
}

// The page the window shows laid out so, matched against the run replayed
// in memory: every pixel exact. A commit is whole on Wayland, so no read
// catches a pass halfway; but for a while after a change of size the
// compositor may show the last buffer on its black backdrop (a full-screen
// surface whose buffer of the new size is still to come), which is read
// again until ten seconds have passed.
testing::AssertionResult showsThePageExactly(OnWeston& run, const Layout& layout) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    PictureSearch search;
    for (int attempt = 0; attempt < 3;) {
        const auto when = std::chrono::steady_clock::now();
        const auto window = windowPicture(run.weston, layout.width, layout.height);
        if (!window)
            return testing::AssertionFailure()
                   << "no window of " << layout.width << " x " << layout.height << " on the screen";
        const auto page = pagePicture(*window, layout);
        if (!page) {
            if (when > deadline)
                return testing::AssertionFailure() << "the window is not the page laid out so";
            std::this_thread::sleep_for(50ms);
            continue;
        }
        const double seconds = std::chrono::duration<double>(when - run.started).count();
        if (search.advanceTo(*page, long((seconds + 1.0) * 240 * 120)))
            return testing::AssertionSuccess();
        search = PictureSearch();
        ++attempt;
    }
    return testing::AssertionFailure() << "the window never showed a page of the run";
}

// Between turns of the ramp the pass paints only what was plotted into the
// buffer; the window must still show the page as it is, not as the turn
// left it. Headless Weston repaints about every 26 ms, some 620 values, so
// a window that showed nothing between turns is never seen more than about
// 700 values after one; a reading is past that three times in ten.
testing::AssertionResult keepsUpOnWeston(OnWeston& run, const Layout& layout) {
    PictureSearch search;
    return keepsUpBetweenTurns(
        [&](long past) -> std::optional<long> {
            const auto deadline = std::chrono::steady_clock::now() + 10s;
            while (std::chrono::steady_clock::now() < deadline) {
                const auto window = windowPicture(run.weston, layout.width, layout.height);
                const auto page = window ? pagePicture(*window, layout) : std::nullopt;
                if (!page)
                    continue;
                const double seconds =
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - run.started)
                        .count();
                PictureSearch tried = search; // a failed search leaves it where it was
                const auto values = tried.advanceTo(*page, long((seconds + 1.0) * 240 * 120) -
                                                               search.valuesPainted());
                if (values && *values > past) {
                    search = tried;
                    return values;
                }
            }
            return std::nullopt;
        },
        700, 32);
}

TEST(Wayland, ShowsThePageExactlyOnACompositorWithNoSeatAndEndsOnASignal) {
    OnWeston run({}, false);
    EXPECT_TRUE(showsThePageExactly(run, Layout{}));
    EXPECT_TRUE(keepsUpOnWeston(run, Layout{}));
    kill(run.program.pid(), SIGTERM);
    EXPECT_TRUE(endedWithStatusZero(run.program.waitExit(1s)));
}

TEST(Wayland, ShowsThePageSharpAtTheOutputsScale) {
    // An output of 2048 x 1536 pixels at scale 2: 1024 x 768 logical ones.
    OnWeston run({.width = 2048, .height = 1536, .scale = 2}, false);
    EXPECT_TRUE(showsThePageExactly(run, Layout{1600, 1200, 2, 0, 0}));
}

TEST(Wayland, EndsWithStatusZeroWithinASecondWhenTheCompositorDies) {
    OnWeston run({}, false);
    ASSERT_TRUE(windowPicture(run.weston, 800, 600));
    run.weston.kill();
    EXPECT_TRUE(endedWithStatusZero(run.program.waitExit(1s)));
}

// A private headless sway: a compositor that sends a window the close
// request when asked (swaymsg's kill). sway refuses to run as root, as the
// tests may, so it runs in a user namespace of its own, where it is no one
// and cannot become root; its files stay the test's.
class Sway {
  public:
    Sway() {
        std::filesystem::permissions(runtime_.path, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::replace);
        const std::filesystem::path config = runtime_.path / "config";
        std::ofstream(config) << "xwayland disable\n";
        sway_.emplace(
            Process::start({.argv = {"unshare", "--user", "sway", "--config", config.string()},
                            .environment = {{"XDG_RUNTIME_DIR", runtime_.path.string()},
                                            {"WAYLAND_DISPLAY", std::nullopt},
                                            {"DISPLAY", std::nullopt},
                                            {"SWAYSOCK", ipc()},
                                            {"WLR_BACKENDS", "headless"},
                                            {"WLR_RENDERER", "pixman"},
                                            {"WLR_LIBINPUT_NO_DEVICES", "1"},
                                            {"DBUS_SESSION_BUS_ADDRESS", testkit::kNoSessionBus}},
                            .output = testkit::Output::Captured}));
        const bool up = testkit::waitUntil(
            [&] {
                for (const std::string& name : testkit::entriesOf(runtime_.path))
                    if (name.starts_with("wayland-") && !name.ends_with(".lock"))
                        socket_ = name;
                return !socket_.empty() && std::filesystem::exists(ipc());
            },
            10s, 50ms);
        if (!up)
            throw std::runtime_error("sway did not come up: " + sway_->capturedErr());
    }
    ~Sway() {
        if (sway_->running()) {
            ::kill(sway_->pid(), SIGTERM);
            sway_->waitExit(5s);
        }
    }
    Sway(const Sway&) = delete;
    Sway& operator=(const Sway&) = delete;

    std::vector<testkit::EnvironmentChange> clientEnvironment() const {
        return testkit::waylandClientEnvironment(socket_, runtime_.path);
    }
    // swaymsg's answer to a command or a query (-t TYPE).
    testkit::Finished ask(const std::vector<std::string>& words) const {
        std::vector<std::string> argv = {"swaymsg", "--socket", ipc()};
        argv.insert(argv.end(), words.begin(), words.end());
        return testkit::run({.argv = argv});
    }

  private:
    std::string ipc() const { return (runtime_.path / "sway-ipc.sock").string(); }

    ScratchDir runtime_{"digitloom-sway"};
    std::string socket_;
    std::optional<Process> sway_;
};

TEST(Wayland, EndsWithStatusZeroOnTheCompositorsCloseRequest) {
    const Sway sway;
    ScratchDir folder("digitloom-e2e");
    Process program = Process::start({.argv = {copyOfProgram(folder, "loomcheck.bin")},
                                      .environment = sway.clientEnvironment()});
    const std::string appId = "io.github.digitloom.digitloom";
    ASSERT_TRUE(testkit::waitUntil(
        [&] {
            return sway.ask({"-t", "get_tree"}).out.find('"' + appId + '"') != std::string::npos;
        },
        10s, 50ms))
        << "no window of " << appId << " on sway";
    EXPECT_TRUE(program.running());
    const testkit::Finished asked = sway.ask({"[app_id=\"" + appId + "\"] kill"});
    ASSERT_EQ(asked.status, 0) << asked.out << asked.err;
    EXPECT_TRUE(endedWithStatusZero(program.waitExit(1s)));
}

// The page pixels that a picture smoothly scaled by `view` shows unblended
// (where a shown pixel's sample falls inside one page pixel's block, across
// and down), each at its place on the page; kAnyColour for those it shows
// only blended with a neighbour.
std::vector<std::uint32_t> unblendedPage(const std::vector<std::uint32_t>& picture,
                                         const digitloom::ScaledView& view) {
    using digitloom::kPageWidth;
    const std::size_t width = view.columns.from.size();
    std::vector<std::uint32_t> page(std::size_t(kPageWidth) * digitloom::kPageHeight, kAnyColour);
    for (std::size_t y = 0; y < view.rows.from.size(); ++y)
        for (std::size_t x = 0; x < width; ++x)
            if (view.rows.weight[y] == 0 && view.columns.weight[x] == 0)
                page[std::size_t(view.rows.from[y]) * kPageWidth + view.columns.from[x]] =
                    picture[y * width + x];
    return page;
}

// Where the desktop's scale is fractional (KWin's output at 1.25), the
// window is 1000 x 750 of the output's own pixels, the page scaled smoothly
// by the program as between whole factors on X, and shown by the compositor
// one for one: found in the run by the pixels it shows unblended, then
// matched whole against that page scaled so. Drawn at the output's whole
// scale (2) and reduced by the compositor, it would be blurred.
TEST(Wayland, ShowsThePageSharpAtAFractionalScale) {
    using namespace digitloom;
    const testkit::KWin kwin({.scale = "1.25"});
    ScratchDir folder("digitloom-e2e");
    const auto started = std::chrono::steady_clock::now();
    Process program = Process::start({.argv = {copyOfProgram(folder, "loomcheck.bin")},
                                      .environment = kwin.clientEnvironment()});
    constexpr int kWidth = 1000, kHeight = 750;
    std::vector<std::uint32_t> scaled(std::size_t(kWidth) * kHeight);
    const ScaledView view = scaledView(DestinationArea{scaled.data(), kWidth, kWidth, kHeight, {}},
                                       planScale(kWidth, kHeight, false));
    ScaleRows scratch;
    PictureSearch search;
    testing::AssertionResult shown = testing::AssertionFailure() << "no window of 1000 x 750";
    testkit::waitUntil(
        [&] {
            const std::optional<Screenshot> window = kwin.activeWindow();
            if (!window || window->width != kWidth || window->height != kHeight)
                return false;
            const double seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
            if (!search.advanceTo(unblendedPage(window->pixels, view),
                                  long((seconds + 1.0) * 240 * 120))) {
                shown = testing::AssertionFailure()
                        << "its unblended pixels are no page of the run";
                return false;
            }
            std::array<std::uint32_t, 256> lut{};
            for (std::size_t i = 0; i < lut.size(); ++i) {
                const Rgb c = colourWordToRgb(search.page().palette[i]);
                lut[i] = std::uint32_t(c.r) << 16 | std::uint32_t(c.g) << 8 | c.b;
            }
            scaleWhole(search.page().pixels.data(), lut, view, scratch);
            finishConversion();
            long differ = 0;
            for (std::size_t i = 0; i < scaled.size(); ++i)
                differ += (scaled[i] & 0xFFFFFF) != window->pixels[i];
            shown = differ == 0 ? testing::AssertionSuccess()
                                : testing::AssertionFailure()
                                      << differ << " pixels differ from the page scaled";
            return differ == 0;
        },
        10s, 100ms);
    EXPECT_TRUE(shown);
    kill(program.pid(), SIGTERM);
    EXPECT_TRUE(endedWithStatusZero(program.waitExit(1s)));
}

TEST(Wayland, EndsWithStatusZeroOnATextKeyOrACursorKey) {
    for (const unsigned long key : {XK_q, XK_Up}) {
        OnWeston run({}, true);
        ASSERT_TRUE(windowPicture(run.weston, 800, 600)) << XKeysymToString(key);
        pressKey(run.x->connection(), run.westonWindow(), key);
        EXPECT_TRUE(endedWithStatusZero(run.program.waitExit(1s))) << XKeysymToString(key);
    }
}

TEST(Wayland, KeepsRunningOnKeysThatYieldNothing) {
    OnWeston run({}, true);
    ASSERT_TRUE(windowPicture(run.weston, 800, 600));
    ::Display* d = run.x->connection();
    pressKey(d, run.westonWindow(), XK_Shift_L);
    pressKey(d, run.westonWindow(), XK_F10);
    std::this_thread::sleep_for(500ms);
    EXPECT_TRUE(run.program.running());
    EXPECT_TRUE(showsThePageExactly(run, Layout{}));
    pressKey(d, run.westonWindow(), XK_x);
    EXPECT_TRUE(endedWithStatusZero(run.program.waitExit(1s)));
}

// Alt+Enter asks the compositor for full screen, where the page fills as
// far as 4:3 allows: exactly twice its size on 1600 x 1200, smoothly scaled
// and centred on black on 1920 x 1080; and again for the window.
TEST(Wayland, AltEnterTogglesFullScreenFilledAsFarAs4By3Allows) {
    {
        OnWeston run({.width = 1600, .height = 1200}, true);
        ASSERT_TRUE(windowPicture(run.weston, 800, 600));
        pressKey(run.x->connection(), run.westonWindow(), XK_Return, {XK_Alt_L});
        EXPECT_TRUE(showsThePageExactly(run, Layout{1600, 1200, 2, 0, 0}));
        pressKey(run.x->connection(), run.westonWindow(), XK_Return, {XK_Alt_L});
        EXPECT_TRUE(showsThePageExactly(run, Layout{}));
    }
    OnWeston run({.width = 1920, .height = 1080}, true);
    ASSERT_TRUE(windowPicture(run.weston, 800, 600));
    pressKey(run.x->connection(), run.westonWindow(), XK_Return, {XK_Alt_L});
    // Past the ramp's first turn, when every pixel shows the ramp's teal;
    // read again while the switch may still be on the screen, as above.
    std::this_thread::sleep_until(run.started + 2s);
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    testing::AssertionResult filled = testing::AssertionFailure() << "no 1920 x 1080 screen";
    while (!filled && std::chrono::steady_clock::now() < deadline) {
        const auto screen = windowPicture(run.weston, 1920, 1080);
        ASSERT_TRUE(screen);
        filled = fills(*screen, 1920, 1080, Shown{240, 0, 1440, 1080});
    }
    EXPECT_TRUE(filled);
}

// In a session with both, the window goes on Wayland unless SDL_VIDEODRIVER
// asks for X.
TEST(Wayland, GoesOnXOnlyWhereSdlVideoDriverAsks) {
    {
        OnWeston run({}, true, true);
        EXPECT_TRUE(windowPicture(run.weston, 800, 600));
        EXPECT_EQ(waitForWindow(run.x->connection(), "loomcheck", 500ms), 0u);
    }
    OnWeston run({}, true, true, "x11");
    EXPECT_NE(waitForWindow(run.x->connection(), "loomcheck"), 0u);
    const std::optional<Screenshot> shot = run.weston.screenshot();
    ASSERT_TRUE(shot);
    EXPECT_FALSE(testkit::windowBounds(*shot)) << "a window on Wayland too";
}

// A socket left behind by a compositor that is gone, and no X server: the
// program falls back to its terminal, as with no display at all.
TEST(Wayland, FallsBackToTheTerminalWhereTheCompositorsSocketAnswersNot) {
    const ScratchDir runtime("digitloom-runtime");
    // A socket file with no listener behind it.
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = (runtime.path / "wayland-gone").string();
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    close(fd);
    Process program =
        Process::startOnTerminal({.argv = {DIGITLOOM_BINARY},
                                  .environment = {{"DISPLAY", std::nullopt},
                                                  {"WAYLAND_DISPLAY", "wayland-gone"},
                                                  {"XDG_RUNTIME_DIR", runtime.path.string()}}});
    ASSERT_TRUE(testkit::waitForRawMode(program.terminal()))
        << "the program never took its terminal";
    ASSERT_EQ(write(program.terminal(), "q", 1), 1);
    EXPECT_TRUE(endedWithStatusZero(program.waitExit(1s)));
}

} // namespace
} // namespace e2e
