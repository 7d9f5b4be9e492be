#include "app/driver.h"

#include "app/frames.h"
#include "timing/pacer.h"

namespace digitloom {

void runDriver(Display& display) {
    PatternState state;
    double pacerMark = 0.0;
    startPattern(state, lockPage(display).page);
    for (;;) {
        // The page is held for a whole frame (a few microseconds of work), so a
        // refresh pass always shows the picture between two frames.
        PageLock lock = lockPage(display);
        beginPatternFrame(state);
        do {
            if (!pollKey(display).empty())
                return;
            paintValue(state, lock.page);
        } while (nextValue(state));
        lock.hold.unlock();
        paceFrame(pacerMark, 5);
    }
}

} // namespace digitloom
