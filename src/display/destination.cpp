#include "display/destination.h"

#include <SDL.h>

namespace digitloom {

bool prepareDestination(Destination& d, SDL_Window* window, DestinationArea& area, bool& fresh) {
    fresh = false;
    if (d.imageWanted) {
        int width = 0, height = 0;
        SDL_GetWindowSize(window, &width, &height);
        if (width <= 0 || height <= 0)
            return false; // nothing to show into for now
        if (!d.image || width != imageArea(*d.image).width ||
            height != imageArea(*d.image).height) {
            d.image.reset();
            d.image = createX11Image(window, width, height);
            d.imageWanted = d.image != nullptr;
            if (d.image) {
                area = imageArea(*d.image);
                fresh = true;
            }
        }
        if (d.image)
            return imageWritable(*d.image);
    }
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    if (surface == nullptr || surface->format->BytesPerPixel != 4)
        return false;
    fresh = surface != d.surface || surface->w != d.surfaceWidth || surface->h != d.surfaceHeight;
    if (fresh) {
        d.surface = surface;
        d.surfaceWidth = surface->w;
        d.surfaceHeight = surface->h;
        const SDL_PixelFormat& f = *surface->format;
        // As SDL_MapRGB packs a colour.
        area = DestinationArea{
            static_cast<std::uint32_t*>(surface->pixels), surface->pitch / 4, surface->w,
            surface->h,
            PixelFormat{{f.Rshift, f.Gshift, f.Bshift}, {f.Rloss, f.Gloss, f.Bloss}, f.Amask}};
    }
    return true;
}

void sendRects(Destination& d, SDL_Window* window, const std::vector<Rect>& rects) {
    if (d.image) {
        sendImage(*d.image, rects);
        return;
    }
    std::vector<SDL_Rect> sdlRects;
    for (const Rect& r : rects)
        sdlRects.push_back(SDL_Rect{r.x, r.y, r.width, r.height});
    SDL_UpdateWindowSurfaceRects(window, sdlRects.data(), static_cast<int>(sdlRects.size()));
}

} // namespace digitloom
