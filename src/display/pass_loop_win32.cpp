// The pass loop's clock and sleep on Windows (display/pass_loop.h). Sleep
// wakes on the system timer's ticks, 1 ms apart while the window holds a
// FineTimerPeriod (timing/timer_period.h).
#include "display/pass_loop.h"

#include <windows.h>

namespace digitloom {

std::int64_t monotonicNanoseconds() {
    static const std::int64_t frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return std::int64_t(f.QuadPart);
    }();
    LARGE_INTEGER count;
    QueryPerformanceCounter(&count);
    // Seconds and the remainder apart, so that ticks x 10^9 never overflows.
    const std::int64_t ticks = count.QuadPart;
    return ticks / frequency * 1'000'000'000 + ticks % frequency * 1'000'000'000 / frequency;
}

// Rounded up to whole milliseconds, so that the pass never starts early.
void sleepUntil(std::int64_t ns) {
    const std::int64_t left = ns - monotonicNanoseconds();
    if (left > 0)
        Sleep(DWORD((left + 999'999) / 1'000'000));
}

} // namespace digitloom
