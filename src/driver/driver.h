// The program's one loop: frames of 120 values until a key is pressed.
#pragma once

#include "display/keys.h"
#include "display/shared_page.h"

#include <cstdint>

namespace digitloom {

// Runs the pattern on the shared page until a key is polled. The keyboard is
// polled before every value, so a key ends the run after at most one more
// value has been painted. Frames are paced on a 5 ms grid.
void runDriver(SharedPage& page, KeyQueue& keys);

// The same, opening on the page once `startFrame` whole frames are painted
// (0 ... kLastFrame; 0 is the blank page) and going on from there exactly
// as a run from the start would.
void runDriverFrom(SharedPage& page, KeyQueue& keys, std::int64_t startFrame);

} // namespace digitloom
