#include "pattern/pattern.h"

#include <algorithm>

namespace digitloom {

void startPattern(PatternState& state, Page& page) {
    clearScreen(page);
    buildRamp(state.ramp, page);
}

void beginPatternFrame(PatternState& state) {
    beginFrame(state.painter);
    startFrame(state.wheels);
}

void paintFrames(PatternState& state, Page& page, int frames) {
    for (int f = 0; f < frames; ++f) {
        beginPatternFrame(state);
        do
            paintValue(state, page);
        while (nextValue(state));
    }
}

PatternRun::PatternRun() : page(std::make_unique<Page>()) {
    startPattern(state, *page);
}

void runTo(PatternRun& run, std::int64_t frame) {
    if (frame <= run.frames)
        return;
    // Pages after frame counts of 8,000 or more that differ by whole periods
    // are the same page. So the page after `frame` is the page after the first
    // count from here on that is 8,000 or more and in step with `frame`, and
    // the painter's state there is the one `frame` would leave.
    std::int64_t paintTo = frame;
    if (frame >= 2 * kPainterPeriod) {
        const std::int64_t from = std::max(run.frames, kPainterPeriod);
        paintTo = from + ((frame - from) % kPainterPeriod);
    }
    paintFrames(run.state, *run.page, static_cast<int>(paintTo - run.frames));
    if (paintTo != frame)
        rampAfter(run.state.ramp, *run.page, frame * kValuesPerFrame);
    run.frames = frame;
}

} // namespace digitloom
