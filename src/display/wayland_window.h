// The window on a Wayland compositor, spoken to directly (libwayland-client
// and xdg-shell): a toplevel with no decorations, showing the page in
// shared-memory buffers (display/shm_buffers.h) that the refresh passes fill
// at the window's size in the output's pixels (at the desktop's fractional
// scale, such as 1.25, where the compositor offers fractional scales and a
// viewport; else at the output's whole scale), and taking keys from the
// seat's keyboard. Every call on the display's thread.
//
// A pass runs only when the compositor has shown the last one (its frame
// callback came) and holds a buffer free, so that nothing is drawn into
// memory it still reads; changes wait on the page meanwhile. Only what a
// pass changed is marked damaged.
#pragma once

#include "display/keys.h"
#include "display/shared_page.h"

#include <cstdint>
#include <memory>
#include <string>

namespace digitloom {

struct WaylandWindow; // the connection, the surface, its buffers and the refresh state

struct WaylandWindowCloser {
    void operator()(WaylandWindow* window) const;
};
using WaylandWindowPtr = std::unique_ptr<WaylandWindow, WaylandWindowCloser>;

// Whether the window goes on Wayland: a compositor's socket is there
// (WAYLAND_DISPLAY, else wayland-0, in XDG_RUNTIME_DIR), and SDL_VIDEODRIVER,
// the variable SDL's programs take their windowing system from, is unset or
// names wayland. SDL_VIDEODRIVER=x11 keeps the window on X (XWayland).
bool waylandWanted();

// Opens the window (display/window.h's flags: no frame or resizable, whole
// factors only, raised priority), titled `title`, its keys going to keys.
// It is always drawn at the scale the compositor gives it (above), so the
// desktop-scale flag, which is X's, changes nothing here.
// Null when there is no compositor to connect to or it lacks what the window
// needs.
WaylandWindowPtr openWaylandWindow(std::uint32_t flags, const std::string& title, KeyQueue& keys);

// Takes the compositor's events and, about every 10 ms when the compositor
// is ready for it, shows what changed on the page, until the first key is
// queued. Alt+Enter toggles full screen; the compositor's close request, an
// end signal and the compositor's loss are close requests.
void serveWaylandWindow(WaylandWindow& window, SharedPage& shared, KeyQueue& keys);

} // namespace digitloom
