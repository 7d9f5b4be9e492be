// The command line of digitloom-saver, read with no side effects: where to
// draw, as a screen saver's daemon or a user asks.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace digitloom {

enum class SaverPlace {
    OwnWindow,   // an ordinary window of its own
    GivenWindow, // a window that another program made
};

struct SaverRequest {
    SaverPlace place = SaverPlace::OwnWindow;
    unsigned long window = 0; // for GivenWindow; 0 is the screen's root window
    bool wholeFactorsOnly = false;
};

enum class SaverOutcome { Run, Help, Version, Error };

struct SaverParse {
    SaverOutcome outcome = SaverOutcome::Error;
    SaverRequest request; // when outcome is Run
    std::string error;    // one line, no program name, when outcome is Error
};

// Reads the arguments after the program name, with the value of the
// environment variable XSCREENSAVER_WINDOW (empty: not set), which a screen
// saver daemon sets to the window it made. Options may have one dash or two.
// --window-id ID (its value next, or after '=') wins over --root, which draws
// in the daemon's window, else in the root window.
SaverParse parseSaverArguments(const std::vector<std::string>& args,
                               const std::string& daemonWindow);

// An X window id: "0x" or "0X" and hexadecimal digits in either case, or
// decimal; not 0, and within 32 bits.
std::optional<unsigned long> parseWindowId(const std::string& text);

// The help text and the version line, each ending in a newline.
std::string saverHelpText();
std::string saverVersionText();

} // namespace digitloom
