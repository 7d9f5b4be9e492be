// The product wheels: four counting wheels 2, 3, 4 and 5 whose running
// product drives the pattern. A frame walks all 2 x 3 x 4 x 5 = 120 wheel
// states in mixed-radix order, wheel 2 turning fastest, so its values run
// 1, 2, 2, 4, 3, 6, ... 60, 120, and their decimal texts hold 202 digits.
#pragma once

#include <array>
#include <cstdint>

namespace digitloom {

struct ProductWheels {
    static constexpr std::int32_t topWheel = 5;     // the highest wheel; it sets a frame's length
    std::array<std::int32_t, topWheel + 1> wheel{}; // wheel[k] for k = 2..topWheel, 1..k in a frame
    std::int32_t product = 0; // wheel[2] x ... x wheel[topWheel] once a frame has started
};

// Every wheel to 1, the product to 1.
void startFrame(ProductWheels& wheels);

// Turns the wheels to the next state and updates the product. Returns false
// when the top wheel overflows: the frame is complete and the product just
// computed is not a value of it.
bool advanceWheels(ProductWheels& wheels);

// Writes the decimal digits of value (0-9 each, most significant first) to
// digits and returns how many there are.
int decimalDigits(std::int32_t value, std::array<std::uint8_t, 10>& digits);

} // namespace digitloom
