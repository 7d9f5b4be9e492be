// SIGINT, SIGTERM and SIGHUP, taken as a request to close the window. Their
// handler only notes the signal; the display's thread, the one thread that
// leaves them unblocked, turns it into a close request, in window and
// console mode alike. On Windows (end_signals_win32.cpp) the console's
// Ctrl+C, Ctrl+Break and close stand for them, and nothing is blocked.
#pragma once

#include <csignal>

namespace digitloom {

// Installs the handler, without SA_RESTART, so that a wait in progress on the
// display's thread returns early and the signal is seen at once.
void installEndSignalHandlers();

// Blocks or unblocks the end signals in the calling thread. Threads started
// while they are blocked inherit that.
void setEndSignalsBlocked(bool blocked);

// Whether an end signal has come since the last call.
bool takeEndSignal();

#ifndef _WIN32
// The signal mask with nothing blocked, for waits that end on a signal.
sigset_t noSignals();
#endif

} // namespace digitloom
