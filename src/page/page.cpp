#include "page/page.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <utility>

namespace digitloom {
namespace {

constexpr int kMaxX = kPageWidth - 1;
constexpr int kMaxY = kPageHeight - 1;

// Cohen-Sutherland outcode bits.
constexpr int kLeft = 1, kRight = 2, kAbove = 4, kBelow = 8;

int outcode(int x, int y) {
    int code = 0;
    if (x < 0)
        code |= kLeft;
    else if (x > kMaxX)
        code |= kRight;
    if (y < 0)
        code |= kAbove;
    else if (y > kMaxY)
        code |= kBelow;
    return code;
}

// Where the segment from (b1, a1) to (b2, a2) meets the edge b = edge: the
// a coordinate's offset from a1 is (a2 - a1) * (edge - b1) / (b2 - b1),
// multiplied first and then divided with truncation toward zero. Taken in 64
// bits so that far-off ends cannot overflow; the result lies between a1 and
// a2, so it fits again.
int edgeCrossing(int a1, int a2, int b1, int b2, int edge) {
    using Wide = std::int64_t;
    return a1 + static_cast<int>((Wide(a2) - a1) * (Wide(edge) - b1) / (Wide(b2) - b1));
}

// Clips the segment to the page in place. The ends are swapped whenever the
// first one is inside, so the line that is drawn afterwards may run in the
// opposite direction to the one asked for; Bresenham's pixel choice depends on
// that direction, so the swap is part of the picture.
bool clipToPage(int& x1, int& y1, int& x2, int& y2) {
    for (;;) {
        int code1 = outcode(x1, y1);
        int code2 = outcode(x2, y2);
        if ((code1 | code2) == 0)
            return true;
        if ((code1 & code2) != 0)
            return false;
        if (code1 == 0) {
            std::swap(x1, x2);
            std::swap(y1, y2);
            std::swap(code1, code2);
        }
        if (code1 & kLeft) {
            y1 = edgeCrossing(y1, y2, x1, x2, 0);
            x1 = 0;
        } else if (code1 & kRight) {
            y1 = edgeCrossing(y1, y2, x1, x2, kMaxX);
            x1 = kMaxX;
        } else if (code1 & kAbove) {
            x1 = edgeCrossing(x1, x2, y1, y2, 0);
            y1 = 0;
        } else {
            x1 = edgeCrossing(x1, x2, y1, y2, kMaxY);
            y1 = kMaxY;
        }
    }
}

// Bresenham from the first end; x is the major axis on ties.
template <class Plot> void drawClipped(int x1, int y1, int x2, int y2, Plot plot) {
    const int dx = std::abs(x2 - x1), dy = std::abs(y2 - y1);
    const int stepX = x2 < x1 ? -1 : 1, stepY = y2 < y1 ? -1 : 1;
    const bool xMajor = dx >= dy;
    const int major = xMajor ? dx : dy, minor = xMajor ? dy : dx;
    int error = 2 * minor - major;
    int x = x1, y = y1;
    for (int i = 0; i <= major; ++i) {
        plot(x, y);
        if (error >= 0) {
            if (xMajor)
                y += stepY;
            else
                x += stepX;
            error -= 2 * major;
        }
        if (xMajor)
            x += stepX;
        else
            y += stepY;
        error += 2 * minor;
    }
}

} // namespace

Page::Page() : palette(defaultPalette()) {
    pixels.fill(0);
    changes.blocks.fill(kWholeRow);
    changes.palette = true;
    changes.plotsLost = true;
}

void clearScreen(Page& page) {
    page.pixels.fill(0);
    page.changes.blocks.fill(kWholeRow);
    page.changes.plotsLost = true;
}

void copyPicture(Page& page, const Page& from) {
    page.pixels = from.pixels;
    page.palette = from.palette;
    page.changes.blocks.fill(kWholeRow);
    page.changes.palette = true;
    page.changes.plotsLost = true;
}

void setPaletteEntry(Page& page, int index, ColourWord word) {
    page.palette[static_cast<std::size_t>(index & 255)] = word;
    page.changes.palette = true;
}

void drawLine(Page& page, int x1, int y1, int x2, int y2, int index) {
    const auto ink = static_cast<std::uint8_t>(index & 255);
    auto plot = [&page, ink](int x, int y) {
        const int at = y * kPageWidth + x;
        page.pixels[static_cast<std::size_t>(at)] = ink;
        PageChanges& changes = page.changes;
        changes.blocks[static_cast<std::size_t>(y)] |= std::uint64_t{1} << (x >> kBlockShift);
        if (changes.plotCount < kPlotsKept)
            changes.plots[changes.plotCount++] = std::uint32_t(at) | std::uint32_t{ink}
                                                                         << kPlotIndexShift;
        else
            changes.plotsLost = true;
    };
    auto onPage = [](int x, int y) {
        return static_cast<unsigned>(x) <= unsigned(kMaxX) &&
               static_cast<unsigned>(y) <= unsigned(kMaxY);
    };

    // Nearly every segment the painter draws is at most two steps long and
    // lies on the page. Bresenham then plots the two ends and, between them,
    // the pixel half way along each axis rounded away from the first end (on
    // a line two steps long the minor axis moves at the first step if it
    // moves at all). On shorter lines that pixel is one of the ends. Written
    // out, the common case has no loop and no branch to mispredict.
    if (onPage(x1, y1) && onPage(x2, y2)) { // on the page, the differences cannot overflow
        const int dx = std::abs(x2 - x1), dy = std::abs(y2 - y1);
        if (dx <= 2 && dy <= 2) {
            const int stepX = x2 < x1 ? -1 : 1, stepY = y2 < y1 ? -1 : 1;
            plot(x1, y1);
            plot(x1 + stepX * ((dx + 1) >> 1), y1 + stepY * ((dy + 1) >> 1));
            plot(x2, y2);
            return;
        }
    }

    if (!clipToPage(x1, y1, x2, y2))
        return;
    drawClipped(x1, y1, x2, y2, plot);
}

Rgb colourWordToRgb(ColourWord word) {
    auto level = [](ColourWord c) { return static_cast<std::uint8_t>((c & 63) * 255 / 63); };
    return {level(word), level(word >> 8), level(word >> 16)};
}

const std::array<ColourWord, 256>& defaultPalette() {
    // The classic 256-colour start-up palette of paletted PC graphics: sixteen
    // text colours, a grey ramp, nine rings of 24 hues (three lightnesses at
    // three brightnesses), and eight blacks.
    static const std::array<ColourWord, 256> palette = [] {
        std::array<ColourWord, 256> p{};
        auto word = [](int r, int g, int b) { return ColourWord(r | g << 8 | b << 16); };
        static constexpr std::uint8_t text[16][3] = {
            {0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},  {42, 0, 0},   {42, 0, 42},
            {42, 21, 0},  {42, 42, 42}, {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
            {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
        static constexpr std::uint8_t greys[16] = {0,  5,  8,  11, 14, 17, 20, 24,
                                                   28, 32, 36, 40, 45, 50, 56, 63};
        // Each ring walks blue -> magenta -> red -> yellow -> green -> cyan in
        // 24 steps between its low level l[0] and its high level l[4].
        static constexpr std::uint8_t rings[9][5] = {
            {0, 16, 31, 47, 63}, {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63},
            {0, 7, 14, 21, 28},  {14, 17, 21, 24, 28}, {20, 22, 24, 26, 28},
            {0, 4, 8, 12, 16},   {8, 10, 12, 14, 16},  {11, 12, 13, 15, 16}};
        int n = 0;
        for (const auto& t : text)
            p[n++] = word(t[0], t[1], t[2]);
        for (int g : greys)
            p[n++] = word(g, g, g);
        for (const auto& l : rings) {
            const int lo = l[0], hi = l[4];
            for (int s = 0; s < 4; ++s) // red rises
                p[n++] = word(l[s], lo, hi);
            for (int s = 4; s > 0; --s) // blue falls
                p[n++] = word(hi, lo, l[s]);
            for (int s = 0; s < 4; ++s) // green rises
                p[n++] = word(hi, l[s], lo);
            for (int s = 4; s > 0; --s) // red falls
                p[n++] = word(l[s], hi, lo);
            for (int s = 0; s < 4; ++s) // blue rises
                p[n++] = word(lo, hi, l[s]);
            for (int s = 4; s > 0; --s) // green falls
                p[n++] = word(lo, l[s], hi);
        }
        return p; // entries 248-255 stay black
    }();
    return palette;
}

void takeChanges(Page& page, PageChanges& into) {
    for (std::size_t y = 0; y < page.changes.blocks.size(); ++y)
        into.blocks[y] |= std::exchange(page.changes.blocks[y], 0);
    into.palette |= std::exchange(page.changes.palette, false);
    const std::uint32_t count = std::exchange(page.changes.plotCount, 0);
    into.plotsLost |= std::exchange(page.changes.plotsLost, false);
    if (into.plotCount + count > kPlotsKept) {
        into.plotsLost = true;
        return;
    }
    std::copy_n(page.changes.plots.begin(), count, into.plots.begin() + into.plotCount);
    into.plotCount += count;
}

void clearChanges(PageChanges& changes) {
    changes.blocks.fill(0);
    changes.palette = false;
    changes.plotsLost = false;
    changes.plotCount = 0;
}

} // namespace digitloom
