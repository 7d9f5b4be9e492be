// Pixels in this process's memory that the X server copies into a window or
// a pixmap: shared with the server where it can see this process's memory,
// else sent inside the request.
//
// A shared image is sent without waiting for the server to read it. It notes
// the request that sent it and is written again only once the server has
// answered past that request, which it does on its own once the image is
// read. (SDL's window surface waits for a reply after every update instead,
// which woke the refresh thread a second time on every pass.)
//
// Included only by the display's X code: it needs Xlib's types, and Xlib's
// headers define macros (None, Bool, Status) that collide with other code.
#pragma once

#include "raster/convert.h"
#include "raster/layout.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

#include <memory>
#include <vector>

namespace digitloom {

struct X11Image {
    Display* connection = nullptr;
    GC context = nullptr;
    XShmSegmentInfo segment{};
    bool attached = false; // shared with the server
    XImage* image = nullptr;
    std::unique_ptr<char[]> ownPixels; // when not shared
    PixelFormat format{};
    std::vector<XRectangle> clip; // the last send's rectangles, kept to spare an allocation a pass
    unsigned long lastSent = 0;   // serial of the request that last sent pixels
    int passesUnanswered = 0;

    X11Image() = default;
    X11Image(const X11Image&) = delete;
    X11Image& operator=(const X11Image&) = delete;
    ~X11Image();
};
using X11ImagePtr = std::unique_ptr<X11Image>;

// Whether a colour mask is 8 bits at a byte boundary of a 32-bit word, the
// only layout the conversion writes; shift is where it starts.
bool byteShift(unsigned long mask, int& shift);

// An image of width x height pixels of `depth` bits for drawables like
// `target` (the same screen and depth), laid out as the visual's masks say
// (null visual: 8-bit red, green and blue at bits 16, 8 and 0). Null unless
// its pixels are 32-bit words in this machine's byte order with 8-bit
// components at byte boundaries: the only layout the conversion writes.
X11ImagePtr createX11Image(Display* connection, Drawable target, Visual* visual, int depth,
                           int width, int height);

// The image's pixels and how they pack a colour.
DestinationArea imageArea(const X11Image& image);

// Whether the server has read everything sent so far, so that the pixels
// may be written. Never waits, except when the server has not answered for
// several passes: then it waits for the answer rather than stall for ever.
bool imageWritable(X11Image& image);

// Copies these parts of the image to the same places of target. More than
// one rectangle must come in the order that changedRects gives them
// (raster/layout.h).
void sendImage(X11Image& image, Drawable target, const std::vector<Rect>& rects);

} // namespace digitloom
