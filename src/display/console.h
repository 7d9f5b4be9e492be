// Console mode: with no display to open, the program runs on with no picture
// and ends on a key typed in its terminal. While it runs, the terminal takes
// keys one by one without echoing them; its settings come back however the
// program ends. When standard input is not a terminal, any byte that arrives
// is a key, and at end of input only a signal ends the program.
#pragma once

#include "display/keys.h"

#include <termios.h>

namespace digitloom {

struct Console {
    Console() = default;
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;
    ~Console(); // gives the terminal its settings back

    bool terminalChanged = false;
    termios savedTerminal{};
    bool inputOpen = true; // false after end of input
};

// Puts a terminal on standard input into unbuffered, unechoed input.
void takeTerminal(Console& console);

// Queues each byte read from standard input as a character key, and an end
// signal as a close request, until the first key is queued.
void serveConsole(Console& console, KeyQueue& keys);

} // namespace digitloom
