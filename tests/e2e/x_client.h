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
// Sends the close request a window manager sends when the user closes a window.
void requestClose(::Display* dpy, Window window);

// The window's pixels as 0xRRGGBB, row by row. Where the window's visual has
// fewer than 8 bits of a component, they are the top bits of its byte; where
// it has more, its top 8 bits.
std::vector<std::uint32_t> grabWindow(::Display* dpy, Window window, int width, int height);

} // namespace e2e
