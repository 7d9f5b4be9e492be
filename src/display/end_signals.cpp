/*
 * Passes a signal from its handler to ordinary code through a single atomic, which takeEndSignal
 * empties.
 */
#include "display/end_signals.h"

#include <atomic>

#include <pthread.h>

namespace digitloom {
namespace {

// The last end signal received, 0 for none. Written only by the handler.
std::atomic<int> endSignal{0};
// A handler may interrupt any instruction, so an atomic built on a lock could deadlock there.
static_assert(std::atomic<int>::is_always_lock_free);

void onEndSignal(int signal) {
    endSignal.store(signal, std::memory_order_relaxed);
}

constexpr int kEndSignals[] = {SIGINT, SIGTERM, SIGHUP};

} // namespace

void installEndSignalHandlers() {
    struct sigaction action {};
    action.sa_handler = onEndSignal;
    sigemptyset(&action.sa_mask);
    for (int s : kEndSignals)
        sigaction(s, &action, nullptr);
}

void setEndSignalsBlocked(bool blocked) {
    sigset_t set;
    sigemptyset(&set);
    for (int s : kEndSignals)
        sigaddset(&set, s);
    pthread_sigmask(blocked ? SIG_BLOCK : SIG_UNBLOCK, &set, nullptr);
}

bool takeEndSignal() {
    // Reading and clearing in one step loses no signal that lands between them; several before a
    // call count as one.
    return endSignal.exchange(0, std::memory_order_relaxed) != 0;
}

sigset_t noSignals() {
    sigset_t set;
    sigemptyset(&set);
    return set;
}

} // namespace digitloom
