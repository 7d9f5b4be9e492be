#include "page/page.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <set>
#include <utility>
#include <vector>

namespace digitloom {
namespace {

using Pixel = std::pair<int, int>;

std::set<Pixel> setPixels(const Page& fb) {
    std::set<Pixel> out;
    for (int y = 0; y < kPageHeight; ++y)
        for (int x = 0; x < kPageWidth; ++x)
            if (fb.pixels[static_cast<std::size_t>(y * kPageWidth + x)] != 0)
                out.insert({x, y});
    return out;
}

struct LineCase {
    const char* name;
    int x1, y1, x2, y2;
    std::set<Pixel> expected;
};

// Expected pixels follow the drawing rules by hand: clipping swaps the ends
// when the first one is inside, moves the outside end onto one edge at a time
// (left, right, above, below) with the offset truncated toward zero, and
// Bresenham then runs from the first end with x major on ties.
TEST(DrawLine, ClipsAndRastersExactly) {
    const std::vector<LineCase> cases = {
        {"single pixel", 10, 20, 10, 20, {{10, 20}}},
        {"x major", 0, 0, 2, 1, {{0, 0}, {1, 1}, {2, 1}}},
        {"tie is x major, minor steps first", 5, 5, 7, 7, {{5, 5}, {6, 6}, {7, 7}}},
        {"y major backwards", 5, 5, 4, 7, {{5, 5}, {4, 6}, {4, 7}}},
        {"runs from the first end", 2, 1, 0, 0, {{2, 1}, {1, 0}, {0, 0}}},
        {"left clip", -1, 5, 1, 6, {{0, 5}, {1, 6}}},
        {"clip offset truncates toward zero", -1, 6, 1, 5, {{0, 6}, {1, 5}}},
        {"swap when first end inside", 1, 6, -1, 5, {{0, 5}, {1, 6}}},
        {"inside to outside draws from the clipped end",
         797,
         10,
         800,
         11,
         {{799, 11}, {798, 10}, {797, 10}}},
        {"above clip", 3, -1, 6, 1, {{4, 0}, {5, 1}, {6, 1}}},
        {"right edge", 798, 10, 801, 11, {{798, 10}, {799, 11}}},
        {"bottom right corner", 799, 599, 801, 601, {{799, 599}}},
        {"both outside, common side", -5, -1, -1, 3, {}},
        {"both outside, through a corner", -1, 1, 2, -2, {{0, 0}}},
        {"both outside, missing the page", -2, 1, 1, -2, {}},
        {"outside below", 10, 600, 12, 602, {}},
    };
    for (const LineCase& c : cases) {
        auto fb = std::make_unique<Page>();
        drawLine(*fb, c.x1, c.y1, c.x2, c.y2, 7);
        EXPECT_EQ(setPixels(*fb), c.expected) << c.name;
    }
}

// Short lines on the page take a path of their own. Every one of them, in
// every direction and at the corners, must plot Bresenham's pixels: at step i
// along the major axis the minor axis has moved floor((2 i minor + major) /
// (2 major)), x being major on ties.
TEST(DrawLine, ShortLinesPlotBresenhamsPixels) {
    auto fb = std::make_unique<Page>();
    for (const auto& [x1, y1] : {Pixel{400, 300}, Pixel{0, 0}, Pixel{799, 599}, Pixel{2, 598}})
        for (int dx = -3; dx <= 3; ++dx)
            for (int dy = -3; dy <= 3; ++dy) {
                const int x2 = x1 + dx, y2 = y1 + dy;
                if (x2 < 0 || x2 >= kPageWidth || y2 < 0 || y2 >= kPageHeight)
                    continue; // clipping has its own table
                const int major = std::max(std::abs(dx), std::abs(dy));
                const int minor = std::min(std::abs(dx), std::abs(dy));
                const int signX = dx < 0 ? -1 : 1, signY = dy < 0 ? -1 : 1;
                std::set<Pixel> expected;
                for (int i = 0; i <= major; ++i) {
                    const int moved = major == 0 ? 0 : (2 * i * minor + major) / (2 * major);
                    expected.insert(std::abs(dx) >= std::abs(dy)
                                        ? Pixel{x1 + signX * i, y1 + signY * moved}
                                        : Pixel{x1 + signX * moved, y1 + signY * i});
                }
                clearScreen(*fb);
                drawLine(*fb, x1, y1, x2, y2, 5);
                ASSERT_EQ(setPixels(*fb), expected)
                    << "(" << x1 << "," << y1 << ") to (" << x2 << "," << y2 << ")";
            }
}

PageChanges noChanges() {
    PageChanges none{};
    none.blocks.fill(0);
    none.palette = false;
    return none;
}

// A viewer sees each change once: drawing marks the 16-pixel blocks it
// touches, a palette write marks the palette, taking the changes adds them to
// the viewer's record and leaves the page's empty.
TEST(PageChanges, RecordWhatEachCallChangedUntilTaken) {
    auto page = std::make_unique<Page>();
    PageChanges seen = noChanges();
    takeChanges(*page, seen);
    EXPECT_TRUE(seen.palette) << "a new page is all to show";
    EXPECT_EQ(seen.blocks[0], kWholeRow);
    EXPECT_EQ(seen.blocks[599], kWholeRow);

    seen = noChanges();
    // Crosses from the block of x = 0-15 into that of x = 16-31 on row 51.
    drawLine(*page, 15, 50, 16, 51, 256 + 9);
    EXPECT_EQ(page->pixels[50 * kPageWidth + 15], 9) << "index modulo 256";
    takeChanges(*page, seen);
    for (int y = 0; y < kPageHeight; ++y) {
        const std::uint64_t expected = y == 50 ? 0b01 : y == 51 ? 0b10 : 0;
        ASSERT_EQ(seen.blocks[static_cast<std::size_t>(y)], expected) << y;
    }
    EXPECT_FALSE(seen.palette);

    // Taken again with nothing new: the record holds what it held.
    drawLine(*page, 799, 50, 799, 50, 1);
    setPaletteEntry(*page, 300, 5);
    takeChanges(*page, seen);
    EXPECT_EQ(seen.blocks[50], 0b01 | std::uint64_t{1} << 49);
    EXPECT_TRUE(seen.palette);
    PageChanges again = noChanges();
    takeChanges(*page, again);
    EXPECT_EQ(again.blocks, noChanges().blocks);
    EXPECT_FALSE(again.palette);

    clearScreen(*page);
    takeChanges(*page, again);
    EXPECT_EQ(again.blocks[599], kWholeRow);
}

std::vector<std::uint32_t> plotsOf(const PageChanges& changes) {
    return {changes.plots.begin(), changes.plots.begin() + changes.plotCount};
}

std::uint32_t plotAt(int x, int y, int index) {
    return std::uint32_t(y * kPageWidth + x) | std::uint32_t(index) << kPlotIndexShift;
}

// Plots come in the order plotted, each with the index it set, including the
// pixels of one line that land on the same place as an earlier line's; a
// viewer that takes them twice gets the second lot after the first.
TEST(PageChanges, RecordEachPlotInOrderUntilTheyNoLongerFit) {
    auto page = std::make_unique<Page>();
    PageChanges seen{};
    takeChanges(*page, seen);
    EXPECT_TRUE(seen.plotsLost) << "a new page is all to show";
    seen = PageChanges{};

    drawLine(*page, 2, 1, 0, 0, 256 + 9); // short: from the first end
    drawLine(*page, 1, 6, -1, 5, 4);      // clipped: drawn from the clipped end
    drawLine(*page, 0, 0, 0, 0, 5);       // over the first line's last pixel, three times
    takeChanges(*page, seen);
    EXPECT_FALSE(seen.plotsLost);
    EXPECT_EQ(plotsOf(seen),
              (std::vector<std::uint32_t>{plotAt(2, 1, 9), plotAt(1, 0, 9), plotAt(0, 0, 9),
                                          plotAt(0, 5, 4), plotAt(1, 6, 4), plotAt(0, 0, 5),
                                          plotAt(0, 0, 5), plotAt(0, 0, 5)}));
    drawLine(*page, 799, 599, 799, 599, 255);
    takeChanges(*page, seen);
    EXPECT_EQ(seen.plotCount, 11u);
    EXPECT_EQ(seen.plots[8], plotAt(799, 599, 255));
    PageChanges again{};
    takeChanges(*page, again);
    EXPECT_EQ(again.plotCount, 0u) << "the page's record starts afresh";

    // A page cleared is more than plots can say.
    clearScreen(*page);
    takeChanges(*page, again);
    EXPECT_TRUE(again.plotsLost);

    // More plots than kept: the first ones stay, and the record says so. The
    // same when the viewer's record has no room left for the page's.
    again = PageChanges{};
    for (std::size_t i = 0; i < kPlotsKept / kPageWidth + 1; ++i)
        drawLine(*page, 0, int(i), kPageWidth - 1, int(i), 3);
    EXPECT_EQ(page->changes.plotCount, kPlotsKept);
    EXPECT_TRUE(page->changes.plotsLost);
    EXPECT_EQ(page->changes.plots[kPlotsKept - 1],
              plotAt(int(kPlotsKept % kPageWidth) - 1, int(kPlotsKept / kPageWidth), 3));
    takeChanges(*page, again);
    EXPECT_TRUE(again.plotsLost);
    again = PageChanges{};
    drawLine(*page, 0, 0, 9, 0, 1);
    takeChanges(*page, again); // 10 plots held
    for (int row = 0; row < 21; ++row)
        drawLine(*page, 0, row, kPageWidth - 1, row, 2);
    takeChanges(*page, again); // 16,800 more do not fit beside them
    EXPECT_TRUE(again.plotsLost);
    EXPECT_FALSE(page->changes.plotsLost);
}

TEST(DrawLine, FarOffCoordinatesDoNotOverflow) {
    auto fb = std::make_unique<Page>();
    drawLine(*fb, -2000000000, 300, 2000000000, 300, 1);
    EXPECT_EQ(setPixels(*fb).size(), 800u);
}

TEST(Palette, ColourWordsShowSixBitComponentsScaled) {
    EXPECT_EQ(colourWordToRgb(0), (Rgb{0, 0, 0}));
    EXPECT_EQ(colourWordToRgb(63 | 63 << 8 | 63 << 16), (Rgb{255, 255, 255}));
    // 31 -> floor(31 * 255 / 63) = 125; 1 -> 4; bits outside the components are ignored.
    EXPECT_EQ(colourWordToRgb(0xFFC0C0C0u | 1 | 31 << 8 | 2 << 16), (Rgb{4, 125, 8}));
    for (int c = 0; c < 64; ++c)
        EXPECT_EQ(colourWordToRgb(ColourWord(c)).r, c * 255 / 63);
}

TEST(Palette, EntryIsIndexModulo256) {
    auto fb = std::make_unique<Page>();
    setPaletteEntry(*fb, 256 + 3, 42);
    EXPECT_EQ(fb->palette[3], 42u);
    EXPECT_EQ(defaultPalette()[0], 0u); // the cleared page starts black
}

} // namespace
} // namespace digitloom
