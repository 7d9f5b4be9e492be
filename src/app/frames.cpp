/*
 * Carries one PatternState through a run: startPattern() once, then per frame beginPatternFrame()
 * and paintValue() until nextValue() returns false.
 */
#include "app/frames.h"

namespace digitloom {

void startPattern(PatternState& state, Framebuffer& fb) {
    clearScreen(fb);
    buildRamp(state.ramp, fb);
}

void beginPatternFrame(PatternState& state) {
    beginFrame(state.painter);
    startFrame(state.wheels);
}

void paintValue(PatternState& state, Framebuffer& fb) {
    countValue(state.ramp, fb);
    // Left uninitialised; only the first n entries are read below.
    std::array<std::uint8_t, 10> digits;
    const int n = decimalDigits(state.wheels.product, digits);
    for (int i = 0; i < n; ++i)
        paintDigit(state.painter, fb, digits[static_cast<std::size_t>(i)]);
}

void paintFrames(PatternState& state, Framebuffer& fb, int frames) {
    for (int f = 0; f < frames; ++f) {
        beginPatternFrame(state);
        // Paints before advancing, because beginPatternFrame() has already set the frame's first
        // value.
        do
            paintValue(state, fb);
        while (nextValue(state));
    }
}

} // namespace digitloom
