/*
 * Picks one of two routes to the window and keeps to it. prepareDestination tries an X11 presenter
 * first and falls back to SDL's window surface, with a staging surface between when the window's
 * pixel format does not suit; sendPass then follows whichever route the Destination holds. A pass
 * therefore needs a successful prepareDestination before sendPass, and on the surface route area
 * is filled in only when fresh is set, so the caller keeps it between passes.
 */
#include "display/destination.h"

#include "display/pass_route.h"

#include <SDL.h>
#include <SDL_syswm.h>

namespace digitloom {

void SdlSurfaceCloser::operator()(SDL_Surface* surface) const {
    SDL_FreeSurface(surface);
}

namespace {

X11PresenterPtr presenterFor(SDL_Window* window, bool wholeFactorsOnly) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return nullptr;
    return createX11Presenter(info.info.x11.display, info.info.x11.window, wholeFactorsOnly);
}

bool eightBitComponents(const SDL_PixelFormat& f) {
    // A loss of 0 means a full 8 bits, and a shift divisible by 8 puts them on a byte boundary.
    // RGB565 fails at once, with 2 bytes per pixel.
    return f.BytesPerPixel == 4 && f.Rloss == 0 && f.Gloss == 0 && f.Bloss == 0 &&
           f.Rshift % 8 == 0 && f.Gshift % 8 == 0 && f.Bshift % 8 == 0;
}

} // namespace

bool prepareDestination(Destination& d, SDL_Window* window, DestinationArea& area, bool& fresh) {
    fresh = false;
    if (d.presenterWanted) {
        if (!d.presenter) {
            d.presenter = presenterFor(window, d.wholeFactorsOnly);
            // A failed attempt clears the wish, so later passes go straight to the window surface.
            d.presenterWanted = d.presenter != nullptr;
        }
        if (d.presenter) {
            int width = 0, height = 0;
            SDL_GetWindowSize(window, &width, &height);
            return preparePresenter(*d.presenter, width, height, area, fresh);
        }
    }
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    if (surface == nullptr)
        return false;
    // The size is compared too, since a new surface may be allocated at the old one's address.
    fresh = surface != d.surface || surface->w != d.surfaceWidth || surface->h != d.surfaceHeight;
    if (fresh) {
        d.surface = surface;
        d.surfaceWidth = surface->w;
        d.surfaceHeight = surface->h;
        d.staging.reset();
        SDL_Surface* target = surface;
        if (!eightBitComponents(*surface->format)) {
            d.staging.reset(SDL_CreateRGBSurfaceWithFormat(0, surface->w, surface->h, 32,
                                                           SDL_PIXELFORMAT_XRGB8888));
            if (!d.staging) {
                // Forgetting the surface makes the next call see a fresh one and try the staging
                // again.
                d.surface = nullptr;
                return false;
            }
            target = d.staging.get();
        }
        const SDL_PixelFormat& f = *target->format;
        // As SDL_MapRGB packs a colour.
        area = DestinationArea{
            static_cast<std::uint32_t*>(target->pixels), target->pitch / 4, target->w, target->h,
            PixelFormat{{f.Rshift, f.Gshift, f.Bshift}, {f.Rloss, f.Gloss, f.Bloss}, f.Amask}};
        const ScalePlan plan = planScale(surface->w, surface->h, true);
        routeArea(passRoute(WindowTraits{}, plan), plan, area);
    }
    return true;
}

void sendPass(Destination& d, SDL_Window* window, const RefreshState& pass) {
    if (d.presenter) {
        presentPass(*d.presenter, pass);
        return;
    }
    const std::vector<Rect>& rects = pass.rects;
    std::vector<SDL_Rect> sdlRects;
    for (const Rect& r : rects)
        sdlRects.push_back(SDL_Rect{r.x, r.y, r.width, r.height});
    if (d.staging) // SDL turns the staging pixels into the window's format
        for (SDL_Rect& r : sdlRects) {
            // The blit writes the clipped rectangle back into its destination argument, so it gets
            // a copy and r stays whole for the update below.
            SDL_Rect to = r;
            SDL_BlitSurface(d.staging.get(), &r, d.surface, &to);
        }
    SDL_UpdateWindowSurfaceRects(window, sdlRects.data(), static_cast<int>(sdlRects.size()));
}

void destinationExposed(Destination& d) {
    if (d.presenter)
        presenterExposed(*d.presenter);
}

} // namespace digitloom
