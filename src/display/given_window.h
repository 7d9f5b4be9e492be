// A window that another program made and gave this one to draw in, as a
// screen saver's daemon does: shown through a connection of its own with
// Xlib alone. The window is never mapped, moved, resized or restyled here.
// Its size changes are followed, and its end (destroyed, or the connection
// lost) ends the program.
#pragma once

#include "display/keys.h"
#include "display/shared_page.h"

#include <memory>
#include <string>

namespace digitloom {

struct GivenWindow; // the connection, the window and how the page reaches it

struct GivenWindowCloser {
    void operator()(GivenWindow* window) const;
};
using GivenWindowPtr = std::unique_ptr<GivenWindow, GivenWindowCloser>;

// The X window with this id; 0 names the screen's root window. Null, with a
// one-line reason in `error`, when there is no display or no such window.
GivenWindowPtr openGivenWindow(unsigned long id, bool wholeFactorsOnly, std::string& error);

// Shows the page in the window until the first key is queued. Nothing there
// yields keys: an end signal or the window's destruction queues a close
// request.
void serveGivenWindow(GivenWindow& window, SharedPage& shared, KeyQueue& keys);

} // namespace digitloom
