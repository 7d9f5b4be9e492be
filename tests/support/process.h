// Programs started by the tests: with a chosen command line, environment and
// standard streams, or on a pseudo-terminal of their own; waited for with a
// timeout, read in /proc while they run, and killed if a test leaves one
// running.
#pragma once

#include "support/scratch.h"

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace testkit {

// A variable to set in the program's environment, or to remove (no value).
struct EnvironmentChange {
    std::string name;
    std::optional<std::string> value;
};

// An X client of display only: DISPLAY set, WAYLAND_DISPLAY removed.
// What programs under test get for DBUS_SESSION_BUS_ADDRESS: an address
// no bus answers at. With the variable unset, a program that asks for the
// session bus (SDL does) has libdbus start one through dbus-launch, which
// outlives the test and leaves its socket in /tmp.
inline constexpr const char* kNoSessionBus = "disabled:";

std::vector<EnvironmentChange> onDisplay(const std::string& display);
// No display of any kind: DISPLAY and WAYLAND_DISPLAY removed, and
// XDG_RUNTIME_DIR too, where a compositor's socket is found without
// WAYLAND_DISPLAY.
std::vector<EnvironmentChange> withoutDisplay();

// Where standard output and standard error go.
enum class Output {
    Shared,    // the test's own (or the terminal, for a program started on one)
    Discarded, // /dev/null
    Captured,  // files read back with capturedOut() and capturedErr()
};

// The read end of a pipe that holds bytes (none when null) and whose write
// end is closed, for a program's standard input; -1 when it cannot be made.
int closedPipe(const char* bytes);

struct Launch {
    std::vector<std::string> argv = {}; // argv[0] is the program: a path, or a name found on PATH
    std::vector<EnvironmentChange> environment = {}; // changes to the test's environment
    int input = -1; // standard input (taken over: closed here once started); -1 for /dev/null
    Output output = Output::Shared;
    std::vector<int> passOn = {}; // further descriptors (3 or more) it keeps, left open here
    long fileSizeLimit = -1;      // RLIMIT_FSIZE in bytes, when 0 or more
};

// A descriptor closed when this goes away.
class UniqueFd {
  public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    ~UniqueFd();

    int get() const { return fd_; }

  private:
    int fd_ = -1;
};

class Process {
  public:
    // Throws std::runtime_error when the program cannot be set up or started.
    static Process start(const Launch& launch);
    // The program in a new session whose controlling terminal is the slave
    // side of a new pseudo-terminal; terminal() is the master side. Standard
    // input, output and error are that terminal unless launch says otherwise
    // (an input descriptor, or output discarded or captured).
    static Process startOnTerminal(const Launch& launch);

    Process(Process&& other) noexcept;
    Process& operator=(Process&&) = delete;
    ~Process(); // kills the program with SIGKILL if it is still running

    pid_t pid() const { return pid_; }
    int terminal() const { return terminal_.get(); }
    // The terminal's settings before the program started, which it is to
    // leave as it found them (read here, since a program quick to take its
    // terminal has often changed them before the caller could look).
    const termios& terminalAtStart() const { return terminalAtStart_; }

    bool running();
    // The raw wait status once the program has ended, or nothing on timeout.
    std::optional<int> waitExit(std::chrono::milliseconds timeout);
    // The raw wait status, waiting however long it takes.
    int waitExit();

    // Seen in /proc while it runs: resident memory in KiB, open descriptors,
    // and CPU time used so far (user and system) in seconds.
    long residentKiB() const;
    int openDescriptors() const;
    double cpuSeconds() const;

    // What it wrote so far, when its output is captured.
    std::string capturedOut() const;
    std::string capturedErr() const;

  private:
    Process() = default;
    static Process launch(const Launch& launch, bool onTerminal);

    pid_t pid_ = -1;
    std::optional<int> status_; // once reaped
    UniqueFd terminal_;
    termios terminalAtStart_{};
    std::optional<ScratchDir> capture_; // holds the files "out" and "err"
};

// A process as /proc/PID/stat shows it.
struct ProcessStat {
    char state = '?'; // R, S, D, Z (ended, not yet reaped), X (dead), ...
    pid_t parent = 0;
    long userTicks = 0, systemTicks = 0; // CPU time used, in clock ticks (sysconf(_SC_CLK_TCK))
};
// Nothing when the process is gone, or its entry cannot be read.
std::optional<ProcessStat> processStat(pid_t pid);

struct Finished {
    int status = -1; // the exit status, or 128 + the signal that ended it
    std::string out, err;
};

// Runs a program to its end with its output captured (launch.output is
// ignored) and waits for it however long it takes.
Finished run(const Launch& launch);

} // namespace testkit
