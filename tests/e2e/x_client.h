// The end-to-end tests as another client of the program's X server: finding
// its window, reading the window's facts and pixels, and reaching it as a
// user does, with keys through the XTEST extension and the close request a
// window manager sends.
#pragma once

#include <X11/Xlib.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace e2e {

using namespace std::chrono_literals;

// The top-level window titled title, once it is mapped (0 on timeout).
Window waitForWindow(::Display* dpy, const std::string& title,
                     std::chrono::milliseconds timeout = 5s);

struct WindowFacts {
    int x, y, width, height; // position relative to the root window, size, in pixels
    std::string title;
    bool undecorated; // the window asks the window manager for no decorations
};
WindowFacts windowFacts(::Display* dpy, Window window);

// Presses and releases a key (with modifiers held around it) on the focused window.
void pressKey(::Display* dpy, Window window, unsigned long keysym,
              const std::vector<unsigned long>& modifiers = {});
// Sends presses and releases of each key in turn straight into the server's
// input queue, as fast as it takes them, to the focused window.
void sendKeyBurst(::Display* dpy, Window window, const std::vector<unsigned long>& keysyms);
// Sends the close request a window manager sends when the user closes a window.
void requestClose(::Display* dpy, Window window);

// Returns once the window manager has handled every request that reached the
// server before this call (false if it did not answer within timeout): it
// takes requests in order, and this one it answers by setting a property.
bool waitForWindowManager(::Display* dpy, std::chrono::milliseconds timeout = 5s);

// The window's pixels as 0xRRGGBB, row by row. Where the window's visual has
// fewer than 8 bits of a component, they are the top bits of its byte; where
// it has more, its top 8 bits.
std::vector<std::uint32_t> grabWindow(::Display* dpy, Window window, int width, int height);

} // namespace e2e
