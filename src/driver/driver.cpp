#include "driver/driver.h"

#include "pattern/pattern.h"
#include "timing/frames.h"
#include "timing/pacer.h"

#ifdef DIGITLOOM_COUNT_FRAMES
#include <cstdio>
#endif

namespace digitloom {
namespace {

#ifdef DIGITLOOM_COUNT_FRAMES
// Measuring builds only: reports the frame rate between the first and the
// last frame when the run ends. The program proper prints nothing.
struct FrameCount {
    long frames = 0;
    double first = 0.0, last = 0.0;
    void tick() {
        last = nowSeconds();
        if (frames++ == 0)
            first = last;
    }
    ~FrameCount() {
        if (frames > 1)
            std::fprintf(stderr, "frames %ld seconds %.6f rate %.3f\n", frames, last - first,
                         double(frames - 1) / (last - first));
    }
};
#else
struct FrameCount {
    void tick() {}
};
#endif

} // namespace

void runDriver(SharedPage& page, KeyQueue& keys) {
    runDriverFrom(page, keys, 0);
}

void runDriverFrom(SharedPage& page, KeyQueue& keys, std::int64_t startFrame) {
    PatternState state;
    double pacerMark = 0.0;
    FrameCount count;
    if (startFrame == 0) {
        startPattern(state, lockForFrame(page).page);
    } else {
        // Worked out on a page of its own (up to a tenth of a second), so that
        // the display's passes are not held up meanwhile.
        PatternRun run;
        runTo(run, startFrame);
        state = run.state;
        copyPicture(lockForFrame(page).page, *run.page);
    }
    for (;;) {
        PageLock lock = lockForFrame(page);
        count.tick();
        beginPatternFrame(state);
        do {
            if (!pollKey(keys).empty())
                return;
            paintValue(state, lock.page);
        } while (nextValue(state));
        lock.hold.unlock();
        paceFrame(pacerMark, kFrameMilliseconds);
    }
}

} // namespace digitloom
