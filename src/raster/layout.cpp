/*
 * Integer geometry that fits the page to a destination and turns page changes into destination
 * rectangles. placePage is the base for whole scales, and windowScale and planScale call it with a
 * null pixel pointer just for its numbers. The plan from planScale is what shownRect needs to map
 * a page rectangle, while changedRects works from a PageView instead. No pixel is read or written
 * and no state is kept between calls.
 */
#include "raster/layout.h"

#include <algorithm>
#include <bit>

namespace digitloom {

PageView placePage(std::uint32_t* pixels, int pitchPixels, int width, int height) {
    // The division rounds down, so a destination narrower or lower than the page gives 0, which is
    // raised to 1. The offsets then go negative: a width of 640 puts the 800-pixel page at (640 -
    // 800) / 2 = -80.
    const int scale = std::max(1, std::min(width / kPageWidth, height / kPageHeight));
    return PageView{pixels,
                    pitchPixels,
                    width,
                    height,
                    scale,
                    (width - kPageWidth * scale) / 2,
                    (height - kPageHeight * scale) / 2};
}

int windowScale(int desktopScale, int screenWidth, int screenHeight) {
    return std::max(1,
                    std::min(desktopScale, placePage(nullptr, 0, screenWidth, screenHeight).scale));
}

Rect windowAround(int scale, const Rect& around, const Rect& screen) {
    const int width = kPageWidth * scale, height = kPageHeight * scale;
    // Where it would lie centred; then into the screen, its top-left corner
    // first where it is larger than the screen.
    auto inside = [](int at, int size, int from, int span) {
        // The order matters: max comes last, so a window larger than the screen keeps its top-left
        // corner on it. With size 800 and a span of 640 from 0, min gives at most -160 and max
        // brings it back to 0.
        return std::max(from, std::min(at, from + span - size));
    };
    return Rect{inside(around.x + (around.width - width) / 2, width, screen.x, screen.width),
                inside(around.y + (around.height - height) / 2, height, screen.y, screen.height),
                width, height};
}

ScalePlan planScale(int width, int height, bool wholeFactorsOnly) {
    const bool wholeFits = width >= kPageWidth && height >= kPageHeight;
    // An empty window also goes this way, where placePage still gives scale 1. With whole factors
    // only, a window too small for the page falls through to the smooth fit below.
    if ((wholeFactorsOnly && wholeFits) || width <= 0 || height <= 0) {
        const PageView v = placePage(nullptr, 0, width, height);
        return ScalePlan{width,
                         height,
                         {v.offsetX, v.offsetY, kPageWidth * v.scale, kPageHeight * v.scale},
                         v.scale,
                         false};
    }
    // The side that limits the 4:3 picture is shown whole; the other side is
    // rounded to the nearest pixel.
    int shownWidth = width, shownHeight = height;
    // Compares width / height with the page's ratio by cross-multiplying, in 64 bits so that the
    // products can't overflow. A 1000 x 1000 window is limited by its width, and its height
    // becomes (1000 * 600 * 2 + 800) / 1600 = 750.
    if (std::int64_t{width} * kPageHeight <= std::int64_t{height} * kPageWidth)
        shownHeight = int((std::int64_t{width} * kPageHeight * 2 + kPageWidth) / (2 * kPageWidth));
    else
        shownWidth = int((std::int64_t{height} * kPageWidth * 2 + kPageHeight) / (2 * kPageHeight));
    shownWidth = std::max(shownWidth, 1);
    shownHeight = std::max(shownHeight, 1);
    // Both quotients round up, so the enlarged page is never smaller than the shown size: 1000 x
    // 750 gives factor 2, a 1600 x 1200 enlargement that is then scaled down.
    const int factor = std::max({1, (shownWidth + kPageWidth - 1) / kPageWidth,
                                 (shownHeight + kPageHeight - 1) / kPageHeight});
    const bool smooth = shownWidth != kPageWidth * factor || shownHeight != kPageHeight * factor;
    return ScalePlan{
        width,
        height,
        {(width - shownWidth) / 2, (height - shownHeight) / 2, shownWidth, shownHeight},
        factor,
        smooth};
}

Rect shownRect(const ScalePlan& p, const Rect& r) {
    const Rect& s = p.shown;
    // Page column x covers window columns [x * w / 800, (x + 1) * w / 800)
    // of the shown picture; smooth scaling reaches one pixel further out.
    const int margin = p.smooth ? 1 : 0;
    // Start rounds down and end rounds up, so window pixels covered only in part are included. At
    // a shown width of 1000, page column 3 runs from 3 to 5, and from 2 to 6 with the smooth
    // margin.
    auto start = [&](int v, int shownSize, int pageSize) {
        return int(std::int64_t{v} * shownSize / pageSize) - margin;
    };
    auto end = [&](int v, int shownSize, int pageSize) {
        return int((std::int64_t{v} * shownSize + pageSize - 1) / pageSize) + margin;
    };
    const int left = std::max({s.x + start(r.x, s.width, kPageWidth), s.x, 0});
    const int top = std::max({s.y + start(r.y, s.height, kPageHeight), s.y, 0});
    const int right =
        std::min({s.x + end(r.x + r.width, s.width, kPageWidth), s.x + s.width, p.width});
    const int bottom =
        std::min({s.y + end(r.y + r.height, s.height, kPageHeight), s.y + s.height, p.height});
    if (left >= right || top >= bottom)
        return Rect{0, 0, 0, 0};
    return Rect{left, top, right - left, bottom - top};
}

void changedRects(const std::array<std::uint64_t, kPageHeight>& blocks, const PageView& v,
                  std::vector<Rect>& rects) {
    rects.clear();
    for (int band = 0; band < kPageHeight; band += kBandRows) {
        std::uint64_t columns = 0;
        // The rows of a band are or-ed together, so a block changed in one row is sent for the
        // whole height of the band.
        for (int y = band; y < band + kBandRows && y < kPageHeight; ++y)
            columns |= blocks[static_cast<std::size_t>(y)];
        if (columns == 0)
            continue;
        const int top = std::max(v.offsetY + band * v.scale, 0);
        const int bottom =
            std::min(v.offsetY + std::min(band + kBandRows, kPageHeight) * v.scale, v.height);
        if (top >= bottom)
            continue;
        while (columns != 0) {
            // Takes the lowest run of set bits: for binary 1110, first is 1 and count is 3, which
            // covers page columns 16 to 63. Clearing the run is what ends the loop.
            const int first = std::countr_zero(columns);
            const int count = std::countr_one(columns >> first);
            columns &= ~(((std::uint64_t{1} << count) - 1) << first);
            const int left = std::max(v.offsetX + (first << kBlockShift) * v.scale, 0);
            const int right =
                std::min(v.offsetX + ((first + count) << kBlockShift) * v.scale, v.width);
            if (left < right)
                rects.push_back(Rect{left, top, right - left, bottom - top});
        }
    }
}

} // namespace digitloom
