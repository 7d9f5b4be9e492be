// What the tests of the programs that run screen savers share: the
// processes as /proc shows them, the screen read through another X
// connection, how it departs from the picture filling its 4:3 part, and this
// build installed as Debian's package installs it, brought into the system's
// folders for one test's processes only (a private mount namespace).
#pragma once

#include "e2e/session.h"
#include "support/process.h"
#include "support/scratch.h"
#include "support/x_server.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace watch {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

long msSince(Clock::time_point start);

// --- processes, as /proc shows them ---------------------------------------

struct ProcEntry {
    pid_t pid = 0, parent = 0;
    char state = '?'; // R, S, D, Z (ended, not yet reaped), ...
    fs::path executable;
};

std::vector<ProcEntry> allProcesses();
// The live processes (not ended) running this executable.
std::vector<pid_t> running(const fs::path& executable);
// Gone, or a zombie waiting for its parent.
bool ended(pid_t pid);
// Every process below root: its children, theirs, and so on.
std::vector<pid_t> descendantsOf(pid_t root);
// The same, as /proc shows each of them.
std::vector<ProcEntry> treeBelow(pid_t root);
// Kills what a program started, while the program still runs (its own end
// is the Process's): the daemons' and lockers' helpers on a test's way out.
void killWhatItStarted(testkit::Process& process);
std::string environmentValue(pid_t pid, const std::string& name);
std::vector<std::string> commandLine(pid_t pid);
// The first live process running this executable whose arguments can be read
// (in the midst of its exec a process already shows the new program but not
// yet its arguments); 0 when there is none.
pid_t firstRunning(const fs::path& executable);

// --- the screen -----------------------------------------------------------

// The screen as shown, read through the root window (which takes in every
// window on it), 0xRRGGBB per pixel, row by row.
std::vector<std::uint32_t> grabScreen(const testkit::XServer& server);

// The largest 4:3 area centred on the screen: where the picture belongs.
e2e::Shown pictureArea(int width, int height);

// Waits up to `timeout` for the screen to show the picture filling its 4:3
// part; the last reading in `fill`, and how long until the first lit pixel
// in the area and until the whole picture (-1: never) from `since`.
struct Showing {
    e2e::Fill fill;
    long firstLightMs = -1;
    long filledMs = -1;
};
Showing waitForPicture(const testkit::XServer& server, Clock::time_point since,
                       std::chrono::milliseconds timeout);

// --- the daemon's log ------------------------------------------------------

// The lines of the log that hold any of these words.
std::string linesWith(const std::string& log, const std::vector<std::string>& words);
// A sanitizer's report, which the saver writes to its standard error: the
// daemon's log.
std::string sanitizerReports(const std::string& log);
// A display mode that ended by itself (that could not start, or crashed), as
// the daemon notices it.
std::string saverEnds(const std::string& log);

// The saver's end after the daemon was told to unblank at `since`: first the
// daemon's own "killing pid N" in its log (its helper that runs display
// modes now and then takes the unblanking only at its next timeout, seconds
// later), then the saver gone, which is the saver's part. Milliseconds, -1
// for what never came: the kill within 15 s, the end within 1 s of it.
struct Unblanking {
    long toldMs = -1; // since `since`
    long goneMs = -1; // since `since`
    long afterToldMs = -1;
};
Unblanking watchUnblanking(pid_t saver, const std::function<std::string()>& log,
                           Clock::time_point since);

// --- this build, installed where the system's savers are -----------------

// The build installed under a scratch folder as the package installs it
// (prefix /usr), open to every user: the saver's folder, the settings file
// and the desktop entry, each at the path the package gives it, below root.
struct Staged {
    testkit::ScratchDir scratch{"digitloom-staged"};
    fs::path root = scratch.path / "root";
    fs::path saverFolder = root / "usr/libexec/xscreensaver";
    fs::path dataFolder = root / "usr/share";
    Staged();
};

// Where the installed saver runs from, once brought into place.
inline const fs::path kInstalledSaver = "/usr/libexec/xscreensaver/digitloom-saver";

// A command line run in a mount namespace of its own, where the staged
// saver's folder lies over the system's /usr/libexec/xscreensaver (the
// system's display modes stay visible beside it). Needs root; the rest of the
// system sees nothing of it.
std::vector<std::string> withSaverInPlace(const Staged& staged,
                                          const std::vector<std::string>& argv);

// The unprivileged user a test run as root runs the daemons as (Debian's
// nobody), and the command line that does so: through setpriv, with only the
// environment given.
inline constexpr uid_t kNobody = 65534;
std::vector<std::string> asUser(const std::vector<std::string>& environment,
                                const std::vector<std::string>& argv);

// A folder open to the tests' user, handed to it when that is nobody.
void handToUser(const fs::path& path);

} // namespace watch
