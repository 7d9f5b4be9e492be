// The window's picture in memory shared with the X server, sent without
// waiting for the server to read it.
//
// SDL's window surface does the same but waits for a reply from the server
// after every update, which here woke the refresh thread a second time on
// every pass. This image instead notes the request that sent it and is
// written again only once the server has answered past that request, which it
// does on its own once the image is read. Main thread only, like all window
// calls.
#pragma once

#include "display/convert.h"
#include "display/layout.h"

#include <cstdint>
#include <memory>
#include <vector>

struct SDL_Window;

namespace digitloom {

struct X11Image; // connection, shared segment, image and drawing context

struct X11ImageCloser {
    void operator()(X11Image* image) const;
};
using X11ImagePtr = std::unique_ptr<X11Image, X11ImageCloser>;

// An image of width x height pixels for the window, or null when the
// window is not on X, the server cannot share memory with this process, or
// its pixels are not 32 bits with 8 bits each of red, green and blue.
X11ImagePtr createX11Image(SDL_Window* window, int width, int height);

// The image's pixels and how they pack a colour.
DestinationArea imageArea(const X11Image& image);

// Whether the server has read everything sent so far, so that the pixels
// may be written. Never waits, except when the server has not answered for
// several passes: then it waits for the answer rather than stall for ever.
bool imageWritable(X11Image& image);

// Sends these parts of the image to the window.
void sendImage(X11Image& image, const std::vector<Rect>& rects);

} // namespace digitloom
