// Showing the page in an X window of any size and depth.
//
// Where the window takes the conversion's 32-bit pixels as they are and shows
// the page at its own size, the page's pixels go straight into the window
// from an image shared with the server. Otherwise they go at the page's size
// into a pixmap on the server, and the server scales them into the window
// (the RENDER extension's transforms and filters, display/layout.h's plan)
// and turns them into the window's own pixel format, whatever its depth. On a
// desktop that work is the graphics processor's, and the program converts
// 800 x 600 pixels whatever the window's size.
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
