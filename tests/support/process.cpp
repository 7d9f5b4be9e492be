#include "support/process.h"

#include "support/wait.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string_view>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace testkit {

std::vector<EnvironmentChange> onDisplay(const std::string& display) {
    return {{"DISPLAY", display},
            {"WAYLAND_DISPLAY", std::nullopt},
            {"DBUS_SESSION_BUS_ADDRESS", kNoSessionBus}};
}

std::vector<EnvironmentChange> withoutDisplay() {
    return {{"DISPLAY", std::nullopt},
            {"WAYLAND_DISPLAY", std::nullopt},
            {"XDG_RUNTIME_DIR", std::nullopt}};
}

int closedPipe(const char* bytes) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return -1;
    const bool written =
        bytes == nullptr || write(fds[1], bytes, std::strlen(bytes)) == ssize_t(std::strlen(bytes));
    close(fds[1]);
    if (!written) {
        close(fds[0]);
        return -1;
    }
    return fds[0];
}

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0)
            close(fd_);
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

UniqueFd::~UniqueFd() {
    if (fd_ >= 0)
        close(fd_);
}

namespace {

[[noreturn]] void fail(const std::string& what) {
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

// fd moved to a number of 3 or more, close-on-exec, so that setting up the
// standard streams in the child can never overwrite it. Takes fd over.
UniqueFd aboveStandardStreams(int fd) {
    if (fd < 0)
        fail("no descriptor");
    const int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    close(fd);
    if (moved < 0)
        fail("fcntl");
    return UniqueFd(moved);
}

UniqueFd openFile(const std::string& path, int flags) {
    return aboveStandardStreams(open(path.c_str(), flags | O_CLOEXEC, 0600));
}

// The file execve is to run: argv[0] itself when it holds a slash, else the
// first executable of that name on PATH (execvp would search in the child,
// where only async-signal-safe calls may be made).
std::string findProgram(const std::string& name) {
    if (name.find('/') != std::string::npos)
        return name;
    const char* path = std::getenv("PATH");
    std::string_view dirs = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
    for (;;) {
        const std::size_t colon = dirs.find(':');
        const std::string dir(dirs.substr(0, colon));
        const std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate;
        if (colon == std::string_view::npos)
            return name; // execve fails, and the child ends with status 127
        dirs.remove_prefix(colon + 1);
    }
}

std::vector<std::string> environmentWith(const std::vector<EnvironmentChange>& changes) {
    std::vector<std::string> entries;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string_view entry(*e);
        const std::string_view name = entry.substr(0, entry.find('='));
        if (std::none_of(changes.begin(), changes.end(),
                         [&](const EnvironmentChange& c) { return c.name == name; }))
            entries.emplace_back(entry);
    }
    for (const EnvironmentChange& c : changes)
        if (c.value)
            entries.push_back(c.name + "=" + *c.value);
    return entries;
}

std::vector<char*> pointersTo(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (std::string& s : strings)
        pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
}

// Everything the child does between fork and exec, worked out beforehand.
struct ChildPlan {
    const char* path = nullptr;
    char* const* argv = nullptr;
    char* const* envp = nullptr;
    pid_t parent = -1;                      // the test process
    int terminal = -1;                      // the slave side to make the controlling terminal
    int in = -1, out = -1, err = -1;        // -1: keep the test's own
    const std::vector<int>* keep = nullptr; // sorted, all 3 or more
    bool limitFileSize = false;
    rlimit fileSize{};
};

// Runs in the forked child, so only async-signal-safe calls: the test process
// may have other threads (the sanitizers' own among them), and any lock one
// of them held at the fork stays held here.
[[noreturn]] void becomeProgram(const ChildPlan& plan) noexcept {
    // Killed when the test process ends, however it ends (a sanitizer's
    // report, a crash, ctest's timeout), so that nothing a test started is
    // left running; and at once where it has already ended. (A program that
    // changes its user, as setpriv does, loses this.)
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != plan.parent)
        _exit(127);
    if (plan.terminal >= 0 && (setsid() < 0 || ioctl(plan.terminal, TIOCSCTTY, 0) < 0))
        _exit(127);
    if ((plan.in >= 0 && dup2(plan.in, STDIN_FILENO) < 0) ||
        (plan.out >= 0 && dup2(plan.out, STDOUT_FILENO) < 0) ||
        (plan.err >= 0 && dup2(plan.err, STDERR_FILENO) < 0))
        _exit(127);
    // Every other descriptor is closed, but the ones passed on: a pipe's
    // write end left open in the program would keep its reader from ever
    // seeing the end of input.
    unsigned next = 3;
    for (const int fd : *plan.keep) {
        const auto kept = static_cast<unsigned>(fd);
        if (kept > next)
            close_range(next, kept - 1, 0);
        fcntl(fd, F_SETFD, 0);
        next = kept + 1;
    }
    close_range(next, ~0u, 0);
    if (plan.limitFileSize)
        setrlimit(RLIMIT_FSIZE, &plan.fileSize);
    execve(plan.path, plan.argv, plan.envp);
    _exit(127);
}

} // namespace

Process Process::start(const Launch& launch) {
    return Process::launch(launch, false);
}

Process Process::startOnTerminal(const Launch& launch) {
    return Process::launch(launch, true);
}

Process Process::launch(const Launch& launch, bool onTerminal) {
    UniqueFd input;
    if (launch.input >= 0)
        input = aboveStandardStreams(launch.input);
    if (launch.argv.empty())
        throw std::runtime_error("no program to run");
    const std::string path = findProgram(launch.argv[0]);
    std::vector<std::string> args = launch.argv;
    std::vector<std::string> environment = environmentWith(launch.environment);
    const std::vector<char*> argv = pointersTo(args), envp = pointersTo(environment);
    std::vector<int> keep = launch.passOn;
    std::sort(keep.begin(), keep.end());
    keep.erase(std::unique(keep.begin(), keep.end()), keep.end());
    if (!keep.empty() && keep.front() < 3)
        throw std::runtime_error("only descriptors from 3 up can be passed on");

    Process process;
    UniqueFd slave;
    if (onTerminal) {
        process.terminal_ = aboveStandardStreams(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
        char name[128];
        if (grantpt(process.terminal_.get()) != 0 || unlockpt(process.terminal_.get()) != 0 ||
            ptsname_r(process.terminal_.get(), name, sizeof name) != 0)
            fail("pseudo-terminal");
        slave = openFile(name, O_RDWR | O_NOCTTY);
        if (tcgetattr(slave.get(), &process.terminalAtStart_) != 0)
            fail("pseudo-terminal's settings");
    } else if (input.get() < 0) {
        input = openFile("/dev/null", O_RDONLY);
    }
    UniqueFd out, err;
    if (launch.output == Output::Discarded) {
        out = openFile("/dev/null", O_WRONLY);
        err = openFile("/dev/null", O_WRONLY);
    } else if (launch.output == Output::Captured) {
        process.capture_.emplace("digitloom-capture");
        out = openFile(process.capture_->path / "out", O_WRONLY | O_CREAT | O_TRUNC);
        err = openFile(process.capture_->path / "err", O_WRONLY | O_CREAT | O_TRUNC);
    }

    ChildPlan plan;
    plan.path = path.c_str();
    plan.argv = argv.data();
    plan.envp = envp.data();
    plan.parent = getpid();
    plan.terminal = slave.get();
    const auto orTerminal = [&](const UniqueFd& fd) {
        return fd.get() >= 0 ? fd.get() : slave.get();
    };
    plan.in = orTerminal(input);
    plan.out = orTerminal(out);
    plan.err = orTerminal(err);
    plan.keep = &keep;
    if (launch.fileSizeLimit >= 0) {
        plan.limitFileSize = true;
        plan.fileSize.rlim_cur = plan.fileSize.rlim_max = static_cast<rlim_t>(launch.fileSizeLimit);
    }
    const pid_t pid = fork();
    if (pid < 0)
        fail("fork");
    if (pid == 0)
        becomeProgram(plan);
    process.pid_ = pid;
    return process;
}

Process::Process(Process&& other) noexcept
    : pid_(other.pid_), status_(other.status_), terminal_(std::move(other.terminal_)),
      terminalAtStart_(other.terminalAtStart_), capture_(std::move(other.capture_)) {
    other.pid_ = -1;
}

Process::~Process() {
    if (pid_ > 0 && !status_) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
}

bool Process::running() {
    if (pid_ <= 0 || status_)
        return false;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_)
        status_ = status;
    return !status_;
}

std::optional<int> Process::waitExit(std::chrono::milliseconds timeout) {
    waitUntil([this] { return !running(); }, timeout);
    return status_;
}

int Process::waitExit() {
    int status = 0;
    if (pid_ > 0 && !status_ && waitpid(pid_, &status, 0) == pid_)
        status_ = status;
    return status_.value_or(-1);
}

long Process::residentKiB() const {
    std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

int Process::openDescriptors() const {
    const std::filesystem::path fds = "/proc/" + std::to_string(pid_) + "/fd";
    return static_cast<int>(std::distance(std::filesystem::directory_iterator(fds),
                                          std::filesystem::directory_iterator()));
}

double Process::cpuSeconds() const {
    const std::optional<ProcessStat> stat = processStat(pid_);
    return stat ? double(stat->userTicks + stat->systemTicks) / double(sysconf(_SC_CLK_TCK)) : 0.0;
}

std::string Process::capturedOut() const {
    return capture_ ? readFile(capture_->path / "out") : std::string();
}

std::string Process::capturedErr() const {
    return capture_ ? readFile(capture_->path / "err") : std::string();
}

std::optional<ProcessStat> processStat(pid_t pid) {
    // "pid (command) state parent ...": the command may hold spaces and
    // parentheses, so the fields after it are counted from the last ')'.
    // State is field 3, the parent 4, user and system time 14 and 15.
    const std::string text = readFile("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos)
        return std::nullopt;
    std::istringstream fields(text.substr(close + 1));
    ProcessStat stat;
    std::string skipped;
    fields >> stat.state >> stat.parent;
    for (int field = 5; field <= 13; ++field)
        fields >> skipped;
    fields >> stat.userTicks >> stat.systemTicks;
    if (!fields)
        return std::nullopt;
    return stat;
}

Finished run(const Launch& launch) {
    Launch captured = launch;
    captured.output = Output::Captured;
    Process process = Process::start(captured);
    const int status = process.waitExit();
    Finished finished;
    if (WIFEXITED(status))
        finished.status = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        finished.status = 128 + WTERMSIG(status);
    finished.out = process.capturedOut();
    finished.err = process.capturedErr();
    return finished;
}

} // namespace testkit
