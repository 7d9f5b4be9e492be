/*
 * Walks four wheels through whole frames and checks the product at each state, then the decimal
 * digits those products take. A walk begins with startFrame and calls advanceWheels until it
 * returns false.
 */
#include "pattern/wheels.h"

#include <gtest/gtest.h>

#include <vector>

namespace digitloom {
namespace {

// One frame's values, walked on wheels that may have run frames before.
std::vector<int> frameValues(ProductWheels& w) {
    startFrame(w);
    std::vector<int> values;
    // The state startFrame leaves is itself a value, so it is recorded before the first advance.
    do {
        values.push_back(w.product);
        EXPECT_EQ(w.product, w.wheel[2] * w.wheel[3] * w.wheel[4] * w.wheel[5]);
    } while (advanceWheels(w));
    return values;
}

TEST(ProductWheels, AFrameWalksAll120StatesInOrder) {
    ProductWheels wheels;
    const std::vector<int> values = frameValues(wheels);
    ASSERT_EQ(values.size(), 120u);
    // Wheel 2 turns fastest: 1, 2, then 2, 4 and 3, 6 as wheel 3 steps; wheel 4 then multiplies
    // those six by 2, 3 and 4.
    const std::vector<int> first = {1, 2, 2,  4, 3,  6, 2, 4, 4,  8,  6,  12, 3,
                                    6, 6, 12, 9, 18, 4, 8, 8, 16, 12, 24, 2,  4};
    const std::vector<int> last = {20, 40, 40, 80, 60, 120};
    EXPECT_EQ(std::vector<int>(values.begin(), values.begin() + 26), first);
    EXPECT_EQ(std::vector<int>(values.end() - 6, values.end()), last);
    // Only the last state, 2 * 3 * 4 * 5, reaches 120.
    EXPECT_EQ(std::count(values.begin(), values.end(), 120), 1);
    // Every frame is the same walk, on wheels left where the last frame ended.
    for (int frame = 2; frame <= 3; ++frame)
        EXPECT_EQ(frameValues(wheels), values) << "frame " << frame;
}

TEST(ProductWheels, AFrameHolds202Digits) {
    int digits = 0;
    std::array<std::uint8_t, 10> buffer;
    ProductWheels wheels;
    for (int v : frameValues(wheels))
        digits += decimalDigits(v, buffer);
    // 39 one-digit values, 80 of two digits and one of three: 39 + 160 + 3.
    EXPECT_EQ(digits, 202);
}

TEST(DecimalDigits, MostSignificantFirstWithNoSign) {
    std::array<std::uint8_t, 10> d;
    ASSERT_EQ(decimalDigits(120, d), 3);
    EXPECT_EQ((std::vector<int>{d[0], d[1], d[2]}), (std::vector<int>{1, 2, 0}));
    ASSERT_EQ(decimalDigits(7, d), 1);
    EXPECT_EQ(d[0], 7);
}

} // namespace
} // namespace digitloom
