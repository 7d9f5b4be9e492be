#include "pattern/painter.h"
#include "pattern/pattern.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <utility>

namespace digitloom {
namespace {

TEST(Painter, FirstStampOfTheRun) {
    auto fb = std::make_unique<Page>();
    PainterState p;
    beginFrame(p);
    // The first five values 1, 2, 2, 4, 3 are one digit each; the fifth stamps.
    for (int d : {1, 2, 2, 4})
        paintDigit(p, *fb, d);
    for (std::uint8_t v : fb->pixels)
        ASSERT_EQ(v, 0) << "nothing is drawn before the fifth digit";
    paintDigit(p, *fb, 3);

    EXPECT_EQ(p.anchorAX, 1);
    EXPECT_EQ(p.anchorBY, 1);
    EXPECT_EQ(p.anchorAY, 2);
    EXPECT_EQ(p.anchorBX, 2);
    EXPECT_EQ(p.spanX, 2);
    EXPECT_EQ(p.spanY, 1);
    EXPECT_EQ(p.ink, 3);
    EXPECT_EQ(p.slot, 0);

    // Tile (0, 0): A from (3, 1) to (5, 2), B from (1, 3) to (3, 4); the other
    // eight tiles get the same pair moved by their origins.
    const std::set<std::pair<int, int>> tilePixels = {{3, 1}, {4, 2}, {5, 2},
                                                      {1, 3}, {2, 4}, {3, 4}};
    std::set<std::pair<int, int>> expected;
    for (int tx : {0, 320, 640})
        for (int ty : {0, 200, 400})
            for (auto [x, y] : tilePixels)
                expected.insert({tx + x, ty + y});
    std::set<std::pair<int, int>> drawn;
    for (int y = 0; y < kPageHeight; ++y)
        for (int x = 0; x < kPageWidth; ++x)
            if (const int v = fb->pixels[static_cast<std::size_t>(y * kPageWidth + x)]; v != 0) {
                EXPECT_EQ(v, 3);
                drawn.insert({x, y});
            }
    EXPECT_EQ(drawn, expected);
}

TEST(Painter, DriftRunsOncePerFrame) {
    PainterState p;
    for (int frame = 1; frame <= 21; ++frame) {
        beginFrame(p);
        EXPECT_EQ(p.driftY, frame == 20 ? 0 : -(frame % 20)) << frame;
        EXPECT_EQ(p.driftX, (2 * frame) % 10) << frame;
    }
}

// A frame paints 202 digits, so the slot a frame starts at moves on by 2
// (mod 5), and a frame that starts at slot 3 or 4 makes 41 stamps, one that
// starts at 0, 1 or 2 makes 40.
TEST(Painter, StampsPerFrameFollowTheStartingSlot) {
    auto page = std::make_unique<Page>();
    PatternState state;
    startPattern(state, *page);
    const int expectedSlot[] = {0, 2, 4, 1, 3};
    for (int frame = 0; frame < 10; ++frame) {
        const int startSlot = state.painter.slot;
        EXPECT_EQ(startSlot, expectedSlot[frame % 5]) << "frame " << frame;
        int stamps = 0;
        beginPatternFrame(state);
        do
            stamps += paintValue(state, *page);
        while (nextValue(state));
        EXPECT_EQ(stamps, startSlot >= 3 ? 41 : 40) << "frame " << frame;
    }
}

TEST(Painter, OnlyTheFifthSlotStamps) {
    auto page = std::make_unique<Page>();
    PainterState p;
    beginFrame(p);
    for (int i = 0; i < 15; ++i)
        EXPECT_EQ(paintDigit(p, *page, 7), i % 5 == 4) << "digit " << i;
}

} // namespace
} // namespace digitloom
