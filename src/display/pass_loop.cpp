/*
 * Gives runPasses its Linux clock, sleep and thread priority, with times on CLOCK_MONOTONIC.
 */
#include "display/pass_loop.h"

#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

namespace digitloom {

std::int64_t monotonicNanoseconds() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return std::int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

void sleepUntil(std::int64_t ns) {
    const timespec until{time_t(ns / 1'000'000'000), long(ns % 1'000'000'000)};
    // The deadline is absolute, so one already past returns at once; a signal's early return is
    // not retried.
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr);
}

void raiseThreadPriority() {
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), -5); // best effort
}

} // namespace digitloom
