// The window on Windows: the Win32 backend of the display (display.h), in
// three roles. The program's window: borderless, 800 x 600 times the
// monitor's whole scale, centred (and again on meeting a monitor of another
// scale), with the key table of display/keys.h and Alt+Enter for full
// screen. The screen saver's screen: every monitor at once, on top, without
// a pointer, ended by any key, a click or a real move of the mouse. The
// screen saver's preview: a child of a window another program made, ended
// when that window goes. Every Win32 call is made on the thread that opened
// it; its refresh passes run as on X (display/pass_loop.h), with the system
// timer at 1 ms while it is open.
#pragma once

#include "display/keys.h"
#include "display/shared_page.h"

#include <cstdint>
#include <memory>
#include <string>

namespace digitloom {

enum class Win32Role { window, saverScreen, preview };

struct Win32Window; // the window, its pixels and its refresh state

struct Win32WindowCloser {
    void operator()(Win32Window* window) const;
};
using Win32WindowPtr = std::unique_ptr<Win32Window, Win32WindowCloser>;

// Opens a window in this role, titled `title`, that queues its keys (and
// close requests) in keys; flags as display/window.h's WindowFlags. parent
// is the preview's parent window (an HWND as a number). Null, with a
// one-line reason in error, when it cannot be made.
Win32WindowPtr openWin32Window(Win32Role role, std::uint32_t flags, const std::string& title,
                               std::uintptr_t parent, KeyQueue& keys, std::string& error);

// Takes the window's messages and, about every 10 ms, shows what changed on
// the page, until the first key is queued.
void serveWin32Window(Win32Window& window, SharedPage& shared, KeyQueue& keys);

// A plain message box owned by `owner` (0 for none): the screen saver's
// settings, of which there are none.
void showNoSettingsBox(std::uintptr_t owner, const std::string& title);

} // namespace digitloom
