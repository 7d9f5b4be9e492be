// The display thread's loop for a window: a refresh pass about every 10 ms,
// with the window's events taken just before each pass, until the first key
// is queued. An end signal (display/end_signals.h) is a close request.
//
// The thread sleeps between passes and takes the events that came meanwhile
// at the start of each pass, as a game loop does. Waiting on the connection
// until an event or the pass cost some twenty system calls per pass inside
// SDL's wait, and a key is still seen within one pass. An end signal cuts the
// sleep short.
#pragma once

#include "display/end_signals.h"
#include "display/keys.h"

#include <cstdint>

namespace digitloom {

inline constexpr std::int64_t kPassNanoseconds = 10'000'000;

std::int64_t monotonicNanoseconds();

// Sleeps until the monotonic clock reads ns, or until a signal arrives.
void sleepUntil(std::int64_t ns);

// Raises the calling thread's priority a little (nice -5), where the system
// allows; the passes then keep their pace on a busy machine.
void raiseThreadPriority();

// takeEvents() queues the keys the window's events yield; showChanges()
// runs a pass.
template <class TakeEvents, class ShowChanges>
void runPasses(KeyQueue& keys, TakeEvents takeEvents, ShowChanges showChanges) {
    setEndSignalsBlocked(false);
    std::int64_t nextPass = monotonicNanoseconds();
    while (!keys.anyQueued.load(std::memory_order_acquire)) {
        sleepUntil(nextPass);
        takeEvents();
        if (takeEndSignal())
            pushKey(keys, closeKey());
        const std::int64_t now = monotonicNanoseconds();
        if (now >= nextPass) {
            showChanges();
            // On the grid, unless the pass is a whole period late: then from now.
            const std::int64_t due = nextPass + kPassNanoseconds;
            nextPass = due > now ? due : now + kPassNanoseconds;
        }
    }
    setEndSignalsBlocked(true);
}

} // namespace digitloom
