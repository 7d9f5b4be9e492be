// Where the refresh passes draw, and how what they drew reaches the window: an
// image in memory shared with the X server where the server allows it
// (display/x11_image.h), else SDL's window surface.
#pragma once

#include "display/convert.h"
#include "display/layout.h"
#include "display/x11_image.h"

#include <vector>

struct SDL_Surface;
struct SDL_Window;

namespace digitloom {

struct Destination {
    bool imageWanted = true; // until the window turns out not to allow one
    X11ImagePtr image;
    SDL_Surface* surface = nullptr; // the window surface last laid out
    int surfaceWidth = 0, surfaceHeight = 0;
};

// Makes the destination ready for a pass: the shared image, made anew when the
// window's size changes, or SDL's window surface. False when there is none for
// now, or while the server still reads the image. Sets fresh, and area, when
// the destination is new and must be laid out.
bool prepareDestination(Destination& destination, SDL_Window* window, DestinationArea& area,
                        bool& fresh);

// Sends these rectangles of the destination to the window.
void sendRects(Destination& destination, SDL_Window* window, const std::vector<Rect>& rects);

} // namespace digitloom
