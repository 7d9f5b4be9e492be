// digitloom-saver as a screen saver daemon runs it: in a window the test
// makes the way the daemon does (mapped, override-redirect, with its own
// colormap), named by XSCREENSAVER_WINDOW or --window-id; and in a window of
// its own.
#include "session.h"

#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>
#include <csignal>
#include <cstdio>

namespace e2e {
namespace {

// A window made as the daemon makes its own, mapped and viewable.
Window daemonWindow(::Display* dpy, int width, int height, int x = 0) {
    const int screen = DefaultScreen(dpy);
    XSetWindowAttributes a{};
    a.override_redirect = True;
    a.background_pixel = BlackPixel(dpy, screen);
    a.colormap =
        XCreateColormap(dpy, RootWindow(dpy, screen), DefaultVisual(dpy, screen), AllocNone);
    const Window w =
        XCreateWindow(dpy, RootWindow(dpy, screen), x, 0, unsigned(width), unsigned(height), 0,
                      DefaultDepth(dpy, screen), InputOutput, DefaultVisual(dpy, screen),
                      CWOverrideRedirect | CWBackPixel | CWColormap, &a);
    XMapRaised(dpy, w);
    XSync(dpy, False);
    return w;
}

std::string hexId(Window w, bool upperCase = false) {
    char text[32];
    std::snprintf(text, sizeof text, upperCase ? "0X%lX" : "0x%lx", static_cast<unsigned long>(w));
    return text;
}

// The saver on a fresh Xvfb, drawing in a daemon's window.
struct SaverRun {
    SaverRun(int width, int height, int depth = 24) : server(width, height, false, true, depth) {}

    // With displayOption, the display is named by -display, as a daemon may
    // name it, and DISPLAY is not set.
    void start(std::vector<std::string> args, const std::string& daemonWindowId,
               bool displayOption = false) {
        args.insert(args.begin(), DIGITLOOM_SAVER_BINARY);
        if (displayOption)
            args.insert(args.end(), {"-display", server.name() + ".0"});
        auto environment =
            displayOption ? testkit::withoutDisplay() : testkit::onDisplay(server.name() + ".0");
        environment.push_back({"XSCREENSAVER_WINDOW", daemonWindowId});
        started = std::chrono::steady_clock::now();
        saver.emplace(Process::start({.argv = args, .environment = environment}));
    }
    Screen screenOf(Window w) const { return {server.connection(), w, started}; }

    XServer server;
    std::chrono::steady_clock::time_point started;
    std::optional<Process> saver;
};

TEST(Saver, InTheDaemonsWindowItShowsThePageExactlyAtWholeFactorsAndFillsItBetween) {
    SaverRun run(1920, 1200);
    ::Display* d = run.server.connection();
    const Window w = daemonWindow(d, 800, 600);
    // The daemon names its window in hexadecimal, sometimes in upper case,
    // and a trailing -root on its command line arrives as --root.
    run.start({"--root"}, hexId(w, true));
    PictureSearch search;
    ASSERT_TRUE(waitForReading(run.screenOf(w), search, Layout{800, 600, 1, 0, 0}))
        << "the page never showed in the daemon's window";

    // At twice its size, and past the ramp's first turn, from where every
    // pixel of the page is lit, the background too.
    XResizeWindow(d, w, 1600, 1200);
    XSync(d, False);
    EXPECT_TRUE(
        waitForReading(run.screenOf(w), search, Layout{1600, 1200, 2, 0, 0}, kValuesAtFirstTurn))
        << "not the page at twice its size";
    struct Size {
        int width, height;
        Shown shown;
    };
    const Size sizes[] = {
        {1920, 1080, {240, 0, 1440, 1080}}, // between factors: sharp
        {1280, 1024, {0, 32, 1280, 960}},   // 5:4
        {725, 407, {91, 0, 543, 407}},      // the daemon's settings preview: smaller
    };
    for (const Size& s : sizes) {
        XResizeWindow(d, w, unsigned(s.width), unsigned(s.height));
        XSync(d, False);
        testing::AssertionResult filled = testing::AssertionFailure();
        waitUntil(
            [&] {
                filled = fills(grabWindow(d, w, s.width, s.height), s.width, s.height, s.shown);
                return bool(filled);
            },
            2s, 50ms);
        EXPECT_TRUE(filled) << s.width << " x " << s.height;
    }

    // It never moved, resized or restyled the window, and it listens for
    // its structure and exposure but not for buttons, which only one client
    // may select (the daemon).
    XWindowAttributes a;
    ASSERT_TRUE(XGetWindowAttributes(d, w, &a));
    EXPECT_EQ(a.x, 0);
    EXPECT_EQ(a.y, 0);
    EXPECT_EQ(a.width, 725);
    EXPECT_TRUE(a.override_redirect);
    EXPECT_EQ(a.map_state, IsViewable);
    EXPECT_EQ(a.all_event_masks & (StructureNotifyMask | ExposureMask),
              StructureNotifyMask | ExposureMask);
    EXPECT_EQ(a.all_event_masks & ButtonPressMask, 0);

    // The daemon destroys the window when it is done.
    XDestroyWindow(d, w);
    XSync(d, False);
    EXPECT_TRUE(endedWithStatusZero(run.saver->waitExit(1s)));
}

// --start-frame N opens on the page after N frames and goes on exactly from
// there, near the start and far into the run, where the page is worked out
// from the frames that decide it.
TEST(Saver, OpensOnTheFrameAskedAndGoesOnExactlyFromThere) {
    for (const std::int64_t frame : {std::int64_t{12'345}, std::int64_t{987'654'321'123}}) {
        SCOPED_TRACE(frame);
        SaverRun run(1024, 768);
        const Window w = daemonWindow(run.server.connection(), 800, 600);
        run.start({"--root", "--start-frame", std::to_string(frame)}, hexId(w));
        PictureSearch search(0xFFFFFF, frame);
        const auto first =
            waitForReading(run.screenOf(w), search, Layout{800, 600, 1, 0, 0}, -1, kFarPageTime);
        ASSERT_TRUE(first) << "not the page after " << frame << " frames, nor one after it";
        // Shown within its first second or so: the frames from N on.
        EXPECT_LT(first->values - frame * digitloom::kValuesPerFrame,
                  400 * digitloom::kValuesPerFrame);
        const auto later = waitForReading(run.screenOf(w), search, Layout{800, 600, 1, 0, 0},
                                          first->values + 100 * digitloom::kValuesPerFrame);
        EXPECT_TRUE(later) << "it did not go on from there";
    }
}

// --random-start: a thick picture from the first pass, and a different one
// at each start (the second time on the display -display names).
TEST(Saver, RandomStartOpensOnAnotherMomentEachTime) {
    std::vector<std::vector<std::uint32_t>> firstPictures;
    for (int start = 0; start < 2; ++start) {
        SaverRun run(1024, 768);
        const Window w = daemonWindow(run.server.connection(), 800, 600);
        run.start({"--root", "--random-start"}, hexId(w), start == 1);
        std::vector<std::uint32_t> picture;
        waitUntil(
            [&] {
                picture = grabWindow(run.server.connection(), w, 800, 600);
                return std::count(picture.begin(), picture.end(), 0u) < 800 * 600 / 2;
            },
            kFarPageTime, 20ms);
        // The blank page, or a page as thin as the first seconds leave it, is
        // black for the most part.
        EXPECT_LT(std::count(picture.begin(), picture.end(), 0u), 800 * 600 / 2);
        firstPictures.push_back(picture);
    }
    EXPECT_NE(firstPictures[0], firstPictures[1]);
}

TEST(Saver, WindowIdWinsOverTheDaemonsWindowAndWholeFactorsStayExact) {
    SaverRun run(1920, 1440); // the windows must lie on the screen to be read back
    ::Display* d = run.server.connection();
    const Window daemons = daemonWindow(d, 160, 120, 1750); // beside the other
    const Window preview = daemonWindow(d, 1700, 1300);
    // The settings preview adds --window-id and keeps -root.
    run.start({"-root", "--window-id", hexId(preview), "--integer"}, hexId(daemons));
    PictureSearch search;
    EXPECT_TRUE(waitForReading(run.screenOf(preview), search, Layout{1700, 1300, 2, 50, 50}))
        << "--integer: twice the page's size, centred on black";
    for (std::uint32_t p : grabWindow(d, daemons, 160, 120))
        ASSERT_EQ(p, 0u) << "drew in the daemon's window too";
    // Where no whole factor fits, as in the settings dialog's preview, the
    // page is scaled down to fit all the same, never cropped.
    struct Size {
        int width, height;
        Shown shown;
    };
    for (const Size& s : {Size{725, 407, {91, 0, 543, 407}}, Size{400, 700, {0, 200, 400, 300}}}) {
        XResizeWindow(d, preview, unsigned(s.width), unsigned(s.height));
        XSync(d, False);
        testing::AssertionResult filled = testing::AssertionFailure();
        waitUntil(
            [&] {
                filled =
                    fills(grabWindow(d, preview, s.width, s.height), s.width, s.height, s.shown);
                return bool(filled);
            },
            2s, 50ms);
        EXPECT_TRUE(filled) << "--integer in " << s.width << " x " << s.height;
    }
}

TEST(Saver, ShowsThePageAtEveryDepth) {
    for (const auto& [depth, keptBits] : {std::pair{16, 0xF8FCF8u}, std::pair{30, 0xFFFFFFu}}) {
        SCOPED_TRACE(std::to_string(depth) + " bits");
        SaverRun run(1024, 768, depth);
        const Window w = daemonWindow(run.server.connection(), 800, 600);
        run.start({"-root"}, hexId(w));
        PictureSearch search(keptBits);
        EXPECT_TRUE(waitForReading(run.screenOf(w), search, Layout{800, 600, 1, 0, 0}, -1, 10s));
        ::kill(run.saver->pid(), SIGTERM);
        EXPECT_TRUE(endedWithStatusZero(run.saver->waitExit(1s)));
    }
}

TEST(Saver, EndsWithStatusZeroOnEndSignalsAndWhenTheDisplayGoes) {
    for (const int signal : {SIGTERM, SIGINT, SIGHUP, 0}) {
        SCOPED_TRACE(signal == 0 ? "display gone" : strsignal(signal));
        SaverRun run(1024, 768);
        const Window w = daemonWindow(run.server.connection(), 1024, 768);
        run.start({"-root"}, std::to_string(w)); // decimal
        ::Display* d = run.server.connection();
        ASSERT_TRUE(waitUntil(
            [&] {
                for (std::uint32_t p : grabWindow(d, w, 1024, 768))
                    if (p != 0)
                        return true;
                return false;
            },
            5s, 20ms))
            << "nothing drawn";
        if (signal == 0)
            run.server.kill();
        else
            ::kill(run.saver->pid(), signal);
        EXPECT_TRUE(endedWithStatusZero(run.saver->waitExit(1s)));
    }
}

TEST(Saver, BadArgumentsAndMissingWindowsAreOneLineAndAStatus) {
    XServer server(320, 240);
    struct Case {
        std::vector<std::string> args;
        std::string daemonWindow;
        int status;
    };
    const Case cases[] = {
        {{"--bogus"}, "", 2},
        {{"--window-id"}, "", 2},
        {{"--window-id", "0xZZ"}, "", 2},
        {{"--root"}, "not-a-window", 2},
        {{"--window-id", "0x7fffff0"}, "", 1}, // no such window
    };
    for (const Case& c : cases) {
        std::vector<std::string> argv = {DIGITLOOM_SAVER_BINARY};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        auto environment = testkit::onDisplay(server.name());
        environment.push_back({"XSCREENSAVER_WINDOW", c.daemonWindow});
        Process p = Process::start(
            {.argv = argv, .environment = environment, .output = testkit::Output::Captured});
        const auto status = p.waitExit(5s);
        ASSERT_TRUE(status && WIFEXITED(*status)) << c.args[0];
        EXPECT_EQ(WEXITSTATUS(*status), c.status) << c.args[0];
        // A usage error is followed by a pointer to the help.
        const std::string err = p.capturedErr();
        const std::string pointer =
            c.status == 2 ? "Try 'digitloom-saver --help' for more information.\n" : "";
        EXPECT_TRUE(err.starts_with("digitloom-saver: ") && err.ends_with(pointer) &&
                    err.find('\n') + 1 == err.size() - pointer.size())
            << err;
    }
}

TEST(Saver, WithNoWindowGivenItOpensAResizableFramedWindowOfItsOwn) {
    XServer server(2400, 1600, true); // room for twice the page and the window's frame
    ::Display* d = server.connection();
    const auto started = std::chrono::steady_clock::now();
    Process saver = Process::start(
        {.argv = {DIGITLOOM_SAVER_BINARY}, .environment = testkit::onDisplay(server.name())});
    const Window w = waitForWindow(d, "digitloom");
    ASSERT_NE(w, 0u);
    const WindowFacts facts = windowFacts(d, w);
    EXPECT_EQ(facts.width, 800);
    EXPECT_EQ(facts.height, 600);
    EXPECT_FALSE(facts.undecorated);
    XSizeHints hints{};
    long supplied = 0;
    XGetWMNormalHints(d, w, &hints, &supplied);
    EXPECT_FALSE((hints.flags & PMaxSize) && hints.max_width == 800 && hints.min_width == 800)
        << "the window cannot be resized";
    PictureSearch search;
    EXPECT_TRUE(waitForReading({d, w, started}, search));

    XResizeWindow(d, w, 1600, 1200);
    XSync(d, False);
    waitForWidth(d, w, 1600);
    EXPECT_TRUE(waitForReading({d, w, started}, search, Layout{1600, 1200, 2, 0, 0}));

    pressKey(d, w, XK_q);
    EXPECT_TRUE(endedWithStatusZero(saver.waitExit(1s)));
}

} // namespace
} // namespace e2e
