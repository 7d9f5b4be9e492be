#include "display/window.h"

#include "display/destination.h"
#include "display/display_loss.h"
#include "display/pass_loop.h"
#include "display/refresh.h"
#include "display/sdl_events.h"
#include "raster/layout.h"
#include "window_icon.h" // generated at build time by make_icons

#include <SDL.h>
#include <SDL_syswm.h>

#include <algorithm>
#include <charconv>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace digitloom {

struct SdlWindowCloser {
    void operator()(SDL_Window* window) const { SDL_DestroyWindow(window); }
};

struct WindowSession {
    std::unique_ptr<SDL_Window, SdlWindowCloser> window;
    bool raisedPriority = false;
    int windowedWidth = kPageWidth, windowedHeight = kPageHeight; // out of full screen
    KeyTranslation translation;
    Destination destination;
    RefreshState refresh;
};

void WindowSessionCloser::operator()(WindowSession* session) const {
    session->destination.presenter.reset(); // before the window and the connection it belongs to
    session->window.reset();
    SDL_EnableScreenSaver();
    SDL_Quit();
    delete session;
}

namespace {

struct SdlSurfaceFreer {
    void operator()(SDL_Surface* surface) const { SDL_FreeSurface(surface); }
};

// The window's own icon, for task bars and window lists (_NET_WM_ICON on X):
// the program's icon, compiled in. SDL keeps a copy of its own.
void setWindowIcon(SDL_Window* window) {
    std::vector<std::uint32_t> pixels(std::begin(kWindowIcon), std::end(kWindowIcon));
    const std::unique_ptr<SDL_Surface, SdlSurfaceFreer> icon(
        SDL_CreateRGBSurfaceWithFormatFrom(pixels.data(), kWindowIconSize, kWindowIconSize, 32,
                                           kWindowIconSize * 4, SDL_PIXELFORMAT_ARGB8888));
    if (icon)
        SDL_SetWindowIcon(window, icon.get());
}

void toggleFullScreen(WindowSession& s) {
    SDL_Window* window = s.window.get();
    if ((SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) == 0) {
        SDL_GetWindowSize(window, &s.windowedWidth, &s.windowedHeight);
        SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP);
    } else {
        SDL_SetWindowFullscreen(window, 0);
        SDL_SetWindowSize(window, s.windowedWidth, s.windowedHeight);
        SDL_SetWindowPosition(window, SDL_WINDOWPOS_CENTERED_DISPLAY(0),
                              SDL_WINDOWPOS_CENTERED_DISPLAY(0));
    }
}

// The desktop's whole scale, from the resources of the window's X display.
int desktopScale(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return 1;
    const char* resources = XResourceManagerString(info.info.x11.display);
    return resources != nullptr ? desktopScaleOf(resources) : 1;
}

// Gives the window the size of the page times the desktop's scale, as far as
// the screen allows, centred.
void followDesktopScale(WindowSession& s) {
    SDL_DisplayMode screen{};
    if (SDL_GetDesktopDisplayMode(0, &screen) != 0)
        return;
    const int scale = windowScale(desktopScale(s.window.get()), screen.w, screen.h);
    if (scale == 1)
        return;
    s.windowedWidth = kPageWidth * scale;
    s.windowedHeight = kPageHeight * scale;
    SDL_SetWindowSize(s.window.get(), s.windowedWidth, s.windowedHeight);
    SDL_SetWindowPosition(s.window.get(), SDL_WINDOWPOS_CENTERED_DISPLAY(0),
                          SDL_WINDOWPOS_CENTERED_DISPLAY(0));
}

// Takes the events that came since the last call.
void takeEvents(WindowSession& s, KeyQueue& keys) {
    SDL_PumpEvents();
    SDL_Event event;
    while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
        if (translateEvent(s.translation, event, keys))
            toggleFullScreen(s);
        if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_EXPOSED) {
            s.refresh.sendAll = true;
            destinationExposed(s.destination);
        }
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
        sendPass(s.destination, s.window.get(), s.refresh);
}

} // namespace

int desktopScaleOf(std::string_view resources) {
    // One resource per line, "name:<blanks>value".
    constexpr std::string_view kName = "Xft.dpi:";
    while (!resources.empty()) {
        const std::size_t end = resources.find('\n');
        std::string_view line = resources.substr(0, end);
        resources = end == std::string_view::npos ? std::string_view{} : resources.substr(end + 1);
        if (!line.starts_with(kName))
            continue;
        line.remove_prefix(kName.size());
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
            line.remove_prefix(1);
        double dpi = 0;
        const auto [rest, error] = std::from_chars(line.data(), line.data() + line.size(), dpi);
        if (error != std::errc{} || !(dpi >= 96) || dpi > 96.0 * 64)
            return 1;
        return int(dpi / 96);
    }
    return 1;
}

WindowSessionPtr openSdlWindow(std::uint32_t flags, std::string title) {
    // The X server only: without one SDL would quietly fall back to an
    // off-screen driver, and the program would draw for nobody. Its Wayland
    // driver (2.26) shows no plain window surface, and crashes on a
    // compositor without a seat: Wayland has a window of its own
    // (display/wayland_window.h).
    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "x11", SDL_HINT_OVERRIDE);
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
    const Uint32 windowFlags = SDL_WINDOW_HIDDEN |
                               ((flags & kWindowNoFrame) ? SDL_WINDOW_BORDERLESS : 0) |
                               ((flags & kWindowResizable) ? SDL_WINDOW_RESIZABLE : 0);
    SDL_Window* window =
        SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED_DISPLAY(0),
                         SDL_WINDOWPOS_CENTERED_DISPLAY(0), kPageWidth, kPageHeight, windowFlags);
    if (window == nullptr) {
        SDL_Quit();
        return nullptr;
    }
    WindowSessionPtr session(new WindowSession);
    session->window.reset(window);
    setWindowIcon(window);
    if (std::string_view(SDL_GetCurrentVideoDriver()) == "x11")
        endQuietlyOnDisplayLoss();
    session->destination.wholeFactorsOnly = (flags & kWindowWholeFactors) != 0;
    if (flags & kWindowDesktopScale)
        followDesktopScale(*session);
    SDL_ShowWindow(window);
    SDL_RaiseWindow(window);
    SDL_DisableScreenSaver();
    session->raisedPriority = (flags & kWindowRaisedPriority) != 0;
    return session;
}

void serveWindow(WindowSession& s, SharedPage& shared, KeyQueue& keys) {
    if (s.raisedPriority)
        raiseThreadPriority();
    runPasses(
        keys, [&] { takeEvents(s, keys); }, [&] { showChanges(s, shared); });
}

} // namespace digitloom
