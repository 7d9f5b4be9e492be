/*
 * Polls a condition against a steady clock, which changes to the system time do not disturb.
 */
#include "support/wait.h"

#include <thread>

namespace testkit {

bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout,
               std::chrono::milliseconds every) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (condition())
            return true;
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline)
            return false;
        // With a timeout of 12 ms and steps of 5, quick tries fall at about 0, 5, 10 and 12 ms.
        std::this_thread::sleep_until(std::min(now + every, deadline));
    }
}

} // namespace testkit
