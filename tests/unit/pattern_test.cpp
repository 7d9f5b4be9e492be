// The pattern's period, and the page and palette of far frames reached
// through it, checked against straight runs and a ramp counted value by value.
#include "pattern/pattern.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace digitloom {
namespace {

bool sameRamp(const PaletteRamp& a, const PaletteRamp& b) {
    return a.rampBase == b.rampBase && a.rampBaseStep == b.rampBaseStep &&
           a.rampLevel == b.rampLevel && a.rampLevelStep == b.rampLevelStep &&
           a.valueCounter == b.valueCounter;
}

TEST(PatternPeriod, ThePainterReturnsToItsStartAfter8000FramesAndNotBefore) {
    auto page = std::make_unique<Page>();
    PatternState state;
    startPattern(state, *page);
    const PainterState start = state.painter;
    for (int frame = 1; frame <= kPainterPeriod; ++frame) {
        paintFrames(state, *page, 1);
        const bool back = std::memcmp(&state.painter, &start, sizeof start) == 0;
        ASSERT_EQ(back, frame == kPainterPeriod) << "after frame " << frame;
    }
}

// Runs reached through the period against one straight run, on both sides of
// 16,000 frames, from a fresh run and from runs already under way.
TEST(PatternPeriod, FarFramesAreTheStraightRunsPageAndPalette) {
    struct Case {
        std::int64_t from, to;
    };
    const Case cases[] = {
        {0, 15999},    {0, 16000},     {0, 16001},     {0, 25234},
        {9000, 25234}, {16001, 16002}, {17000, 25234},
    };
    auto straight = std::make_unique<Page>();
    PatternState state;
    startPattern(state, *straight);
    std::int64_t painted = 0;
    std::vector<Case> sorted(std::begin(cases), std::end(cases));
    std::sort(sorted.begin(), sorted.end(), [](Case a, Case b) { return a.to < b.to; });
    for (const Case& c : sorted) {
        paintFrames(state, *straight, static_cast<int>(c.to - painted));
        painted = c.to;
        PatternRun run;
        runTo(run, c.from);
        runTo(run, c.to);
        EXPECT_EQ(run.frames, c.to);
        EXPECT_TRUE(run.page->pixels == straight->pixels) << c.from << " to " << c.to;
        EXPECT_TRUE(run.page->palette == straight->palette) << c.from << " to " << c.to;
        EXPECT_EQ(std::memcmp(&run.state.painter, &state.painter, sizeof state.painter), 0)
            << c.from << " to " << c.to;
        EXPECT_TRUE(sameRamp(run.state.ramp, state.ramp)) << c.from << " to " << c.to;
    }
}

TEST(PatternPeriod, PagesAWholeNumberOfPeriodsApartAreTheSame) {
    PatternRun far, near;
    runTo(far, 200000);
    runTo(near, 8000);
    EXPECT_TRUE(far.page->pixels == near.page->pixels);
    EXPECT_FALSE(far.page->palette == near.page->palette) << "the ramp has moved on";
}

// The ramp set from a count agrees with the ramp counted value by value:
// before the first rebuild, at and around every rebuild of two whole swings,
// and in between.
TEST(RampAfter, IsTheRampCountedValueByValue) {
    auto counted = std::make_unique<Page>();
    auto jumped = std::make_unique<Page>();
    PaletteRamp ramp;
    buildRamp(ramp, *counted);
    const std::int64_t last = 33768 + 2 * 58 * 1000 + 500;
    for (std::int64_t values = 0; values <= last; ++values) {
        if (values > 0)
            countValue(ramp, *counted);
        const std::int64_t sinceFirst = values - 33768;
        const bool nearRebuild =
            sinceFirst >= -1 && (sinceFirst % 1000 <= 1 || sinceFirst % 1000 == 999);
        if (!nearRebuild && values % 97 != 0)
            continue;
        PaletteRamp set;
        rampAfter(set, *jumped, values);
        ASSERT_TRUE(sameRamp(set, ramp)) << values << " values";
        for (std::size_t i = 0; i < 64; ++i)
            ASSERT_EQ(jumped->palette[i], counted->palette[i]) << values << " values, entry " << i;
    }
}

} // namespace
} // namespace digitloom
