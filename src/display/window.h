// The window: SDL started on a real display, the window that shows the page,
// full screen, and the loop that the display's thread runs while it is open.
// Every SDL call is made on that thread.
#pragma once

#include "display/keys.h"
#include "display/shared_page.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace digitloom {

enum WindowFlags : std::uint32_t {
    kWindowNoFrame = 1,        // borderless, fixed size, centred on the primary screen
    kWindowRaisedPriority = 2, // refresh work at raised priority, where the system allows
    kWindowResizable = 4,      // framed, and the user may resize it
    kWindowWholeFactors = 8,   // the page enlarged by whole factors only (raster/layout.h)
    // 800 x 600 times the desktop's whole scale (the X resource Xft.dpi / 96),
    // as far as the screen allows, like the desktop's other windows.
    kWindowDesktopScale = 16,
    kWindowElseTerminal = 32, // without a display, keys from the terminal (display/console.h)
    kWindowOnX = 64,          // on the X server even in a Wayland session
};

struct WindowSession; // SDL, the window, its destination and the refresh state

struct WindowSessionCloser {
    // Closes the window and gives the screen saver its setting back.
    void operator()(WindowSession* session) const;
};
using WindowSessionPtr = std::unique_ptr<WindowSession, WindowSessionCloser>;

// The desktop's whole scale, from the X resources a desktop sets (as
// xrdb -query prints them): Xft.dpi over the usual 96 dots per inch, rounded
// down; 1 where it is missing, malformed or smaller.
int desktopScaleOf(std::string_view resources);

// Opens the window, titled `title` or else with the executable's file name, on
// the X server (or the Wayland compositor of a Wayland session); null when
// there is none.
WindowSessionPtr openSdlWindow(std::uint32_t flags, std::string title);

// Takes window events into keys and, about every 10 ms, shows what changed
// on the page, until the first key is queued. Alt+Enter toggles full screen;
// an end signal is a close request.
void serveWindow(WindowSession& session, SharedPage& shared, KeyQueue& keys);

} // namespace digitloom
