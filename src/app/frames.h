// One frame of the pattern, value by value, as the driver walks it: the
// wheels give a value, the value's digits go to the painter. The driver polls
// the keyboard between values; anything that needs no keyboard (tests, tools)
// runs whole frames with paintFrames().
#pragma once

#include "app/wheels.h"
#include "display/framebuffer.h"
#include "pattern/painter.h"
#include "pattern/ramp.h"

namespace digitloom {

// Everything the pattern carries from one value to the next, for a whole run.
struct PatternState {
    ProductWheels wheels;
    PainterState painter;
    PaletteRamp ramp;
};

// Start-up: the page cleared and the first ramp built.
void startPattern(PatternState& state, Framebuffer& fb);

// Moves the drift and sets the wheels to the frame's first value.
void beginPatternFrame(PatternState& state);

// Counts the current value towards the ramp's next rotation, then paints it.
void paintValue(PatternState& state, Framebuffer& fb);

// Moves to the next value; false when the frame is complete.
inline bool nextValue(PatternState& state) {
    return advanceWheels(state.wheels);
}

// Runs whole frames with no keyboard and no pacing.
void paintFrames(PatternState& state, Framebuffer& fb, int frames);

} // namespace digitloom
