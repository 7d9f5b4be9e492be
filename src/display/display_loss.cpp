// Kept apart from the rest of the display code: Xlib's headers define macros
// (None, Bool, Status) that collide with other code.
#include "display/display_loss.h"

#include <X11/Xlib.h>

#include <csignal>
#include <unistd.h>

namespace digitloom {
namespace {

// Called on the thread that met the error, which cannot return to Xlib. The
// window died with the server and the terminal is untouched in window mode,
// so there is nothing left to restore: end the process without running
// destructors under the program's other thread.
int onDisplayLost(Display*) {
    _exit(0);
}

// A failed request leaves the program able to go on: at worst an update of a
// window that is going away is missed.
int onRequestFailed(Display*, XErrorEvent*) {
    return 0;
}

} // namespace

void endQuietlyOnDisplayLoss() {
    // A write to a server that has gone would otherwise end the process with
    // SIGPIPE before Xlib could report the loss; ignored, the write fails and
    // the loss is reported.
    std::signal(SIGPIPE, SIG_IGN);
    XSetIOErrorHandler(onDisplayLost);
    XSetErrorHandler(onRequestFailed);
}

} // namespace digitloom
