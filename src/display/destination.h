// Where the refresh passes draw, and how what they drew reaches an SDL
// window: through the X server's own means where the window is on X
// (display/x11_present.h), else SDL's window surface.
#pragma once

#include "display/refresh.h"
#include "display/x11_present.h"
#include "raster/convert.h"
#include "raster/layout.h"

#include <memory>
#include <vector>

struct SDL_Surface;
struct SDL_Window;

namespace digitloom {

struct SdlSurfaceCloser {
    void operator()(SDL_Surface* surface) const;
};

struct Destination {
    bool wholeFactorsOnly = false;
    bool presenterWanted = true; // until the window turns out not to allow one
    X11PresenterPtr presenter;
    SDL_Surface* surface = nullptr; // the window surface last laid out
    int surfaceWidth = 0, surfaceHeight = 0;
    // Where the passes draw when the window surface's pixels are not the
    // 32-bit words the conversion writes; SDL converts from it.
    std::unique_ptr<SDL_Surface, SdlSurfaceCloser> staging;
};

// Makes the destination ready for a pass. False when there is none for now,
// or while the server still reads what was sent. Sets fresh, and area, when
// the destination is new and must be laid out.
bool prepareDestination(Destination& destination, SDL_Window* window, DestinationArea& area,
                        bool& fresh);

// Shows in the window what the pass asks to show.
void sendPass(Destination& destination, SDL_Window* window, const RefreshState& pass);

// The window lost its contents.
void destinationExposed(Destination& destination);

} // namespace digitloom
