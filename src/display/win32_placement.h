// Where a Win32 window sits: where each role opens, the program's window at
// the monitor's scale, full screen and back, and the process's awareness of
// each monitor's scale, which makes a window's pixels the screen's own.
//
// Included only by the display's Win32 code: it needs windows.h.
#pragma once

#include "display/win32_window.h"

#include <windows.h>

namespace digitloom {

void place(HWND window, const RECT& r);

// Per-monitor DPI awareness (v2), before the first window opens.
void becomeDpiAware();

// The program's window centred on the primary monitor, the screen saver's
// over every monitor (the virtual screen), the preview over its parent's
// inside.
RECT openingRect(Win32Role role, HWND parent);

// The program's window at a monitor's scale: the page times the whole
// scale of dpi (dots per inch over the usual 96), as far as the monitor
// nearest `around` allows, centred on `around` and kept on that monitor.
RECT windowAtScale(UINT dpi, const RECT& around);

// Gives the window the page's size times its monitor's whole scale, as far
// as the monitor allows, centred on it.
void followMonitorScale(HWND window);

// Full screen on the monitor the window is on (fullScreen false), or back
// to `windowed`, where it was before; returns whether it is now full screen.
bool toggleFullScreen(HWND window, bool fullScreen, RECT& windowed);

} // namespace digitloom
