// The command line of digitloom-saver, read with no side effects: where to
// draw, as a screen saver's daemon or a user asks.
#pragma once

#include "cli/command_line.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace digitloom {

enum class SaverPlace {
    OwnWindow,   // an ordinary window of its own
    GivenWindow, // a window that another program made
};

// Where in the pattern's run it opens: on a given frame (by default the blank
// page, frame 0), or on one picked at random from its whole run.
enum class SaverStart { AtFrame, Random };

struct SaverRequest {
    SaverPlace place = SaverPlace::OwnWindow;
    unsigned long window = 0; // for GivenWindow; 0 is the screen's root window
    bool wholeFactorsOnly = false;
    std::string display; // the X display to use; empty: $DISPLAY
    SaverStart start = SaverStart::AtFrame;
    std::int64_t startFrame = 0; // for AtFrame: 0 is the blank page
    // Instead of showing anything: add this program to the user's list of
    // display modes in ~/.xscreensaver (saver/hack_list.h).
    bool addToDaemonList = false;
};

using SaverParse = ParsedCommand<SaverRequest>;

// Reads the arguments after the program name, as cli/command_line.h does
// with one dash or two (-root, --root), with the value of the environment
// variable XSCREENSAVER_WINDOW (empty: not set), which a screen saver daemon
// sets to the window it made. --window-id ID wins over --root, which draws
// in the daemon's window, else in the root window. --help and --version
// (-h, -V) win as soon as they are met.
SaverParse parseSaverArguments(const std::vector<std::string>& args,
                               const std::string& daemonWindow);

// An X window id: "0x" or "0X" and hexadecimal digits in either case, or
// decimal; not 0, and within 32 bits.
std::optional<unsigned long> parseWindowId(const std::string& text);

// The help text and the version line, each ending in a newline; the help
// lists the options that parseSaverArguments reads.
std::string saverHelpText();
std::string saverVersionText();

} // namespace digitloom
