#include "timing/pacer.h"

#include <cmath>

namespace digitloom {

namespace {

double periodSeconds(std::uint32_t n) {
    return 1.0 / (1000.0 / n);
}

} // namespace

// Both tests take the absolute difference, so a mark ahead of the clock by
// more than a period counts as elapsed too.
bool frameDue(double pacerMark, double now, std::uint32_t n) {
    return std::abs(now - pacerMark) >= periodSeconds(n);
}

void paceFrame(double& pacerMark, std::uint32_t n, const FrameClock& clock) {
    while (!frameDue(pacerMark, clock.now(), n))
        clock.sleep(1);
    if (std::abs(clock.now() - pacerMark) > 0.5)
        pacerMark = clock.now();
    else
        pacerMark += periodSeconds(n);
}

} // namespace digitloom
