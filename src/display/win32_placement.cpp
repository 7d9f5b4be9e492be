#include "display/win32_placement.h"

#include "page/page.h"

#include <algorithm>
#include <cstdint>

namespace digitloom {
namespace {

// The monitor's whole scale, its dots per inch over the usual 96.
int monitorScale(HWND window) {
    using GetDpi = UINT(WINAPI*)(HWND);
    const FARPROC found = GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow");
    const UINT dpi = found != nullptr
                         ? reinterpret_cast<GetDpi>(reinterpret_cast<void (*)()>(found))(window)
                         : 96;
    return std::max(1, int(dpi / 96));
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

// The page times the monitor's whole scale, as far as the monitor allows,
// centred: as large as the desktop's other windows look.
void followMonitorScale(HWND window) {
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    if (!GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY), &monitor))
        return;
    const RECT& m = monitor.rcMonitor;
    const int scale =
        std::max(1, std::min({monitorScale(window), int(m.right - m.left) / kPageWidth,
                              int(m.bottom - m.top) / kPageHeight}));
    const int width = kPageWidth * scale, height = kPageHeight * scale;
    const int left = (m.left + m.right - width) / 2, top = (m.top + m.bottom - height) / 2;
    place(window, RECT{left, top, left + width, top + height});
}

} // namespace digitloom
