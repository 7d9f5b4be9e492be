// The page after whole frames from the native build, for the web page's
// tests to compare the browser's page with. For each frame count given, in
// ascending order, writes to standard output the page's 800 x 600 palette
// indices row by row, then its 256 palette colour words, 4 bytes each, least
// significant byte first.
//
//     page_reference 0 282 16001 > pages.bin
//
// With --scaled WIDTH HEIGHT FRAME, writes instead the picture the desktop
// window shows of the page after FRAME frames in a window of WIDTH x HEIGHT
// (raster/layout.h's plan, scaled smoothly by raster/scaled.h): the shown
// picture alone, row by row, bytes R, G, B, A (255).
#include "pattern/pattern.h"
#include "raster/convert.h"
#include "raster/layout.h"
#include "raster/scaled.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace digitloom;

namespace {

int writeScaled(int width, int height, long long frame) {
    PatternRun run;
    runTo(run, frame);
    ScalePlan plan = planScale(width, height, false);
    plan.width = plan.shown.width; // the shown picture alone, as the page's canvas
    plan.height = plan.shown.height;
    plan.shown.x = plan.shown.y = 0;
    std::vector<std::uint32_t> pixels(std::size_t(plan.width) * std::size_t(plan.height));
    constexpr PixelFormat kRgba{{0, 8, 16}, {0, 0, 0}, 0xFF000000u};
    const DestinationArea area{pixels.data(), plan.width, plan.width, plan.height,
                               kRgba,         false,      &plan};
    std::array<std::uint32_t, 256> lut{};
    lookUpPalette(run.page->palette, kRgba, lut);
    ScaleRows scratch;
    scaleWhole(run.page->pixels.data(), lut, scaledView(area, plan), scratch);
    finishConversion();
    const std::size_t bytes = pixels.size() * 4;
    return std::fwrite(pixels.data(), 1, bytes, stdout) == bytes && std::fflush(stdout) == 0 ? 0
                                                                                             : 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::strcmp(argv[1], "--scaled") == 0)
        return writeScaled(std::atoi(argv[2]), std::atoi(argv[3]), std::atoll(argv[4]));
    PatternRun run;
    for (int i = 1; i < argc; ++i) {
        char* end = nullptr;
        errno = 0;
        const long long frame = std::strtoll(argv[i], &end, 10);
        if (*argv[i] == '\0' || *end != '\0' || errno != 0 || frame < run.frames) {
            std::fprintf(stderr, "page_reference: '%s' is not a frame count from %lld on\n",
                         argv[i], static_cast<long long>(run.frames));
            return 2;
        }
        runTo(run, frame);
        unsigned char palette[256 * 4];
        for (std::size_t e = 0; e < 256; ++e)
            for (std::size_t b = 0; b < 4; ++b)
                palette[e * 4 + b] = static_cast<unsigned char>(run.page->palette[e] >> (8 * b));
        if (std::fwrite(run.page->pixels.data(), 1, run.page->pixels.size(), stdout) !=
                run.page->pixels.size() ||
            std::fwrite(palette, 1, sizeof palette, stdout) != sizeof palette) {
            std::perror("page_reference");
            return 1;
        }
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}
