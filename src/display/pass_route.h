// The one place a refresh pass's way to the window is chosen, once per window
// size, from what the window and its server allow. docs/design.md follows a
// pass along each route.
#pragma once

#include "raster/convert.h"
#include "raster/layout.h"

namespace digitloom {

enum class PassRoute {
    // Into an image of the window's size that the X server shares
    // (display/x11_image.h), or a Win32 window's DIB section, the page
    // enlarged by a whole factor (1 at its own size); between palette
    // changes the plotted pixels go as points, squares of the factor's size:
    // the X server draws them and the image is left as it was; a Win32
    // window paints them into its DIB section and sends the changed
    // rectangles from there.
    kWholeFactor,
    // Into that image (or a Win32 window's DIB section), the page scaled
    // smoothly by the program (raster/scaled.h); between palette changes
    // only the shown pixels of the page pixels that changed are drawn and
    // sent.
    kBetweenFactors,
    // The page at its own size (points between palette changes) into a
    // pixmap on the server, which scales it into the window with its RENDER
    // extension: for windows whose pixels are not the conversion's 32-bit
    // words, and servers that cannot share memory with the program.
    kServerScales,
    // SDL's window surface, where there is no X server: the changed blocks
    // converted at a whole factor.
    kWindowSurface,
};

// What the route depends on.
struct WindowTraits {
    bool onX = false;             // an X window; else SDL's window surface or a Win32 window
    bool render = false;          // the server has RENDER for the window's visual
    bool pixelsAsTheyAre = false; // the window's pixels are the conversion's 32-bit words
    bool image = false;           // an image of the window's size was made for it
    bool sharedImage = false;     // and the server shares its memory
    bool win32 = false;           // a Win32 window: the program scales into its DIB section
};

// The route for a window showing the page as `plan` says. Without RENDER
// the route is an image of the window's size even unshared: nothing else
// can show the page there.
PassRoute passRoute(const WindowTraits& window, const ScalePlan& plan);

// Whether the route draws into an image of the window's size, the server
// scaling nothing.
inline bool drawsWholeWindow(PassRoute route) {
    return route == PassRoute::kWholeFactor || route == PassRoute::kBetweenFactors;
}

// Tells the refresh pass (display/refresh.h) the route's way of drawing on
// area: whether it takes points, and the plan it scales smoothly to.
void routeArea(PassRoute route, const ScalePlan& plan, DestinationArea& area);

} // namespace digitloom
