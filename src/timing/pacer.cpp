#include "timing/pacer.h"

#include <chrono>
#include <cmath>
#include <thread>

namespace digitloom {

// steady_clock is CLOCK_MONOTONIC here: nanoseconds since boot.
double nowSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void sleepMilliseconds(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void paceFrame(double& pacerMark, std::uint32_t n, const FrameClock& clock) {
    const double period = 1.0 / (1000.0 / n);
    // Both tests take the absolute difference, so a mark ahead of the clock by
    // more than a period counts as elapsed too.
    while (std::abs(clock.now() - pacerMark) < period)
        clock.sleep(1);
    if (std::abs(clock.now() - pacerMark) > 0.5)
        pacerMark = clock.now();
    else
        pacerMark += period;
}

} // namespace digitloom
