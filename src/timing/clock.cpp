// The operating system's clock and sleep for the pacer. Kept apart from the
// pacer's arithmetic (pacer.cpp), which then builds where there is no thread
// to sleep: the web page paces with the pacer and a clock of its own.
#include "timing/pacer.h"

#include <chrono>
#include <thread>

namespace digitloom {

// steady_clock is CLOCK_MONOTONIC here: nanoseconds since boot.
double nowSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void sleepMilliseconds(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

} // namespace digitloom
