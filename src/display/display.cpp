#include "display/display.h"

#include "display/display_loss.h"
#include "display/x11_image.h"

#include <SDL.h>

#include <atomic>
#include <bit>
#include <csignal>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <poll.h>
#include <sys/resource.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

namespace digitloom {
namespace {

// The last end signal received, 0 for none. Written only by the handler.
std::atomic<int> endSignal{0};
static_assert(std::atomic<int>::is_always_lock_free);

void onEndSignal(int signal) {
    endSignal.store(signal, std::memory_order_relaxed);
}

constexpr int kEndSignals[] = {SIGINT, SIGTERM, SIGHUP};

sigset_t endSignalSet() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : kEndSignals)
        sigaddset(&set, s);
    return set;
}

void setEndSignalsBlocked(bool blocked) {
    const sigset_t set = endSignalSet();
    pthread_sigmask(blocked ? SIG_BLOCK : SIG_UNBLOCK, &set, nullptr);
}

// Handlers only raise a flag; no SA_RESTART, so a wait in progress on this
// thread returns early and the flag is seen at once.
void installEndSignalHandlers() {
    struct sigaction action {};
    action.sa_handler = onEndSignal;
    sigemptyset(&action.sa_mask);
    for (int s : kEndSignals)
        sigaction(s, &action, nullptr);
}

std::string executableTitle() {
    std::error_code error;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error || exe.stem().empty())
        return "digitloom";
    return exe.stem().string();
}

constexpr std::int64_t kPassNanoseconds = 10'000'000;

std::int64_t monotonicNanoseconds() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return std::int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

// Sleeps until the monotonic clock reads ns, or until a signal arrives.
void sleepUntil(std::int64_t ns) {
    const timespec until{time_t(ns / 1'000'000'000), long(ns % 1'000'000'000)};
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr);
}

struct SdlWindowCloser {
    void operator()(SDL_Window* window) const { SDL_DestroyWindow(window); }
};

} // namespace

struct DisplayPlatform {
    // Window mode.
    bool sdlStarted = false;
    std::unique_ptr<SDL_Window, SdlWindowCloser> window;
    bool raisedPriority = false;
    KeyTranslation translation;
    bool exposed = false; // the window lost its contents and must be sent whole
    // The pass draws into a shared image of our own where the display allows,
    // or else into SDL's window surface.
    bool imageWanted = true;
    X11ImagePtr image;
    SDL_Surface* surface = nullptr; // the window surface the layout below was made for
    int surfaceWidth = 0, surfaceHeight = 0;
    PageView view{};
    std::array<std::uint32_t, 256> lut{}; // palette index -> surface pixel value
    std::vector<SDL_Rect> rects;

    // Terminal mode.
    bool terminalChanged = false;
    termios savedTerminal{};
    bool inputOpen = true;

    ~DisplayPlatform() {
        image.reset(); // before the window and the connection it belongs to
        if (window) {
            window.reset();
            SDL_EnableScreenSaver();
        }
        if (sdlStarted)
            SDL_Quit();
        if (terminalChanged)
            tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
    }
};

namespace {

bool startWindow(DisplayPlatform& p, std::uint32_t flags) {
    const std::string title = executableTitle();
    // Only real displays: without one SDL would quietly fall back to an
    // off-screen driver, and the program would draw for nobody.
    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "x11,wayland", SDL_HINT_OVERRIDE);
    // End signals are ours (they become close requests in serveDisplay).
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    // A plain shared-memory window surface. The default puts it behind a GL
    // texture, which loads a software GL stack for no gain here.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_SetHint(SDL_HINT_APP_NAME, title.c_str());
    SDL_SetHint(SDL_HINT_SCREENSAVER_INHIBIT_ACTIVITY_NAME, title.c_str());

    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        SDL_Quit();
        return false;
    }
    p.sdlStarted = true;
    const Uint32 windowFlags = (flags & kWindowNoFrame) ? SDL_WINDOW_BORDERLESS : 0;
    p.window.reset(SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED_DISPLAY(0),
                                    SDL_WINDOWPOS_CENTERED_DISPLAY(0), kPageWidth, kPageHeight,
                                    windowFlags));
    if (!p.window) {
        SDL_Quit();
        p.sdlStarted = false;
        return false;
    }
    if (std::string_view(SDL_GetCurrentVideoDriver()) == "x11")
        endQuietlyOnDisplayLoss();
    SDL_RaiseWindow(p.window.get());
    SDL_DisableScreenSaver();
    p.raisedPriority = (flags & kWindowRaisedPriority) != 0;
    return true;
}

void startTerminal(DisplayPlatform& p) {
    if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &p.savedTerminal) != 0)
        return;
    // Keys arrive one by one as they are typed, and are not echoed.
    termios raw = p.savedTerminal;
    raw.c_lflag &= ~tcflag_t(ICANON | ECHO);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    p.terminalChanged = tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0;
}

// The page for a refresh pass, ahead of the program's next frame.
std::unique_lock<std::mutex> holdPageForPass(Display& display) {
    display.passWaiting.store(true);
    std::unique_lock hold(display.pageMutex);
    display.passWaiting.store(false);
    display.passWaiting.notify_all();
    return hold;
}

// Fits the page to a new destination: the largest whole scale that fits,
// centred, on black.
void layOut(Display& display, std::uint32_t* pixels, int pitchPixels, int width, int height,
            std::uint32_t black) {
    DisplayPlatform& p = *display.platform;
    const int scale = std::max(1, std::min(width / kPageWidth, height / kPageHeight));
    p.view = PageView{pixels,
                      pitchPixels,
                      width,
                      height,
                      scale,
                      (width - kPageWidth * scale) / 2,
                      (height - kPageHeight * scale) / 2};
    for (int y = 0; y < height; ++y)
        std::fill_n(pixels + std::ptrdiff_t(y) * pitchPixels, width, black);
    const auto hold = holdPageForPass(display);
    display.page.paletteChanged = true; // the lookup depends on the destination's format
}

// Makes the pass's destination ready: the shared image, made anew when the
// window's size changes, or SDL's window surface. False when there is none,
// or when the server is still reading the image. Sets fresh when the
// destination is new and must be sent whole.
bool prepareDestination(Display& display, bool& fresh) {
    DisplayPlatform& p = *display.platform;
    SDL_Window* window = p.window.get();
    fresh = false;
    if (p.imageWanted) {
        int width = 0, height = 0;
        SDL_GetWindowSize(window, &width, &height);
        if (width <= 0 || height <= 0)
            return false; // nothing to show into for now
        if (!p.image || width != p.view.width || height != p.view.height) {
            p.image.reset();
            p.image = createX11Image(window, width, height);
            if (p.image) {
                const ImageArea area = imageArea(*p.image);
                layOut(display, area.pixels, area.pitchPixels, area.width, area.height,
                       mapColour(*p.image, Rgb{0, 0, 0}));
                fresh = true;
            }
            p.imageWanted = p.image != nullptr;
        }
        if (p.image)
            return imageWritable(*p.image);
    }
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    if (surface == nullptr || surface->format->BytesPerPixel != 4)
        return false;
    fresh = surface != p.surface || surface->w != p.surfaceWidth || surface->h != p.surfaceHeight;
    if (fresh) {
        p.surface = surface;
        p.surfaceWidth = surface->w;
        p.surfaceHeight = surface->h;
        layOut(display, static_cast<std::uint32_t*>(surface->pixels), surface->pitch / 4,
               surface->w, surface->h, SDL_MapRGB(surface->format, 0, 0, 0));
    }
    return true;
}

// Shows the rows changed since the last pass.
void refreshPass(Display& display) {
    DisplayPlatform& p = *display.platform;
    SDL_Window* window = p.window.get();
    bool fresh = false;
    if (!prepareDestination(display, fresh))
        return; // the changes wait for the next pass

    p.rects.clear();
    {
        const auto hold = holdPageForPass(display);
        Framebuffer& page = display.page;
        if (page.paletteChanged) {
            for (std::size_t i = 0; i < p.lut.size(); ++i) {
                const Rgb c = colourWordToRgb(page.palette[i]);
                p.lut[i] =
                    p.image ? mapColour(*p.image, c) : SDL_MapRGB(p.surface->format, c.r, c.g, c.b);
            }
            page.paletteChanged = false;
            markAllDirty(page);
        }
        // Only changed blocks are converted. Changed rows are sent in runs,
        // one update rectangle each, as wide as the changes in it; runs with
        // only a few unchanged rows between them are sent as one, since each
        // request costs far more than a few rows of pixels. (The segments land
        // all over the page: a typical pass has ~470 changed rows in ~70 runs,
        // which merge into one or two rectangles.)
        constexpr int kMergeGap = 8;
        const PageView& v = p.view;
        auto send = [&](int begin, int end, std::uint64_t columns) {
            const int firstColumn = std::countr_zero(columns) << kBlockShift;
            const int endColumn = (64 - std::countl_zero(columns)) << kBlockShift;
            const int top = std::max(v.offsetY + begin * v.scale, 0);
            const int bottom = std::min(v.offsetY + end * v.scale, v.height);
            const int left = std::max(v.offsetX + firstColumn * v.scale, 0);
            const int right = std::min(v.offsetX + endColumn * v.scale, v.width);
            if (top < bottom && left < right)
                p.rects.push_back(SDL_Rect{left, top, right - left, bottom - top});
        };
        int runBegin = -1, runEnd = -1; // rows [runBegin, runEnd) of the run being gathered
        std::uint64_t runColumns = 0;
        for (int y = 0; y < kPageHeight; ++y) {
            std::uint64_t& blocks = page.dirtyBlocks[static_cast<std::size_t>(y)];
            if (blocks == 0)
                continue;
            if (runBegin >= 0 && y - runEnd > kMergeGap) {
                send(runBegin, runEnd, runColumns);
                runBegin = -1;
            }
            if (runBegin < 0) {
                runBegin = y;
                runColumns = 0;
            }
            convertBlocks(page, p.lut, v, y, blocks);
            runColumns |= blocks;
            runEnd = y + 1;
            blocks = 0;
        }
        if (runBegin >= 0)
            send(runBegin, runEnd, runColumns);
        finishConversion();
    }
    // The destination still holds the whole picture, so a window that was
    // hidden or covered only needs it sent again.
    if (fresh || p.exposed) {
        p.rects.assign(1, SDL_Rect{0, 0, p.view.width, p.view.height});
        p.exposed = false;
    }
    if (p.rects.empty())
        return;
    if (p.image)
        sendImage(*p.image, p.rects.data(), static_cast<int>(p.rects.size()));
    else
        SDL_UpdateWindowSurfaceRects(window, p.rects.data(), static_cast<int>(p.rects.size()));
}

void toggleFullScreen(DisplayPlatform& p) {
    SDL_Window* window = p.window.get();
    if ((SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) == 0) {
        SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP);
    } else {
        SDL_SetWindowFullscreen(window, 0);
        SDL_SetWindowSize(window, kPageWidth, kPageHeight);
        SDL_SetWindowPosition(window, SDL_WINDOWPOS_CENTERED_DISPLAY(0),
                              SDL_WINDOWPOS_CENTERED_DISPLAY(0));
    }
}

void queueCloseOnSignal(Display& display) {
    if (endSignal.exchange(0, std::memory_order_relaxed) != 0)
        pushKey(display.keys, extendedKey(kCloseScanChar));
}

// The program ends on its first key, so serving is over once one is queued.
bool keyGiven(Display& display) {
    return display.keys.anyQueued.load(std::memory_order_acquire);
}

void serveWindow(Display& display) {
    DisplayPlatform& p = *display.platform;
    if (p.raisedPriority) // best effort; this thread only
        setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), -5);
    setEndSignalsBlocked(false);
    // The thread sleeps between passes and takes the events that came
    // meanwhile at the start of each pass, as a game loop does. Waiting on the
    // connection until an event or the pass, as before, cost some twenty
    // system calls per pass inside SDL's wait, and a key is still seen within
    // one pass. An end signal cuts the sleep short.
    std::int64_t nextPass = monotonicNanoseconds();
    while (!keyGiven(display)) {
        sleepUntil(nextPass);
        SDL_PumpEvents();
        SDL_Event event;
        while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
            if (translateEvent(p.translation, event, display.keys))
                toggleFullScreen(p);
            if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_EXPOSED)
                p.exposed = true;
        }
        queueCloseOnSignal(display);
        const std::int64_t now = monotonicNanoseconds();
        if (now >= nextPass) {
            refreshPass(display);
            // On the grid, unless the pass is a whole period late: then from now.
            const std::int64_t due = nextPass + kPassNanoseconds;
            nextPass = due > now ? due : now + kPassNanoseconds;
        }
    }
    setEndSignalsBlocked(true);
}

// Each byte typed is one character key.
void serveTerminal(Display& display) {
    DisplayPlatform& p = *display.platform;
    const sigset_t none = [] {
        sigset_t set;
        sigemptyset(&set);
        return set;
    }();
    while (!keyGiven(display)) {
        pollfd input{STDIN_FILENO, POLLIN, 0};
        // End signals stay blocked except inside the wait, so none can slip in
        // between the test above and the wait.
        ppoll(&input, p.inputOpen ? 1 : 0, nullptr, &none);
        queueCloseOnSignal(display);
        if (p.inputOpen && (input.revents & (POLLIN | POLLHUP | POLLERR))) {
            std::uint8_t bytes[64];
            const ssize_t n = read(STDIN_FILENO, bytes, sizeof bytes);
            for (ssize_t i = 0; i < n; ++i)
                pushKey(display.keys, characterKey(bytes[i]));
            if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN))
                p.inputOpen = false; // end of input: from now on only signals end the program
        }
    }
}

} // namespace

Display::Display() : platform(std::make_unique<DisplayPlatform>()) {}
Display::~Display() = default;

void openWindow(Display& display, std::uint32_t flags) {
    installEndSignalHandlers();
    setEndSignalsBlocked(true);
    if (!startWindow(*display.platform, flags))
        startTerminal(*display.platform);
}

bool windowIsOpen(const Display& display) {
    return display.platform->window != nullptr;
}

void serveDisplay(Display& display) {
    if (windowIsOpen(display))
        serveWindow(display);
    else
        serveTerminal(display);
}

} // namespace digitloom
