#include "display/win32_window.h"

#include "display/pass_loop.h"
#include "display/pass_route.h"
#include "display/refresh.h"
#include "display/win32_keys.h"
#include "display/win32_placement.h"
#include "display/win32_surface.h"
#include "display/window.h"
#include "timing/timer_period.h"

#include <windows.h>

#include <algorithm>
#include <cstdlib>

#ifdef DIGITLOOM_COUNT_FRAMES
#include <cstdio>
#endif

namespace digitloom {

struct Win32Window {
    FineTimerPeriod timerPeriod; // 1 ms ticks for the frames' and the passes' sleeps
    Win32Role role = Win32Role::window;
    HWND window = nullptr; // destroyed with this, unless the system did it first
    HWND parent = nullptr; // the preview's
    KeyQueue* keys = nullptr;
    bool raisedPriority = false;
    bool wholeFactorsOnly = false;
    bool followsScale = false; // the program's window: the page times its monitor's scale
    bool fullScreen = false;
    RECT windowed{};        // where the window was out of full screen
    bool mouseSeen = false; // the screen saver's: where the pointer was first seen
    POINT mouseFirst{};
    KeyTranslation translation;
    std::unique_ptr<DibSurface> surface;
    ScalePlan plan{}; // the surface's
    RefreshState refresh;

    Win32Window() = default;
    Win32Window(const Win32Window&) = delete;
    Win32Window& operator=(const Win32Window&) = delete;
    ~Win32Window() {
        if (window != nullptr)
            DestroyWindow(window);
    }
};

void Win32WindowCloser::operator()(Win32Window* window) const {
    delete window;
}

namespace {

constexpr wchar_t kClassName[] = L"digitloom";
// How far the pointer may drift from where the screen saver first saw it,
// in pixels either way, before it counts as moved: a jolt of the desk is no
// request to stop.
constexpr int kMouseSlack = 4;

std::wstring wide(const std::string& utf8) {
    std::wstring text(utf8.size(), L'\0');
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), text.data(),
                                      int(text.size()));
    text.resize(std::size_t(std::max(n, 0)));
    return text;
}

void requestEnd(Win32Window& w) {
    pushKey(*w.keys, closeKey());
}

bool keyDown(Win32Window& w, UINT message, WPARAM vk, LPARAM flags) {
    if (w.role == Win32Role::saverScreen) {
        requestEnd(w);
        return true;
    }
    if (w.role != Win32Role::window)
        return false;
    Win32KeyState state;
    state.flags = std::int64_t(flags);
    state.alt = message == WM_SYSKEYDOWN && (flags & (LPARAM{1} << 29)) != 0;
    state.ctrl = GetKeyState(VK_CONTROL) < 0;
    state.numLock = (GetKeyState(VK_NUMLOCK) & 1) != 0;
    // Alt+F4 is the system's close request, as a window manager's is on X.
    if (state.alt && !state.ctrl && vk == VK_F4)
        return false;
    if (translatePress(w.translation, keyPressOfMessage(std::uint32_t(vk), state), *w.keys))
        w.fullScreen = toggleFullScreen(w.window, w.fullScreen, w.windowed);
    return true;
}

// The screen saver's pointer: a click ends it, and so does a move beyond
// the slack from where it was first seen. Wine, for one, sends a move when
// the window opens although the pointer stayed put.
void mouseMoved(Win32Window& w, LPARAM at) {
    const POINT p{short(LOWORD(at)), short(HIWORD(at))};
    if (!w.mouseSeen) {
        w.mouseSeen = true;
        w.mouseFirst = p;
    } else if (std::abs(p.x - w.mouseFirst.x) > kMouseSlack ||
               std::abs(p.y - w.mouseFirst.y) > kMouseSlack) {
        requestEnd(w);
    }
}

// The window met a monitor of another scale (it was moved, or the monitor's
// scale was changed). Windows suggests the window's size in the new scale's
// pixels; the window takes the page times the new whole scale instead, as it
// opened, centred where Windows suggests. Full screen, it stays on its
// monitor, whose pixels are the same, and leaves full screen at the new
// scale.
void scaleChanged(Win32Window& w, UINT dpi, const RECT& suggested) {
    if (w.fullScreen)
        w.windowed = windowAtScale(dpi, w.windowed);
    else
        place(w.window, windowAtScale(dpi, suggested));
}

void paint(Win32Window& w) {
    PAINTSTRUCT ps;
    const HDC dc = BeginPaint(w.window, &ps);
    if (dc != nullptr && w.surface)
        w.surface->paint(dc, ps.rcPaint);
    else if (dc != nullptr)
        FillRect(dc, &ps.rcPaint, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    EndPaint(w.window, &ps);
}

// Messages of the screen saver's pointer; false for any other.
bool saverMessage(Win32Window& w, UINT message, LPARAM lParam) {
    switch (message) {
    case WM_MOUSEMOVE:
        mouseMoved(w, lParam);
        return true;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_XBUTTONDOWN:
        requestEnd(w);
        return true;
    case WM_SETCURSOR:
        SetCursor(nullptr);
        return true;
    default:
        return false;
    }
}

LRESULT handle(Win32Window& w, UINT message, WPARAM wParam, LPARAM lParam) {
    if (w.role == Win32Role::saverScreen && saverMessage(w, message, lParam))
        return message == WM_SETCURSOR ? TRUE : 0;
    switch (message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        if (keyDown(w, message, wParam, lParam))
            return 0;
        break;
    case WM_CHAR:
        if (w.role == Win32Role::window)
            translateCharMessage(w.translation, std::uint32_t(wParam), *w.keys);
        return 0;
    case WM_SYSKEYUP: // on its own, the release of Alt or F10 would enter the (absent) menu
    case WM_SYSCHAR:  // Alt+key: nothing, and no beep
        return 0;
    case WM_SYSCOMMAND: // no other screen saver over this one
        if ((wParam & 0xFFF0) == SC_SCREENSAVE || (wParam & 0xFFF0) == SC_MONITORPOWER)
            return 0;
        break;
    case WM_CLOSE:
        requestEnd(w);
        return 0;
    case WM_DPICHANGED:
        if (w.followsScale)
            scaleChanged(w, HIWORD(wParam), *reinterpret_cast<const RECT*>(lParam));
        return 0;
    case WM_ERASEBKGND: // the passes and paint() cover every pixel
        return 1;
    case WM_PAINT:
        paint(w);
        return 0;
    default:
        break;
    }
    return DefWindowProcW(w.window, message, wParam, lParam);
}

LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* w =
            static_cast<Win32Window*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        w->window = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(w));
    }
    auto* w = reinterpret_cast<Win32Window*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (w == nullptr)
        return DefWindowProcW(window, message, wParam, lParam);
    if (message == WM_NCDESTROY) {
        // The window's last message: destroyed here, or along with the
        // preview's parent when that went.
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        w->window = nullptr;
        requestEnd(*w);
        return DefWindowProcW(window, message, wParam, lParam);
    }
    return handle(*w, message, wParam, lParam);
}

bool registerClass() {
    WNDCLASSEXW c{};
    c.cbSize = sizeof c;
    if (GetClassInfoExW(GetModuleHandleW(nullptr), kClassName, &c))
        return true;
    c.lpfnWndProc = windowProcedure;
    c.hInstance = GetModuleHandleW(nullptr);
    c.hIcon = LoadIconW(c.hInstance, MAKEINTRESOURCEW(1));     // the executable's own (its .rc)
    c.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512)); // IDC_ARROW
    c.lpszClassName = kClassName;
    return RegisterClassExW(&c) != 0;
}

// Shows what changed on the page, in a surface of the window's size.
void showChanges(Win32Window& w, SharedPage& shared) {
    RECT client{};
    GetClientRect(w.window, &client);
    const int width = client.right, height = client.bottom;
    if (width <= 0 || height <= 0)
        return;
    if (!w.surface || w.surface->width() != width || w.surface->height() != height) {
        w.surface = DibSurface::create(width, height);
        if (!w.surface)
            return;
        w.plan = planScale(width, height, w.wholeFactorsOnly);
        DestinationArea area = w.surface->area();
        WindowTraits traits;
        traits.win32 = true;
        routeArea(passRoute(traits, w.plan), w.plan, area);
        useDestination(w.refresh, area);
    }
    refreshPass(w.refresh, shared);
    // Between palette changes: the few thousand pixels plotted since the
    // last pass, where converting the blocks around them touched some
    // eighty thousand.
    if (w.refresh.pointsOnly)
        paintPointsInto(w.refresh, w.refresh.view.pixels, w.refresh.view.pitchPixels);
    if (!w.refresh.rects.empty())
        w.surface->send(w.window, w.refresh.rects);
}

#ifdef DIGITLOOM_COUNT_FRAMES
// Measuring builds only (bench/wine-cost): reports the rate of refresh
// passes, and how many of them sent pixels, when the window closes.
struct PassCount {
    long passes = 0, sent = 0;
    std::int64_t first = 0, last = 0; // nanoseconds
    void tick(bool sentAny) {
        last = monotonicNanoseconds();
        if (passes++ == 0)
            first = last;
        sent += sentAny ? 1 : 0;
    }
    ~PassCount() {
        const double seconds = double(last - first) / 1e9;
        if (passes > 1)
            std::fprintf(stderr, "passes %ld seconds %.6f rate %.3f sent %ld\n", passes, seconds,
                         double(passes - 1) / seconds, sent);
    }
};
#else
struct PassCount {
    void tick(bool) {}
};
#endif

void takeMessages(Win32Window& w) {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    if (w.window == nullptr || (w.parent != nullptr && !IsWindow(w.parent)))
        requestEnd(w);
}

} // namespace

Win32WindowPtr openWin32Window(Win32Role role, std::uint32_t flags, const std::string& title,
                               std::uintptr_t parent, KeyQueue& keys, std::string& error) {
    becomeDpiAware();
    Win32WindowPtr w(new Win32Window);
    w->role = role;
    w->keys = &keys;
    w->parent = reinterpret_cast<HWND>(parent);
    w->raisedPriority = (flags & kWindowRaisedPriority) != 0;
    w->wholeFactorsOnly = (flags & kWindowWholeFactors) != 0;
    w->followsScale = role == Win32Role::window && (flags & kWindowDesktopScale) != 0;
    if (role == Win32Role::preview && !IsWindow(w->parent)) {
        error = "no window " + std::to_string(parent) + " to show the preview in";
        return nullptr;
    }
    if (!registerClass()) {
        error = "cannot register the window class";
        return nullptr;
    }
    const RECT r = openingRect(role, w->parent);
    const DWORD style = role == Win32Role::preview ? WS_CHILD : WS_POPUP;
    const DWORD exStyle = role == Win32Role::saverScreen ? WS_EX_TOPMOST : 0;
    CreateWindowExW(exStyle, kClassName, wide(title).c_str(), style, r.left, r.top,
                    r.right - r.left, r.bottom - r.top, w->parent, nullptr,
                    GetModuleHandleW(nullptr), w.get());
    if (w->window == nullptr) {
        error = "cannot open a window";
        return nullptr;
    }
    if (w->followsScale)
        followMonitorScale(w->window);
    ShowWindow(w->window, SW_SHOW);
    if (role != Win32Role::preview)
        SetForegroundWindow(w->window);
    return w;
}

void serveWin32Window(Win32Window& w, SharedPage& shared, KeyQueue& keys) {
    if (w.raisedPriority) // best effort; this thread only
        SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_ABOVE_NORMAL);
    PassCount count;
    runPasses(
        keys, [&] { takeMessages(w); },
        [&] {
            if (w.window != nullptr)
                showChanges(w, shared);
            count.tick(!w.refresh.rects.empty());
        });
}

void showNoSettingsBox(std::uintptr_t owner, const std::string& title) {
    MessageBoxW(reinterpret_cast<HWND>(owner), L"This screen saver has no settings.",
                wide(title).c_str(), MB_OK | MB_ICONINFORMATION);
}

} // namespace digitloom
