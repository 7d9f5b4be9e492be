#include "timing/pacer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <vector>

namespace digitloom {
namespace {

// A fake clock in whole microseconds, so that readings are exact: each
// reading returns the current time, each sleep advances it.
struct Fake {
    static inline long long micros = 0;
    static inline int sleeps = 0;
    static void set(double seconds) {
        micros = std::llround(seconds * 1e6);
        sleeps = 0;
    }
    static double now() { return double(micros) / 1e6; }
    static void sleep(int ms) {
        ++sleeps;
        micros += ms * 1000LL;
    }
};
constexpr FrameClock fakeClock{Fake::now, Fake::sleep};

struct Case {
    const char* name;
    double time; // the clock before the call; the mark is 0.0
    int sleeps;  // 1 ms sleeps taken
    double markAfter;
};

TEST(PaceFrame, WaitsForTheGridAndMovesItOnlyWhenFarBehind) {
    constexpr double p = 0.005;
    const std::vector<Case> cases = {
        {"first call: the clock is far past the mark", 1000.0, 0, 1000.0},
        {"exactly one period elapsed: no sleep", p, 0, p},
        {"2 ms elapsed: sleeps until the period is up", 0.002, 3, p},
        {"late by 0.3 s: the mark advances one period", 0.3, 0, p},
        {"exactly 0.5 s behind: the mark still advances", 0.5, 0, p},
        {"more than 0.5 s behind: the mark jumps to now", 0.500001, 0, 0.500001},
        {"mark ahead by more than a period counts as elapsed", -0.01, 0, p},
        {"mark ahead by less than a period: waits it out", -0.002, 7, p},
    };
    for (const Case& c : cases) {
        Fake::set(c.time);
        double mark = 0.0;
        paceFrame(mark, 5, fakeClock);
        EXPECT_EQ(Fake::sleeps, c.sleeps) << c.name;
        EXPECT_DOUBLE_EQ(mark, c.markAfter) << c.name;
    }
}

TEST(PaceFrame, LateFramesAdvanceTheMarkOnePeriodEach) {
    Fake::set(0.2);
    double mark = 0.0; // 200 ms behind
    for (int i = 1; i <= 10; ++i) {
        Fake::micros += 1000; // each frame takes 1 ms of drawing
        paceFrame(mark, 5, fakeClock);
        EXPECT_NEAR(mark, i * 0.005, 1e-12);
    }
    EXPECT_EQ(Fake::sleeps, 0);
}

// The pacer's clock is the system's monotonic clock, which counts from boot:
// a reading lies between two readings of CLOCK_MONOTONIC taken around it, and
// far more than half a second after the clock's start.
TEST(Clock, IsTheMonotonicClockInSeconds) {
    auto monotonic = [] {
        timespec t{};
        clock_gettime(CLOCK_MONOTONIC, &t);
        return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
    };
    for (int i = 0; i < 100; ++i) {
        const double before = monotonic();
        const double now = nowSeconds();
        const double after = monotonic();
        ASSERT_LE(before, now + 1e-9);
        ASSERT_LE(now, after + 1e-9);
    }
    EXPECT_GT(nowSeconds(), 0.5);
}

} // namespace
} // namespace digitloom
