#include "pattern/pattern.h"

#include <algorithm>
#include <climits>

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
    while (run.frames < frame) {
        const auto n = static_cast<int>(std::min<std::int64_t>(frame - run.frames, INT_MAX));
        paintFrames(run.state, *run.page, n);
        run.frames += n;
    }
}

} // namespace digitloom
