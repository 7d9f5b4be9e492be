#include "pattern/wheels.h"

#include <charconv>
#include <cmath>

namespace digitloom {

void startFrame(ProductWheels& w) {
    for (int k = 2; k <= ProductWheels::topWheel; ++k)
        w.wheel[static_cast<std::size_t>(k)] = 1;
    w.product = 1;
}

bool advanceWheels(ProductWheels& w) {
    auto wheel = [&w](int k) -> std::int32_t& { return w.wheel[static_cast<std::size_t>(k)]; };
    // The fastest wheel's step is taken in floating point and rounded to
    // nearest (ties to even); the quotient is always whole.
    ++wheel(2);
    w.product = static_cast<std::int32_t>(
        std::nearbyint(double(wheel(2)) * double(w.product) / double(wheel(2) - 1)));
    for (int k = 2; wheel(k) > k; ++k) {
        if (k == ProductWheels::topWheel)
            return false;
        // Carry: take the overflowed wheel back out of the product, set it to
        // 1, and step the next wheel. Every division here is exact.
        w.product /= wheel(k);
        wheel(k) = 1;
        ++wheel(k + 1);
        w.product = wheel(k + 1) * w.product / (wheel(k + 1) - 1);
    }
    return true;
}

int decimalDigits(std::int32_t value, std::array<std::uint8_t, 10>& digits) {
    char text[12];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    int n = 0;
    for (const char* c = text; c != end; ++c)
        if (*c >= '0' && *c <= '9')
            digits[static_cast<std::size_t>(n++)] = static_cast<std::uint8_t>(*c - '0');
    return n;
}

} // namespace digitloom
