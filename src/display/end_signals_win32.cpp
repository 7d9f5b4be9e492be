// The end signals on Windows: a console's Ctrl+C, Ctrl+Break and close
// (where the program was started from one) come to a handler on a thread of
// the system's, which only notes them; the display's thread turns them into
// a close request at its next pass. There is no signal mask to keep.
#include "display/end_signals.h"

#include <atomic>

#include <windows.h>

namespace digitloom {
namespace {

std::atomic<bool> endRequested{false};

BOOL WINAPI onConsoleControl(DWORD) {
    endRequested.store(true, std::memory_order_relaxed);
    return TRUE; // handled: the display ends the program in its own time
}

} // namespace

void installEndSignalHandlers() {
    SetConsoleCtrlHandler(onConsoleControl, TRUE);
}

void setEndSignalsBlocked(bool) {}

bool takeEndSignal() {
    return endRequested.exchange(false, std::memory_order_relaxed);
}

} // namespace digitloom
