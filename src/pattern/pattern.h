// The pattern, walked value by value: the wheels give a value, the ramp counts
// it, and its digits go to the painter. The driver polls the keyboard between
// values; whatever needs no keyboard (digitloom-render, tests, benchmarks)
// paints whole frames, most simply through a PatternRun:
//
//     PatternRun run;     // frame 0: the cleared page and the first ramp
//     runTo(run, 300);    // the page and palette once 300 frames are painted
//     encode(*run.page);
#pragma once

#include "page/page.h"
#include "pattern/painter.h"
#include "pattern/ramp.h"
#include "pattern/wheels.h"

#include <array>
#include <cstdint>
#include <memory>

namespace digitloom {

// Everything the pattern carries from one value to the next, for a whole run.
struct PatternState {
    ProductWheels wheels;
    PainterState painter;
    PaletteRamp ramp;
};

// Start-up: the page cleared and the first ramp built.
void startPattern(PatternState& state, Page& page);

// Moves the drift and sets the wheels to the frame's first value.
void beginPatternFrame(PatternState& state);

// Counts the current value towards the ramp's next rotation, then paints its
// digits. Returns how many stamps they made. Inline: it runs 24,000 times a
// second, in the driver's loop and in paintFrames.
inline int paintValue(PatternState& state, Page& page) {
    countValue(state.ramp, page);
    std::array<std::uint8_t, 10> digits;
    const int n = decimalDigits(state.wheels.product, digits);
    int stamps = 0;
    for (int i = 0; i < n; ++i)
        stamps += paintDigit(state.painter, page, digits[static_cast<std::size_t>(i)]);
    return stamps;
}

// Moves to the next value; false when the frame is complete.
inline bool nextValue(PatternState& state) {
    return advanceWheels(state.wheels);
}

// Paints whole frames with no keyboard and no pacing.
void paintFrames(PatternState& state, Page& page, int frames);

// The pattern repeats. The painter's whole state (slot, anchors, spans, ink,
// drift) returns to its start after exactly this many frames, and nothing but
// the painter decides which index a pixel gets, so every such window of
// frames makes the same writes: from 2 x 8,000 frames on, the page after N
// frames is the page after N - 8,000. The palette depends on nothing but the
// count of values, 120 a frame.
inline constexpr std::int64_t kPainterPeriod = 8000;
inline constexpr int kValuesPerFrame = 120;

// A run of the pattern on a page of its own, started as the program starts.
struct PatternRun {
    PatternRun();

    PatternState state;
    std::unique_ptr<Page> page;
    std::int64_t frames = 0; // whole frames painted so far
};

// The page and palette once `frame` whole frames are painted; a run never
// goes back. Far ahead, only the frames that decide the page are painted (at
// most 2 x 8,000), and the ramp is set from the count of values.
void runTo(PatternRun& run, std::int64_t frame);

} // namespace digitloom
