#include "render/stop_signal.h"

#include <csignal>
#include <initializer_list>

namespace digitloom {
namespace {

// The signal that asked us to stop, 0 while none has. Written only by the
// handler; a signal handler has nowhere else to leave it.
volatile std::sig_atomic_t stopSignal = 0;

extern "C" void noteStop(int signal) {
    stopSignal = signal;
}

} // namespace

void installStopSignals() {
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        std::signal(signal, noteStop);
    std::signal(SIGXFSZ, SIG_IGN);
}

bool stopRequested() {
    return stopSignal != 0;
}

void raiseStopSignal() {
    const int signal = stopSignal;
    if (signal == 0)
        return;
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

} // namespace digitloom
