// The frame pacer: spaces frames on a fixed time grid. Between frames it
// sleeps in 1 ms steps until the next grid point. When drawing falls far
// behind, the grid moves to the present instead of being caught up in a burst.
#pragma once

#include <cstdint>

namespace digitloom {

// Seconds on a monotonic clock that counts from system start.
double nowSeconds();
// A plain sleep; signals do not cut it short.
void sleepMilliseconds(int ms);

// The clock and the sleep the pacer uses; tests put a fake clock in.
struct FrameClock {
    double (*now)();
    void (*sleep)(int ms);
};
inline constexpr FrameClock systemClock{nowSeconds, sleepMilliseconds};

// Returns when the next frame may start, on a grid of 1 / (1000 / n) seconds
// (n is kFrameMilliseconds everywhere but in tests). pacerMark is the grid
// point of the last released frame, in clock seconds; it starts at 0.0 and is
// kept between calls.
void paceFrame(double& pacerMark, std::uint32_t n, const FrameClock& clock = systemClock);

// Whether paceFrame would release a frame at once with the clock reading
// `now`: a caller that brings its own time (the web page, at each display
// refresh) counts the frames due with it and never waits.
bool frameDue(double pacerMark, double now, std::uint32_t n);

} // namespace digitloom
