#include "timing/pacer.h"

#include <cmath>

namespace digitloom {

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
