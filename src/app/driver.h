// The program's one loop: frames of 120 values until a key is pressed.
#pragma once

#include "display/display.h"

namespace digitloom {

// Runs the pattern on an opened display until pollKey() yields a key. The
// keyboard is polled before every value, so a key ends the run after at most
// one more value has been painted.
void runDriver(Display& display);

} // namespace digitloom
