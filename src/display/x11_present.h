// Showing the page in an X window of any size and depth.
//
// Where the window takes the conversion's 32-bit pixels as they are, the
// page goes straight into the window from an image of the window's size
// shared with the server: at the page's size, at a whole factor, or scaled
// smoothly by the program (raster/scaled.h), which between palette changes
// draws and sends only the shown pixels of what changed. Otherwise (16-bit
// and 30-bit windows) the page goes at its own size into a pixmap on the
// server, and the server scales it into the window (the RENDER extension's
// transforms and filters, raster/layout.h's plan) and turns it into the
// window's own pixel format.
//
// Every call on the thread that owns the connection.
#pragma once

#include "display/refresh.h"
#include "raster/convert.h"
#include "raster/layout.h"

#include <memory>
#include <vector>

struct _XDisplay; // Xlib's Display

namespace digitloom {

struct X11Presenter;

struct X11PresenterCloser {
    void operator()(X11Presenter* presenter) const;
};
using X11PresenterPtr = std::unique_ptr<X11Presenter, X11PresenterCloser>;

// For the window with this id on the connection, or null when the server can
// show the page there neither way.
X11PresenterPtr createX11Presenter(_XDisplay* connection, unsigned long window,
                                   bool wholeFactorsOnly);

// Makes the presenter ready for a pass with the window at width x height.
// False while the server still reads what was sent last. Sets fresh, and
// area, when the conversion must lay the page out anew on area. The area
// takes points.
bool preparePresenter(X11Presenter& presenter, int width, int height, DestinationArea& area,
                      bool& fresh);

// Shows in the window what the pass asks to show.
void presentPass(X11Presenter& presenter, const RefreshState& pass);

// The window lost its contents: the next rectangles sent paint the black
// border again too.
void presenterExposed(X11Presenter& presenter);

} // namespace digitloom
