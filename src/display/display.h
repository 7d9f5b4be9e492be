// The display: what shows the program's page and reads its keys.
//
// Failure: what opens a window returns it, or false, and where the user is
// to be told why, one line in `std::string& error` (no program name, no
// newline): the convention of everything that makes something
// (docs/design.md, "How failure is reported").
//
//     PageDisplay display;
//     openWindow(display, kWindowNoFrame | kWindowRaisedPriority | kWindowElseTerminal);
//     std::jthread pattern(runDriver, std::ref(display.page), std::ref(display.keys));
//     serveDisplay(display); // until the first key; the pattern ends on it too
//
// Threads: the thread that opens the window (the process's main thread) makes
// every windowing call. It runs serveDisplay(), which reads window events into
// the key queue and, about every 10 ms, shows the page rows that changed since
// the last refresh. The pattern runs on a thread of its own and reaches the
// page only through lockForFrame() (display/shared_page.h), and the keys only
// through pollKey().
//
// Without a display the program runs on with no picture: the page is still
// kept in memory, nobody shows it, and keys come from the terminal instead
// (display/console.h).
#pragma once

#include "display/keys.h"
#include "display/shared_page.h"
#include "display/wayland_window.h"
#include "display/window.h"
#ifdef _WIN32
#include "display/win32_window.h"
#else
#include "display/console.h"
#include "display/given_window.h"
#endif

#include <cstdint>
#include <string>

namespace digitloom {

#ifdef _WIN32
// On Windows (display_win32.cpp) the window is Win32's own, and there is no
// terminal to fall back on: Windows always has a desktop to show it.
struct PageDisplay {
    SharedPage page;
    KeyQueue keys;
    Win32WindowPtr window; // the display's thread only
};

// The screen saver's: its screen over every monitor, or its preview inside
// the window `parent` (an HWND as a number); false, with a one-line reason
// in error, when it cannot be shown.
bool openSaverScreen(PageDisplay& display, std::string& error);
bool showInPreview(PageDisplay& display, std::uintptr_t parent, std::string& error);
#else
struct PageDisplay {
    SharedPage page;
    KeyQueue keys;
    // The display's thread only. The window closes before the terminal gets
    // its settings back.
    Console console;
    WindowSessionPtr window;  // the window opened here on X, if any
    WaylandWindowPtr wayland; // or the one opened on a Wayland compositor
    GivenWindowPtr given;     // or the window given to draw in
};
#endif

// Opens a window that shows the page, 800 x 600 to start, titled `title` or
// else with the executable's file name: on Wayland where waylandWanted()
// (display/wayland_window.h) and the flags allow, else on X (display/
// window.h). False when no display can be had, unless the terminal takes its
// place. From here on
// SIGINT, SIGTERM and SIGHUP count as a request to close the window; threads
// started afterwards leave them to this one.
bool openWindow(PageDisplay& display, std::uint32_t flags, std::string title = {});

#ifndef _WIN32
// Shows the page in a window that another program made (display/
// given_window.h); 0 is the root window. As openWindow for the signals;
// false, with a one-line reason in error, when that cannot be.
bool showInGivenWindow(PageDisplay& display, unsigned long window, bool wholeFactorsOnly,
                       std::string& error);
#endif

// Runs on the thread that opened the window until the first key has been
// queued: every key ends the program, at its next poll.
void serveDisplay(PageDisplay& display);

} // namespace digitloom
