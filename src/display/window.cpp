#include "display/window.h"

#include "display/destination.h"
#include "display/display_loss.h"
#include "display/end_signals.h"
#include "display/refresh.h"
#include "display/sdl_events.h"

#include <SDL.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

namespace digitloom {

struct SdlWindowCloser {
    void operator()(SDL_Window* window) const { SDL_DestroyWindow(window); }
};

struct WindowSession {
    std::unique_ptr<SDL_Window, SdlWindowCloser> window;
    bool raisedPriority = false;
    KeyTranslation translation;
    Destination destination;
    RefreshState refresh;
};

void WindowSessionCloser::operator()(WindowSession* session) const {
    session->destination.image.reset(); // before the window and the connection it belongs to
    session->window.reset();
    SDL_EnableScreenSaver();
    SDL_Quit();
    delete session;
}

namespace {

std::string executableTitle() {
    std::error_code error;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error || exe.stem().empty())
        return "digitloom";
    return exe.stem().string();
}

// Whether a Wayland compositor is there to connect to: the socket that a
// Wayland client would use exists. Probing with no session would make the
// Wayland library complain on stderr.
bool waylandSession() {
    const char* name = std::getenv("WAYLAND_DISPLAY");
    if (name == nullptr || *name == '\0')
        name = "wayland-0";
    std::error_code error;
    if (name[0] == '/')
        return std::filesystem::exists(name, error);
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    return runtime != nullptr && *runtime != '\0' &&
           std::filesystem::exists(std::filesystem::path(runtime) / name, error);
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

void toggleFullScreen(SDL_Window* window) {
    if ((SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) == 0) {
        SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP);
    } else {
        SDL_SetWindowFullscreen(window, 0);
        SDL_SetWindowSize(window, kPageWidth, kPageHeight);
        SDL_SetWindowPosition(window, SDL_WINDOWPOS_CENTERED_DISPLAY(0),
                              SDL_WINDOWPOS_CENTERED_DISPLAY(0));
    }
}

// Takes the events that came since the last call.
void takeEvents(WindowSession& s, KeyQueue& keys) {
    SDL_PumpEvents();
    SDL_Event event;
    while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
        if (translateEvent(s.translation, event, keys))
            toggleFullScreen(s.window.get());
        if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_EXPOSED)
            s.refresh.sendAll = true;
    }
}

// Shows what changed on the page; when the destination is not ready, the
// changes wait on the page for the next pass.
void showChanges(WindowSession& s, SharedPage& shared) {
    DestinationArea area{};
    bool fresh = false;
    if (!prepareDestination(s.destination, s.window.get(), area, fresh))
        return;
    if (fresh)
        useDestination(s.refresh, area);
    refreshPass(s.refresh, shared);
    if (!s.refresh.rects.empty())
        sendRects(s.destination, s.window.get(), s.refresh.rects);
}

} // namespace

WindowSessionPtr openSdlWindow(std::uint32_t flags) {
    const std::string title = executableTitle();
    // Only real displays: without one SDL would quietly fall back to an
    // off-screen driver, and the program would draw for nobody.
    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, waylandSession() ? "x11,wayland" : "x11",
                            SDL_HINT_OVERRIDE);
    // End signals are ours (they become close requests in serveWindow).
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    // A plain shared-memory window surface. The default puts it behind a GL
    // texture, which loads a software GL stack for no gain here.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_SetHint(SDL_HINT_APP_NAME, title.c_str());
    SDL_SetHint(SDL_HINT_SCREENSAVER_INHIBIT_ACTIVITY_NAME, title.c_str());

    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        SDL_Quit();
        return nullptr;
    }
    const Uint32 windowFlags = (flags & kWindowNoFrame) ? SDL_WINDOW_BORDERLESS : 0;
    SDL_Window* window =
        SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED_DISPLAY(0),
                         SDL_WINDOWPOS_CENTERED_DISPLAY(0), kPageWidth, kPageHeight, windowFlags);
    if (window == nullptr) {
        SDL_Quit();
        return nullptr;
    }
    WindowSessionPtr session(new WindowSession);
    session->window.reset(window);
    if (std::string_view(SDL_GetCurrentVideoDriver()) == "x11")
        endQuietlyOnDisplayLoss();
    SDL_RaiseWindow(window);
    SDL_DisableScreenSaver();
    session->raisedPriority = (flags & kWindowRaisedPriority) != 0;
    return session;
}

void serveWindow(WindowSession& s, SharedPage& shared, KeyQueue& keys) {
    if (s.raisedPriority) // best effort; this thread only
        setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), -5);
    setEndSignalsBlocked(false);
    // The thread sleeps between passes and takes the events that came
    // meanwhile at the start of each pass, as a game loop does. Waiting on the
    // connection until an event or the pass cost some twenty system calls per
    // pass inside SDL's wait, and a key is still seen within one pass. An end
    // signal cuts the sleep short.
    std::int64_t nextPass = monotonicNanoseconds();
    while (!keys.anyQueued.load(std::memory_order_acquire)) {
        sleepUntil(nextPass);
        takeEvents(s, keys);
        if (takeEndSignal())
            pushKey(keys, closeKey());
        const std::int64_t now = monotonicNanoseconds();
        if (now >= nextPass) {
            showChanges(s, shared);
            // On the grid, unless the pass is a whole period late: then from now.
            const std::int64_t due = nextPass + kPassNanoseconds;
            nextPass = due > now ? due : now + kPassNanoseconds;
        }
    }
    setEndSignalsBlocked(true);
}

} // namespace digitloom
