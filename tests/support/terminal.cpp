/*
 * Polls the terminal's settings until canonical input is off; a failed tcgetattr counts as not yet
 * and is retried.
 */
#include "support/terminal.h"

#include "support/wait.h"

namespace testkit {

std::optional<termios> waitForRawMode(int terminal, std::chrono::milliseconds timeout) {
    termios seen{};
    const bool raw = waitUntil(
        [&] { return tcgetattr(terminal, &seen) == 0 && (seen.c_lflag & ICANON) == 0; }, timeout);
    return raw ? std::optional<termios>(seen) : std::nullopt;
}

} // namespace testkit
