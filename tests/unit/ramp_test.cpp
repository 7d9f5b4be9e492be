/*
 * Checks the palette ramp that buildRamp writes and the way countValue moves it on. Each test
 * builds the ramp on a fresh page; those that go further either count value by value or put the
 * counter one short of a rebuild. They then compare the palette, the page's report of palette
 * changes or the ramp's base with sequences worked out here.
 */
#include "pattern/ramp.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace digitloom {
namespace {

// Levels of entries 0-31, checking on the way that each colour word has
// blue = green = level, red = 0, and that entry 63 - i mirrors entry i.
std::vector<int> levels(const Page& fb) {
    std::vector<int> out;
    for (int i = 0; i < 32; ++i) {
        const ColourWord w = fb.palette[static_cast<std::size_t>(i)];
        const int level = static_cast<int>(w >> 8 & 63);
        EXPECT_EQ(w, ColourWord(level) << 16 | ColourWord(level) << 8) << "entry " << i;
        EXPECT_EQ(fb.palette[static_cast<std::size_t>(63 - i)], w) << "mirror of " << i;
        out.push_back(level);
    }
    return out;
}

// The turn comes only at exactly 31, so first must not be above it. From 2, the 30 levels 2 to 31
// are followed by 30 and 29.
std::vector<int> climbFrom(int first) {
    // first, first + 1, ..., up to 31, then back down; 32 levels in all.
    std::vector<int> out;
    int level = first, step = 1;
    for (int i = 0; i < 32; ++i) {
        out.push_back(level);
        if (level == 31)
            step = -1;
        level += step;
    }
    return out;
}

TEST(PaletteRamp, StartRampAndItsMirror) {
    auto fb = std::make_unique<Page>();
    const auto untouched = fb->palette;
    PaletteRamp ramp;
    buildRamp(ramp, *fb);
    EXPECT_EQ(levels(*fb), climbFrom(1)); // 1, 2, ..., 31, 30
    for (std::size_t i = 64; i < 256; ++i)
        EXPECT_EQ(fb->palette[i], untouched[i]) << "entry " << i;
}

TEST(PaletteRamp, RebuildsAtValue33768ThenEvery1000) {
    auto fb = std::make_unique<Page>();
    PaletteRamp ramp;
    buildRamp(ramp, *fb);
    std::vector<int> rebuilds;
    PageChanges changes{};
    // Takes the change that building the ramp made, so that it isn't counted as a rebuild at value
    // 1.
    takeChanges(*fb, changes);
    for (int value = 1; value <= 36000; ++value) {
        changes.palette = false;
        countValue(ramp, *fb);
        takeChanges(*fb, changes);
        if (changes.palette)
            rebuilds.push_back(value);
    }
    EXPECT_EQ(rebuilds, (std::vector<int>{33768, 34768, 35768}));
}

TEST(PaletteRamp, EntriesAtEachBase) {
    auto fb = std::make_unique<Page>();
    PaletteRamp ramp;
    buildRamp(ramp, *fb);
    auto rebuild = [&] {
        // At 999 the next value counted is the thousandth, which rebuilds the ramp without 1000
        // calls.
        ramp.valueCounter = 999;
        countValue(ramp, *fb);
    };
    struct Row {
        int base;
        std::vector<int> levels;
    };
    std::vector<int> base29 = climbFrom(30); // 30, 31, 30, ..., 1
    std::vector<int> base30 = {31};          // rises to 31 first, then 30 ... 0
    for (int l = 30; l >= 0; --l)
        base30.push_back(l);
    const std::vector<Row> rows = {
        {1, climbFrom(2)}, {2, climbFrom(3)}, {29, base29}, {30, base30}};
    // The rows follow the order in which the base climbs, as the ramp is carried over from row to
    // row: base 29 is 27 rebuilds after base 2.
    for (const Row& row : rows) {
        while (ramp.rampBase != row.base)
            rebuild();
        EXPECT_EQ(levels(*fb), row.levels) << "base " << row.base;
    }
}

TEST(PaletteRamp, BaseSwingsWithAPeriodOf58Rebuilds) {
    auto fb = std::make_unique<Page>();
    PaletteRamp ramp;
    buildRamp(ramp, *fb);
    std::vector<int> bases;
    // Two whole swings and one rebuild more: the last is compared with swing[116 % 58], which is
    // base 1 again.
    for (int i = 0; i < 117; ++i) {
        ramp.valueCounter = 999;
        countValue(ramp, *fb);
        bases.push_back(ramp.rampBase);
    }
    std::vector<int> swing;
    for (int b = 1; b <= 30; ++b)
        swing.push_back(b);
    // Neither end is repeated: 30 bases up and 28 down make the 58.
    for (int b = 29; b >= 2; --b)
        swing.push_back(b);
    ASSERT_EQ(swing.size(), 58u);
    for (std::size_t i = 0; i < bases.size(); ++i)
        EXPECT_EQ(bases[i], swing[i % 58]) << "rebuild " << i + 1;
}

} // namespace
} // namespace digitloom
