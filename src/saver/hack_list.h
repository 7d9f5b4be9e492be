// The screen saver daemon's list of display modes, as a user keeps it in
// ~/.xscreensaver: adding this saver to it while keeping every mode already
// there. A package cannot extend the list; the daemon reads it from the
// user's file (the `programs:` resource) and adds to the end of it every mode
// of the system's list whose name it does not hold.
//
// The file is X resources without the leading '*': `key: value` lines, a
// backslash before the newline continues a line, and in the value `\n`
// separates the modes. A mode is `[-] [visual:] ["name"] command`, '-'
// meaning switched off.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace digitloom {

struct HackListEdit {
    bool added = false; // false: a mode running this program is there already
    std::string text;   // the file's new text (when added)
};

// Adds the mode `command` (its program's file name is what identifies it) to
// the list in the text of an .xscreensaver file ("" for none): at the end of
// its `programs:` list, in the layout the daemon's settings dialog writes,
// or as a `programs:` line of its own at the end of the file when there is
// none. Every other byte stays as it was, but for one case: the daemon takes
// a `selected:` number past the file's own list for none, and the number just
// past it, which would name ours, becomes -1.
HackListEdit addToHackList(const std::string& text, const std::string& command);

// The modes the text of an .xscreensaver file lists itself, in order, each
// with its blanks trimmed (the daemon adds its own behind them).
std::vector<std::string> hackListModes(const std::string& text);

enum class HackListOutcome { Added, AlreadyThere, Failed };

// addToHackList on the file at `file` (missing: none yet). The new text goes
// to a temporary file beside it, with the old file's mode, and is renamed over
// it; a symbolic link is followed and its target replaced. `error` gets one
// line on failure.
HackListOutcome addToHackListFile(const std::filesystem::path& file, const std::string& command,
                                  std::string& error);

} // namespace digitloom
