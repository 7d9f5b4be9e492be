#include "display/win32_placement.h"

#include "raster/layout.h"

#include <cstdint>

namespace digitloom {
namespace {

// The dots per inch of the monitor the window is on; the usual 96 before
// Windows 10 (1607), which has no such call.
UINT dpiOf(HWND window) {
    using GetDpi = UINT(WINAPI*)(HWND);
    const FARPROC found = GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow");
    return found != nullptr ? reinterpret_cast<GetDpi>(reinterpret_cast<void (*)()>(found))(window)
                            : 96;
}

} // namespace

void place(HWND window, const RECT& r) {
    SetWindowPos(window, HWND_TOP, r.left, r.top, r.right - r.left, r.bottom - r.top,
                 SWP_NOOWNERZORDER | SWP_FRAMECHANGED);
}

// Full screen on the monitor the window is on, and back to where it was.
bool toggleFullScreen(HWND window, bool fullScreen, RECT& windowed) {
    if (!fullScreen) {
        GetWindowRect(window, &windowed);
        MONITORINFO monitor{};
        monitor.cbSize = sizeof monitor;
        if (!GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor))
            return false;
        place(window, monitor.rcMonitor);
    } else {
        place(window, windowed);
    }
    return !fullScreen;
}

// Per-monitor DPI awareness (v2): the window's pixels are the screen's, at
// any scale a monitor has. Looked up at run time, since Windows before 10
// (1703) has no such call; there, awareness of the system's scale.
void becomeDpiAware() {
    using SetContext = BOOL(WINAPI*)(HANDLE);
    const FARPROC found =
        GetProcAddress(GetModuleHandleW(L"user32.dll"), "SetProcessDpiAwarenessContext");
    // DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2, which older headers lack.
    const HANDLE perMonitorV2 = reinterpret_cast<HANDLE>(std::intptr_t{-4});
    if (found == nullptr ||
        !reinterpret_cast<SetContext>(reinterpret_cast<void (*)()>(found))(perMonitorV2))
        SetProcessDPIAware();
}

// Where the window opens: the program's centred on the primary monitor, the
// screen saver's over every monitor, the preview over its parent's inside.
RECT openingRect(Win32Role role, HWND parent) {
    RECT r{0, 0, kPageWidth, kPageHeight};
    if (role == Win32Role::saverScreen) {
        r.left = GetSystemMetrics(SM_XVIRTUALSCREEN);
        r.top = GetSystemMetrics(SM_YVIRTUALSCREEN);
        r.right = r.left + GetSystemMetrics(SM_CXVIRTUALSCREEN);
        r.bottom = r.top + GetSystemMetrics(SM_CYVIRTUALSCREEN);
    } else if (role == Win32Role::preview) {
        GetClientRect(parent, &r);
    } else {
        OffsetRect(&r, (GetSystemMetrics(SM_CXSCREEN) - kPageWidth) / 2,
                   (GetSystemMetrics(SM_CYSCREEN) - kPageHeight) / 2);
    }
    return r;
}

// The page times the whole scale of dpi, as far as the monitor nearest
// `around` allows, centred on `around` and kept on that monitor.
RECT windowAtScale(UINT dpi, const RECT& around) {
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    if (!GetMonitorInfoW(MonitorFromRect(&around, MONITOR_DEFAULTTONEAREST), &monitor))
        return around;
    const RECT& m = monitor.rcMonitor;
    const Rect screen{m.left, m.top, m.right - m.left, m.bottom - m.top};
    const Rect w = windowAround(
        windowScale(int(dpi / 96), screen.width, screen.height),
        Rect{around.left, around.top, around.right - around.left, around.bottom - around.top},
        screen);
    return RECT{w.x, w.y, w.x + w.width, w.y + w.height};
}

void followMonitorScale(HWND window) {
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    if (GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY), &monitor))
        place(window, windowAtScale(dpiOf(window), monitor.rcMonitor));
}

} // namespace digitloom
