// The palette ramp: a mirrored teal ramp in palette entries 0-63 (the only
// ones the painter uses), rotated by one level after every 1000 product
// values once a start-up delay has run out. The page is paletted, so each
// rebuild recolours everything already drawn, the background (entry 0) too.
#pragma once

#include "page/page.h"

#include <cstdint>

namespace digitloom {

struct PaletteRamp {
    std::int32_t rampBase = 0;      // the level a rebuild starts from: 1 ... 30 ... 1
    std::int32_t rampBaseStep = 1;  // its direction from one rebuild to the next
    std::int32_t rampLevel = 0;     // the running level while the ramp is written
    std::int32_t rampLevelStep = 1; // its direction while the ramp is written
    // Counts values towards the next rebuild. Starting at -32768 delays the
    // first rebuild to the 33,768th value of the run.
    std::int32_t valueCounter = -32768;
};

// Product values between rotations, and the value that makes the first: the
// 33,768th of the run (about 1.4 s in), when every pixel has been recoloured.
inline constexpr std::int32_t kValuesPerTurn = 1000;
inline constexpr std::int64_t kValuesAtFirstTurn = kValuesPerTurn - PaletteRamp{}.valueCounter;

// Writes entries i and 63 - i for i = 0 ... 31 with levels that climb to 31
// and turn back down: blue = green = level, red = 0, in 6-bit units.
void buildRamp(PaletteRamp& ramp, Page& page);

// Counts one product value; every 1000th moves the base on and rebuilds.
void countValue(PaletteRamp& ramp, Page& page);

// Puts a ramp straight where the start-up ramp and `values` calls of
// countValue would leave it, and writes its entries: the same state and the
// same entries 0-63, without the steps between.
void rampAfter(PaletteRamp& ramp, Page& page, std::int64_t values);

} // namespace digitloom
