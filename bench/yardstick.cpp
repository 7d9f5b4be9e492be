// The yardstick for what showing the page costs the machine: the same
// pattern on the same driver and pacer, shown the straightforward way, as a
// first version would. SDL's window surface (with the framebuffer
// acceleration hint off, so a plain shared-memory image behind it), a pass
// every 10 ms that converts the page rows that changed through SDL_MapRGB's
// colours and updates one rectangle per run of them. bench/machine-cost
// measures the real program against it.
#include "display/shared_page.h"
#include "driver/driver.h"

#include <SDL.h>

#include <array>
#include <functional>
#include <thread>
#include <vector>

int main() {
    using namespace digitloom;
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0)
        return 1;
    SDL_Window* window =
        SDL_CreateWindow("digitloom-yardstick", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                         kPageWidth, kPageHeight, SDL_WINDOW_BORDERLESS);
    SDL_Surface* surface = window != nullptr ? SDL_GetWindowSurface(window) : nullptr;
    if (surface == nullptr || surface->format->BytesPerPixel != 4)
        return 1;

    SharedPage shared;
    KeyQueue keys;
    std::jthread program(runDriver, std::ref(shared), std::ref(keys));
    PageChanges changes{};
    std::array<Uint32, 256> lut{};
    std::vector<SDL_Rect> rects;
    bool first = true;
    for (;;) {
        SDL_Delay(10);
        SDL_Event event;
        bool end = false;
        while (SDL_PollEvent(&event))
            end |= event.type == SDL_QUIT || event.type == SDL_KEYDOWN;
        if (end)
            break;
        rects.clear();
        {
            const PageLock lock = lockForPass(shared);
            takeChanges(lock.page, changes);
            const bool all = changes.palette || first;
            if (all)
                for (std::size_t i = 0; i < lut.size(); ++i) {
                    const Rgb c = colourWordToRgb(lock.page.palette[i]);
                    lut[i] = SDL_MapRGB(surface->format, c.r, c.g, c.b);
                }
            for (int y = 0; y < kPageHeight; ++y) {
                if (!all && changes.blocks[std::size_t(y)] == 0)
                    continue;
                const std::uint8_t* src = &lock.page.pixels[std::size_t(y) * kPageWidth];
                auto* dst = reinterpret_cast<Uint32*>(static_cast<std::uint8_t*>(surface->pixels) +
                                                      std::ptrdiff_t(y) * surface->pitch);
                for (int x = 0; x < kPageWidth; ++x)
                    dst[x] = lut[src[x]];
                if (!rects.empty() && rects.back().y + rects.back().h == y)
                    ++rects.back().h;
                else
                    rects.push_back(SDL_Rect{0, y, kPageWidth, 1});
            }
        }
        clearChanges(changes);
        first = false;
        if (!rects.empty())
            SDL_UpdateWindowSurfaceRects(window, rects.data(), int(rects.size()));
    }
    pushKey(keys, closeKey());
    program.join();
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
