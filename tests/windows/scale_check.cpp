// scale_check.exe: the program's window meeting monitors of other scales,
// for the tests under Wine (wine_test.cpp). Windows sends WM_DPICHANGED when
// a window moves to a monitor of another scale or its monitor's scale is
// changed; Wine keeps one scale and never sends it, and no other process may
// send it (its RECT would not cross). So this opens the program's window in
// its own process, as digitloom.exe does, sends the message as Windows
// would, and checks where the window goes. It runs on a 3200 x 2400 desktop
// (a Wine virtual desktop), where scales 2 and 3 fit. Prints a line for each
// case that fails and ends with status 1; else "scale_check: N cases hold"
// and status 0.
#include "display/keys.h"
#include "display/win32_window.h"
#include "display/window.h"

#include <windows.h>

#include <cstdio>
#include <string>

namespace {

using namespace digitloom;

int failures = 0;

void expectRect(HWND window, const RECT& expected, const char* what) {
    RECT r{};
    GetWindowRect(window, &r);
    if (!EqualRect(&r, &expected)) {
        ++failures;
        std::printf("scale_check: %s: the window is %ld,%ld %ldx%ld, not %ld,%ld %ldx%ld\n", what,
                    r.left, r.top, r.right - r.left, r.bottom - r.top, expected.left, expected.top,
                    expected.right - expected.left, expected.bottom - expected.top);
    }
}

RECT at(int x, int y, int width, int height) {
    return RECT{x, y, x + width, y + height};
}

void scaleChanges(HWND window, UINT dpi, RECT suggested) {
    SendMessageW(window, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
}

// Alt+Enter as the keyboard sends it: Enter's scan code, Alt held (bit 29).
void altEnter(HWND window) {
    SendMessageW(window, WM_SYSKEYDOWN, VK_RETURN, LPARAM(1 | 0x1C << 16 | 1 << 29));
}

} // namespace

int main() {
    KeyQueue keys;
    std::string error;
    const std::string title = "digitloom scale check";
    const Win32WindowPtr opened = openWin32Window(
        Win32Role::window, kWindowNoFrame | kWindowDesktopScale, title, 0, keys, error);
    if (!opened) {
        std::printf("scale_check: %s\n", error.c_str());
        return 1;
    }
    const HWND window = FindWindowW(L"digitloom", L"digitloom scale check");
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor);
    const RECT desktop = at(0, 0, 3200, 2400);
    if (window == nullptr || !EqualRect(&monitor.rcMonitor, &desktop)) {
        std::printf("scale_check: no window, or the monitor is not 3200 x 2400 but %ldx%ld\n",
                    monitor.rcMonitor.right - monitor.rcMonitor.left,
                    monitor.rcMonitor.bottom - monitor.rcMonitor.top);
        return 1;
    }
    int cases = 0;
    auto check = [&](const RECT& expected, const char* what) {
        ++cases;
        expectRect(window, expected, what);
    };
    check(at(1200, 900, 800, 600), "opened at the usual scale");
    // Windows suggests the window's size in the new scale, its top-left
    // corner kept: taken at a whole scale...
    scaleChanges(window, 192, at(1200, 900, 1600, 1200));
    check(at(1200, 900, 1600, 1200), "at scale 2");
    // ...and between them, the whole scale below, where it was suggested.
    scaleChanges(window, 144, at(1200, 900, 1200, 900));
    check(at(1400, 1050, 800, 600), "at scale 1.5");
    scaleChanges(window, 288, at(2000, 1500, 2400, 1800));
    check(at(800, 600, 2400, 1800), "at scale 3, kept on the monitor");
    scaleChanges(window, 96, at(800, 600, 800, 600));
    check(at(800, 600, 800, 600), "back at the usual scale");
    // Full screen stays full screen, and leaves it at the new scale.
    altEnter(window);
    check(desktop, "full screen");
    scaleChanges(window, 192, at(0, 0, 6400, 4800));
    check(desktop, "full screen at scale 2");
    altEnter(window);
    check(at(400, 300, 1600, 1200), "out of full screen at scale 2");
    if (failures == 0)
        std::printf("scale_check: %d cases hold\n", cases);
    return failures == 0 ? 0 : 1;
}
