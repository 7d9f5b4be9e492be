// Windows' clock and sleep for the pacer (as timing/clock.cpp is elsewhere),
// and the system timer's period (timing/timer_period.h).
#include "timing/pacer.h"
#include "timing/timer_period.h"

#include <windows.h>

#include <timeapi.h>

namespace digitloom {
namespace {

// The performance counter's ticks a second; fixed at boot.
double counterFrequency() {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return double(frequency.QuadPart);
}

} // namespace

// The performance counter counts from system start, never goes back, and
// has a resolution under a microsecond.
double nowSeconds() {
    static const double frequency = counterFrequency();
    LARGE_INTEGER count;
    QueryPerformanceCounter(&count);
    return double(count.QuadPart) / frequency;
}

// Sleep's resolution is the system timer's period: 1 ms while a
// FineTimerPeriod lives, else often 15.6 ms.
void sleepMilliseconds(int ms) {
    Sleep(DWORD(ms));
}

FineTimerPeriod::FineTimerPeriod() : set_(timeBeginPeriod(1) == TIMERR_NOERROR) {}

FineTimerPeriod::~FineTimerPeriod() {
    if (set_)
        timeEndPeriod(1);
}

} // namespace digitloom
