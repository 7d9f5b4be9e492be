// The screen saver daemon's list of display modes, as a user keeps it in
// ~/.xscreensaver: adding this saver to it while keeping every mode already
// there. A package cannot extend the list; the daemon reads it from the
// user's file (the `programs:` resource) and adds to the end of it every mode
// of the system's list whose name it does not hold.
//
// The file is X resources without the leading '*': `key: value` lines, a
// backslash before the newline continues a line, and in the value `\n`
// separates the modes. A mode is `[-] [visual:] ["name"] command`, '-'
// meaning switched off; the daemon's list and its dialog's titles show the
// name, or else the program's file name with its first letter raised. A line
// ends at its newline: a carriage return before it stays in the line, so in
// a file with CRLF line ends a backslash before it continues nothing.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace digitloom {

enum class HackListChange {
    Unchanged, // a mode running this program is there already, with a name
    Added,     // the mode was added
    Named,     // modes running this program were there without a name: given it
};

struct HackListEdit {
    HackListChange change = HackListChange::Unchanged;
    std::string text; // the file's new text (unless Unchanged)
};

// Adds `mode`, `"name" command` (its program's file name is what identifies
// it), to the list in the text of an .xscreensaver file ("" for none): at the
// end of its `programs:` list, in the layout the daemon's settings dialog
// writes, or as a `programs:` line of its own at the end of the file when
// there is none; with the file's own line ends (CRLF or LF). Where modes
// running the program are there already, those with no name of their own are
// given the mode's name. Every other byte stays as it was, but for one case:
// the daemon takes a `selected:` number past the file's own list for none,
// and the number just past it, which would name ours, becomes -1.
HackListEdit addToHackList(const std::string& text, const std::string& mode);

// The modes the text of an .xscreensaver file lists itself, in order, each
// with its blanks trimmed (the daemon adds its own behind them).
std::vector<std::string> hackListModes(const std::string& text);

enum class HackListOutcome { Added, Named, AlreadyThere, Failed };

// addToHackList on the file at `file` (missing: none yet), replaced whole as
// saver/safe_replace.h does it; a symbolic link is followed and its target
// replaced. A file that another program writes meanwhile is read again, a few
// times at most; one that the daemon's settings dialog of its owner has open
// is left alone, since the dialog writes the list it read over the file when
// it next saves. `error` gets one line on failure.
HackListOutcome addToHackListFile(const std::filesystem::path& file, const std::string& mode,
                                  std::string& error);

} // namespace digitloom
