// The frame clock's readings of numbers and times (timing/frames.h), which
// digitloom-render's options and the web page's query share.
#include "timing/frames.h"

#include <gtest/gtest.h>

#include <limits>

namespace digitloom {
namespace {

TEST(ParseWholeNumber, TakesDecimalDigitsUpToTheLimit) {
    struct Case {
        const char* text;
        std::int64_t max;
        std::int64_t value; // -1: refused
    };
    constexpr std::int64_t kInt64Max = std::numeric_limits<std::int64_t>::max();
    // The limit is inclusive: 8 passes a limit of 8 and 9 does not. At kInt64Max nothing larger
    // fits the type, so 9223372036854775808 has to be refused before it is ever formed.
    const Case cases[] = {
        {"0", kLastFrame, 0},
        {"007", kLastFrame, 7},
        {"1000000000000000", kLastFrame, kLastFrame},
        {"1000000000000001", kLastFrame, -1},
        {"99999999999999999999", kLastFrame, -1}, // past 2^63 on the way
        {"9223372036854775807", kInt64Max, kInt64Max},
        {"9223372036854775808", kInt64Max, -1},
        {"8", 8, 8},
        {"9", 8, -1},
        {"7", 5, -1}, // a digit past a limit under 10
        {"", kLastFrame, -1},
        {"-1", kLastFrame, -1},
        {"+1", kLastFrame, -1},
        {" 1", kLastFrame, -1},
        {"1 ", kLastFrame, -1},
        {"1e3", kLastFrame, -1},
        {"1.0", kLastFrame, -1},
        {"0x10", kLastFrame, -1},
    };
    for (const Case& c : cases) {
        // Starting at -1 lets one column serve both checks: a refused text must return false and
        // leave the -1 there.
        std::int64_t value = -1;
        EXPECT_EQ(parseWholeNumber(c.text, c.max, value), c.value >= 0) << c.text;
        EXPECT_EQ(value, c.value) << c.text << ": a refusal leaves the value alone";
    }
}

TEST(FrameAtSeconds, RoundsToTheNearestFrameAHalfToEven) {
    struct Case {
        const char* seconds;
        std::int64_t frame;
    };
    // There are 200 frames a second, so 0.0074 is 1.48 and gives 1, while 0.0076 is 1.52 and gives
    // 2. The halves 0.5 and 1.5 go to 0 and 2, but 0.00250001 is just over a half and gives 1.
    const Case cases[] = {
        {"12.5", 2500},
        {"0", 0},
        {".25", 50},
        {"3.", 600},
        {"0.005", 1},
        {"0.0074", 1},
        {"0.0076", 2},
        {"0.0025", 0}, // 0.5
        {"0.0075", 2},
        {"0.00250001", 1},
        {"1.0125000", 202}, // 202.5: even
        {"10737418.235", 2147483647},
        {"5000000000000", kLastFrame},
        {"4999999999999.995", kLastFrame - 1},
        {"5000000000000.0025", kLastFrame /* half, to even */},
    };
    for (const Case& c : cases) {
        std::int64_t frame = -1;
        EXPECT_TRUE(frameAtSeconds(c.seconds, frame)) << c.seconds;
        EXPECT_EQ(frame, c.frame) << c.seconds;
    }
    // A point needs a digit on at least one side: ".25" and "3." are read above, "." is not.
    // 5000000000000.0026 is 0.52 of a frame past the last and would round beyond it, where .0025
    // still rounds back.
    for (const char* bad :
         {"", ".", "-1", "+1", "1e3", "1.2.3", " 1", "nan", "0x10", "5000000000000.0026",
          "5000000000001"}) { // the last two: past the last frame
        std::int64_t frame = -1;
        EXPECT_FALSE(frameAtSeconds(bad, frame)) << bad;
    }
}

} // namespace
} // namespace digitloom
