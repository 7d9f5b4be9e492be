/*
 * Gives the daemon tests their view of the running system and the command lines they start
 * programs with. Process questions are answered from fresh readings of /proc, so two calls can
 * disagree as processes come and go, and a process that can no longer be read counts as ended. The
 * waiting functions poll the screen, the log or a process until a condition holds or time runs
 * out, and leave -1 in each time not reached. The command builders only assemble arguments; the
 * caller runs them, and Staged must outlive whatever uses its folders.
 */
#include "daemon/watch.h"

#include "support/wait.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <bit>
#include <csignal>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>

#include <unistd.h>

namespace watch {

long msSince(Clock::time_point start) {
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

std::vector<ProcEntry> allProcesses() {
    std::vector<ProcEntry> found;
    // Processes come and go while the folder is read: an entry that vanishes
    // on the way is skipped, and an error ends the reading rather than the
    // test.
    std::error_code error;
    for (fs::directory_iterator entry("/proc", error), end; !error && entry != end;
         entry.increment(error)) {
        const std::string name = entry->path().filename();
        // Only the folders named by a number are processes; /proc also holds entries such as
        // "meminfo" and "self".
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const auto pid = static_cast<pid_t>(std::stol(name));
        const std::optional<testkit::ProcessStat> stat = testkit::processStat(pid);
        if (!stat)
            continue;
        // A failed read leaves the executable empty but keeps the entry, so treeBelow can still
        // follow its parent link while running() does not match it to a real path.
        std::error_code unreadable; // a process of another user, or one just ended
        found.push_back(
            {pid, stat->parent, stat->state, fs::read_symlink(entry->path() / "exe", unreadable)});
    }
    return found;
}

// The live processes (not ended) running this executable.
std::vector<pid_t> running(const fs::path& executable) {
    std::vector<pid_t> pids;
    for (const ProcEntry& p : allProcesses())
        if (p.executable == executable && p.state != 'Z' && p.state != 'X')
            pids.push_back(p.pid);
    return pids;
}

bool ended(pid_t pid) {
    const std::optional<testkit::ProcessStat> stat = testkit::processStat(pid);
    return !stat || stat->state == 'Z' || stat->state == 'X';
}

// Every process below root: its children, theirs, and so on.
std::vector<ProcEntry> treeBelow(pid_t root) {
    const std::vector<ProcEntry> all = allProcesses();
    std::vector<ProcEntry> found;
    // Serves as a queue that grows while it is walked, hence the index instead of iterators, which
    // push_back could invalidate. With root 10, its child 11 and 11's child 12, it becomes 10, 11,
    // 12, and found gets 11 and 12 without the root. All levels come from one snapshot, so a
    // process started later is missed.
    std::vector<pid_t> parents{root};
    for (std::size_t i = 0; i < parents.size(); ++i)
        for (const ProcEntry& p : all)
            if (p.parent == parents[i]) {
                found.push_back(p);
                parents.push_back(p.pid);
            }
    return found;
}

std::vector<pid_t> descendantsOf(pid_t root) {
    std::vector<pid_t> pids;
    for (const ProcEntry& p : treeBelow(root))
        pids.push_back(p.pid);
    return pids;
}

// The walk follows parent links, and children of an ended process are given another parent, so it
// must happen before the program itself ends.
void killWhatItStarted(testkit::Process& process) {
    if (process.running())
        for (const pid_t pid : descendantsOf(process.pid()))
            kill(pid, SIGKILL);
}

std::string environmentValue(pid_t pid, const std::string& name) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/environ");
    // Entries end in a zero byte, not a newline. The "=" in the comparison keeps HOME from
    // matching HOMEDIR=. A variable set to nothing, one not set and an unreadable process all give
    // an empty string.
    for (std::string entry; std::getline(file, entry, '\0');)
        if (entry.starts_with(name + "="))
            return entry.substr(name.size() + 1);
    return {};
}

std::vector<std::string> commandLine(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/cmdline");
    std::vector<std::string> args;
    for (std::string arg; std::getline(file, arg, '\0');)
        args.push_back(arg);
    return args;
}

pid_t firstRunning(const fs::path& executable) {
    for (const pid_t pid : running(executable))
        if (!commandLine(pid).empty())
            return pid;
    return 0;
}

std::vector<std::uint32_t> grabScreen(const testkit::XServer& server) {
    return e2e::grabWindow(server.connection(), DefaultRootWindow(server.connection()),
                           server.width(), server.height());
}

// Compares the ratios by cross-multiplying, which avoids fractions. 1920 x 1080 is wider than 4:3
// (5760 >= 4320), so the height decides: 1440 x 1080 at x 240. 1280 x 1024 is taller (3840 <
// 4096), so the width decides: 1280 x 960 at y 32.
e2e::Shown pictureArea(int width, int height) {
    if (width * 3 >= height * 4) {
        const int w = height * 4 / 3;
        return {(width - w) / 2, 0, w, height};
    }
    const int h = width * 3 / 4;
    return {0, (height - h) / 2, width, h};
}

Showing waitForPicture(const testkit::XServer& server, Clock::time_point since,
                       std::chrono::milliseconds timeout) {
    const e2e::Shown area = pictureArea(server.width(), server.height());
    Showing showing;
    // Each round overwrites the fill, so after a timeout the last reading is there to report. The
    // first light is noted once, while it is still negative. Both times can be late by a polling
    // interval and the time a grab takes.
    const bool filled = testkit::waitUntil(
        [&] {
            showing.fill = e2e::fillOf(grabScreen(server), server.width(), server.height(), area);
            if (showing.firstLightMs < 0 && showing.fill.litInside > 0)
                showing.firstLightMs = msSince(since);
            return showing.fill.whole();
        },
        timeout, std::chrono::milliseconds(50));
    if (filled)
        showing.filledMs = msSince(since);
    return showing;
}

// --- the daemon's log ------------------------------------------------------

std::string linesWith(const std::string& log, const std::vector<std::string>& words) {
    std::istringstream lines(log);
    std::string found;
    for (std::string line; std::getline(lines, line);)
        for (const std::string& word : words)
            if (line.find(word) != std::string::npos) {
                found += line + "\n";
                // A line holding several of the words is taken only once.
                break;
            }
    return found;
}

std::string sanitizerReports(const std::string& log) {
    // Undefined-behaviour reports say "runtime error" on a line that need not name a sanitizer, so
    // both words are searched.
    return linesWith(log, {"Sanitizer", "runtime error"});
}

std::string saverEnds(const std::string& log) {
    return linesWith(log, {"child pid"});
}

Unblanking watchUnblanking(pid_t saver, const std::function<std::string()>& log,
                           Clock::time_point since) {
    Unblanking u;
    // The closing space keeps pid 123 from matching a line about pid 1234.
    const std::string killing = "killing pid " + std::to_string(saver) + " ";
    // The saver's end is accepted as well as the log line, so a saver that goes without one does
    // not use up the whole wait; toldMs is then when the end was seen.
    if (!testkit::waitUntil(
            [&] { return ended(saver) || log().find(killing) != std::string::npos; },
            std::chrono::seconds(15), std::chrono::milliseconds(2)))
        return u;
    u.toldMs = msSince(since);
    const Clock::time_point told = Clock::now();
    if (!testkit::waitUntil([&] { return ended(saver); }, std::chrono::seconds(1),
                            std::chrono::milliseconds(2)))
        return u;
    // Counted from the moment the kill was noticed, not from `since`: noticed at 3000 ms and gone
    // 40 ms later gives 40 here and about 3040 in goneMs.
    u.afterToldMs = msSince(told);
    u.goneMs = msSince(since);
    return u;
}

Staged::Staged() {
    // DESTDIR is put before the prefix, so files meant for /usr land in root/usr, where
    // saverFolder and dataFolder point.
    const testkit::Finished install =
        testkit::run({.argv = {CMAKE_COMMAND_PATH, "--install", DIGITLOOM_BUILD_DIR, "--prefix",
                               "/usr", "--component", "Unspecified"},
                      .environment = {{"DESTDIR", root.string()}},
                      .output = testkit::Output::Captured});
    if (install.status != 0)
        throw std::runtime_error("cannot install the build: " + install.err);
    // Sets mode 0755 on the scratch folder, as another user must be able to pass through it to
    // reach the installed files.
    fs::permissions(scratch.path, fs::perms::owner_all | fs::perms::group_read |
                                      fs::perms::group_exec | fs::perms::others_read |
                                      fs::perms::others_exec);
}

std::vector<std::string> withSaverInPlace(const Staged& staged,
                                          const std::vector<std::string>& argv) {
    // An overlay whose upper layer is the staged folder: the system's own
    // files there stay in sight. unshare makes the mounts private, so none of
    // it reaches the rest of the system, and it goes with the last process.
    std::vector<std::string> command = {
        "unshare",
        "--mount",
        "--",
        "sh",
        "-c",
        "mount -t overlay digitloom -o \"lowerdir=$1:/usr/libexec/xscreensaver\" "
        "/usr/libexec/xscreensaver && shift && exec \"$@\"",
        "sh",
        staged.saverFolder.string()};
    // The second "sh" becomes $0 and the staged folder $1; after the shift, "$@" is exactly argv,
    // with no second round of quoting. The leftmost lowerdir lies on top, so a staged file hides a
    // system file of the same name. If the mount fails, the && keeps the command from running.
    command.insert(command.end(), argv.begin(), argv.end());
    return command;
}

std::vector<std::string> asUser(const std::vector<std::string>& environment,
                                const std::vector<std::string>& argv) {
    std::vector<std::string> command;
    // Only root can change user; otherwise the command keeps the current one. Clearing the groups
    // drops root's supplementary groups, which a change of uid and gid leaves in place.
    if (geteuid() == 0)
        command = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"};
    command.push_back("env");
    command.push_back("-i");
    // env reads NAME=value arguments until the first one without "=", which it runs, so the
    // environment has to come before argv.
    command.insert(command.end(), environment.begin(), environment.end());
    command.insert(command.end(), argv.begin(), argv.end());
    return command;
}

void handToUser(const fs::path& path) {
    // Changes the owner and group of this path alone, not of what lies inside it, and does nothing
    // unless run as root.
    if (geteuid() == 0 && chown(path.c_str(), kNobody, kNobody) != 0)
        throw std::runtime_error("cannot hand " + path.string() + " to nobody");
}

} // namespace watch
