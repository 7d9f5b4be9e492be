#include "display/console.h"

#include "display/end_signals.h"

#include <cerrno>
#include <cstdint>

#include <poll.h>
#include <unistd.h>

namespace digitloom {

Console::~Console() {
    if (terminalChanged)
        tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
}

void takeTerminal(Console& c) {
    if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &c.savedTerminal) != 0)
        return;
    termios raw = c.savedTerminal;
    raw.c_lflag &= ~tcflag_t(ICANON | ECHO);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    c.terminalChanged = tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0;
}

void serveConsole(Console& c, KeyQueue& keys) {
    const sigset_t none = noSignals();
    while (!keys.anyQueued.load(std::memory_order_acquire)) {
        pollfd input{STDIN_FILENO, POLLIN, 0};
        // End signals stay blocked except inside the wait, so none can slip in
        // between the test above and the wait.
        ppoll(&input, c.inputOpen ? 1 : 0, nullptr, &none);
        if (takeEndSignal())
            pushKey(keys, closeKey());
        if (c.inputOpen && (input.revents & (POLLIN | POLLHUP | POLLERR))) {
            std::uint8_t bytes[64];
            const ssize_t n = read(STDIN_FILENO, bytes, sizeof bytes);
            for (ssize_t i = 0; i < n; ++i)
                pushKey(keys, characterKey(bytes[i]));
            if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN))
                c.inputOpen = false; // end of input: from now on only signals end the program
        }
    }
}

} // namespace digitloom
