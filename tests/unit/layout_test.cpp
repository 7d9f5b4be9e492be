// Where the page lands on a destination, and the rectangles a pass sends.
#include "raster/layout.h"

#include <gtest/gtest.h>

#include <vector>

namespace digitloom {
namespace {

TEST(PlacePage, LargestWholeScaleThatFitsCentred) {
    struct Case {
        int width, height;
        int scale, offsetX, offsetY;
    };
    const Case cases[] = {
        {800, 600, 1, 0, 0},       // the window
        {1024, 768, 1, 112, 84},   // a screen too small to double
        {1600, 1200, 2, 0, 0},     // exactly twice
        {1700, 1300, 2, 50, 50},   // twice with a border
        {1920, 1080, 1, 560, 240}, // wide: the height decides
        {3840, 2160, 3, 720, 180}, // 2160 / 600 = 3
        {725, 407, 1, -37, -96},   // smaller than the page: its middle, at scale 1
        {1, 1, 1, -399, -299},
    };
    for (const Case& c : cases) {
        const PageView v = placePage(nullptr, c.width, c.width, c.height);
        EXPECT_EQ(v.scale, c.scale) << c.width << "x" << c.height;
        EXPECT_EQ(v.offsetX, c.offsetX) << c.width << "x" << c.height;
        EXPECT_EQ(v.offsetY, c.offsetY) << c.width << "x" << c.height;
        EXPECT_EQ(v.width, c.width);
        EXPECT_EQ(v.height, c.height);
    }
}

TEST(WindowScale, TheDesktopsScaleAsFarAsTheScreenAllows) {
    struct Case {
        int desktopScale, screenWidth, screenHeight, scale;
    };
    const Case cases[] = {
        {1, 1920, 1080, 1}, {2, 1920, 1200, 2},
        {2, 3840, 2160, 2}, {2, 1920, 1080, 1}, // 1200 rows would not fit
        {4, 3840, 2160, 3},                     // nor would 2400
        {0, 1920, 1080, 1},                     // never below the page
        {2, 640, 480, 1},                       // not even where the page does not fit
    };
    for (const Case& c : cases)
        EXPECT_EQ(windowScale(c.desktopScale, c.screenWidth, c.screenHeight), c.scale)
            << c.desktopScale << " on " << c.screenWidth << "x" << c.screenHeight;
}

TEST(WindowAround, CentredWhereItWasAndKeptOnTheScreen) {
    const Rect screen{0, 0, 3200, 2400};
    struct Case {
        int scale;
        Rect around, screen, window;
    };
    const Case cases[] = {
        {1, screen, screen, {1200, 900, 800, 600}},                    // opening
        {2, {1000, 750, 1200, 900}, screen, {800, 600, 1600, 1200}},   // grows in place
        {1, {800, 600, 1600, 1200}, screen, {1200, 900, 800, 600}},    // shrinks in place
        {3, {2500, 1900, 2400, 1800}, screen, {800, 600, 2400, 1800}}, // off the far corner
        {2, {-500, -300, 800, 600}, screen, {0, 0, 1600, 1200}},       // off the near one
        {1, {-1000, 500, 800, 600}, {-1920, 0, 1920, 1080}, {-1000, 480, 800, 600}},
        {2, {0, 0, 1920, 1080}, {0, 0, 1920, 1080}, {160, 0, 1600, 1200}}, // too tall: its top
    };
    for (const Case& c : cases) {
        const Rect w = windowAround(c.scale, c.around, c.screen);
        EXPECT_EQ(w, c.window) << c.scale << " around " << c.around.x << "," << c.around.y << ": "
                               << w.x << "," << w.y << " " << w.width << "x" << w.height;
    }
}

std::array<std::uint64_t, kPageHeight>
rows(std::initializer_list<std::pair<int, std::uint64_t>> set) {
    std::array<std::uint64_t, kPageHeight> blocks{};
    for (auto [y, b] : set)
        blocks[static_cast<std::size_t>(y)] = b;
    return blocks;
}

TEST(ChangedRects, RunsOfChangedBlocksBandByBand) {
    const PageView page = placePage(nullptr, 800, 800, 600);
    const PageView doubled = placePage(nullptr, 1700, 1700, 1300); // scale 2 at (50, 50)
    const PageView small = placePage(nullptr, 725, 725, 407);      // offsets (-37, -96)
    struct Case {
        const char* name;
        std::array<std::uint64_t, kPageHeight> blocks;
        PageView view;
        std::vector<Rect> rects;
    };
    const Case cases[] = {
        {"nothing changed", rows({}), page, {}},
        {"one block: its band", rows({{10, 0b10}}), page, {{16, 8, 16, 8}}},
        {"the runs of the blocks changed in any row of a band",
         rows({{10, 0b1}, {11, 0b1000}, {12, 0b100}}),
         page,
         {{0, 8, 16, 8}, {32, 8, 32, 8}}},
        {"neighbouring rows of two bands stay apart",
         rows({{7, 0b1}, {8, 0b1}}),
         page,
         {{0, 0, 16, 8}, {0, 8, 16, 8}}},
        {"the last block of a row ends at the page's edge",
         rows({{599, std::uint64_t{1} << 49}}),
         page,
         {{784, 592, 16, 8}}},
        {"whole rows",
         rows({{0, kWholeRow}, {599, kWholeRow}}),
         page,
         {{0, 0, 800, 8}, {0, 592, 800, 8}}},
        {"scaled and placed", rows({{10, 0b10}}), doubled, {{82, 66, 32, 16}}},
        {"cut to a smaller destination",
         rows({{0, kWholeRow}, {300, 0b1}, {301, 0b1000}, {599, kWholeRow}}),
         small,
         {{11, 200, 16, 8}}},
    };
    for (const Case& c : cases) {
        std::vector<Rect> rects = {{9, 9, 9, 9}}; // replaced, not added to
        changedRects(c.blocks, c.view, rects);
        EXPECT_EQ(rects, c.rects) << c.name;
    }
}

TEST(PlanScale, FillsAsFarAs4To3AllowsFromTheNextWholeFactor) {
    struct Case {
        int width, height;
        bool wholeFactorsOnly;
        Rect shown;
        int factor;
        bool smooth;
    };
    const Case cases[] = {
        {800, 600, false, {0, 0, 800, 600}, 1, false},      // the page itself
        {1600, 1200, false, {0, 0, 1600, 1200}, 2, false},  // a whole factor: no smoothing
        {1700, 1200, false, {50, 0, 1600, 1200}, 2, false}, // ... with borders
        {1920, 1080, false, {240, 0, 1440, 1080}, 2, true}, // 1.8: up 2, then down
        {1280, 1024, false, {0, 32, 1280, 960}, 2, true},   // 1.6, the width decides
        {3840, 2160, false, {480, 0, 2880, 2160}, 4, true}, // 3.6
        {725, 407, false, {91, 0, 543, 407}, 1, true},      // smaller: down from the page
        {1, 1, false, {0, 0, 1, 1}, 1, true},               // never empty
        {1920, 1080, true, {560, 240, 800, 600}, 1, false}, // whole factors only
        {3840, 2160, true, {720, 180, 2400, 1800}, 3, false},
        // No whole factor fits: scaled down to fit all the same, never cropped.
        {725, 407, true, {91, 0, 543, 407}, 1, true},
        {400, 700, true, {0, 200, 400, 300}, 1, true},
        {800, 599, true, {0, 0, 799, 599}, 1, true},
    };
    for (const Case& c : cases) {
        const ScalePlan p = planScale(c.width, c.height, c.wholeFactorsOnly);
        const std::string name = std::to_string(c.width) + "x" + std::to_string(c.height) +
                                 (c.wholeFactorsOnly ? " whole" : "");
        EXPECT_EQ(p.shown, c.shown) << name;
        EXPECT_EQ(p.factor, c.factor) << name;
        EXPECT_EQ(p.smooth, c.smooth) << name;
        EXPECT_EQ(p.width, c.width);
        EXPECT_EQ(p.height, c.height);
    }
}

TEST(PlanScale, AChangeIsShownWhereItLandsWithTheMarginSmoothingBlends) {
    const ScalePlan whole = planScale(1700, 1200, false); // twice, at (50, 0)
    const ScalePlan sharp = planScale(1920, 1080, false); // 1.8 at (240, 0)
    // A picture reaching outside its window (no plan makes one now; the
    // clipping stands all the same).
    const ScalePlan small{725, 407, {-37, -96, 800, 600}, 1, false};
    struct Case {
        const char* name;
        const ScalePlan& plan;
        Rect page, shown;
    };
    const Case cases[] = {
        {"whole factor: the blocks exactly", whole, {10, 20, 3, 1}, {70, 40, 6, 2}},
        {"between factors: a pixel more around", sharp, {10, 20, 3, 1}, {257, 35, 8, 4}},
        {"clipped to the picture", sharp, {0, 0, 1, 1}, {240, 0, 3, 3}},
        {"the whole page", sharp, {0, 0, 800, 600}, {240, 0, 1440, 1080}},
        {"clipped to the window", small, {0, 0, 100, 100}, {0, 0, 63, 4}},
        {"outside the window", small, {0, 0, 10, 10}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(shownRect(c.plan, c.page), c.shown) << c.name;
}

} // namespace
} // namespace digitloom
