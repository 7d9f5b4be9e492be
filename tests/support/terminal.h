// Watching a program's terminal from the master side of its pseudo-terminal.
#pragma once

#include <termios.h>

#include <chrono>
#include <optional>

namespace testkit {

using namespace std::chrono_literals;

// The terminal's settings once the program on it has switched it out of
// line-by-line input (ICANON off), or nothing if it has not within timeout.
std::optional<termios> waitForRawMode(int terminal, std::chrono::milliseconds timeout = 2s);

} // namespace testkit
