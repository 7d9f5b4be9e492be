/*
 * Runs an Xvfb server with an optional openbox for a test, starts programs as child processes, and
 * looks at and drives their windows as an X client. The server's constructor learns the display
 * number through a pipe and opens the test's own connection. A program finds a display through the
 * environment that Process::start gives it. Children are held by pid: a positive one still has to
 * be reaped, and -1 marks one already reaped. The window functions keep no state and work on
 * whichever connection they are given.
 */
#include "xserver.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <pty.h>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace e2e {

namespace {

[[noreturn]] void fail(const std::string& what) {
    throw std::runtime_error(what);
}

void sleepFor(std::chrono::milliseconds d) {
    std::this_thread::sleep_for(d);
}

} // namespace

XServer::XServer(int width, int height, bool windowManager, bool sharedMemory)
    : width_(width), height_(height) {
    int fds[2];
    if (pipe(fds) != 0)
        fail("pipe");
    pid_ = fork();
    if (pid_ == 0) {
        close(fds[0]);
        const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
        // The write end stays open across exec under the same number, so Xvfb can be told it as
        // text.
        const std::string fd = std::to_string(fds[1]);
        const int quiet = open("/dev/null", O_WRONLY);
        dup2(quiet, STDOUT_FILENO);
        dup2(quiet, STDERR_FILENO);
        // With -displayfd the server picks a free display number itself; -noreset keeps it from
        // resetting when its last client leaves. The pointers reach into fd and screen, which must
        // live until execvp.
        std::vector<const char*> argv = {"Xvfb",         "-displayfd", fd.c_str(), "-screen", "0",
                                         screen.c_str(), "-nolisten",  "tcp",      "-noreset"};
        if (!sharedMemory)
            argv.insert(argv.end(), {"-extension", "MIT-SHM"});
        argv.push_back(nullptr);
        execvp("Xvfb", const_cast<char* const*>(argv.data()));
        // _exit skips the exit handlers and stdio buffers that the fork copied from the test
        // process.
        _exit(127);
    }
    // With the parent's copy closed, a server that dies early ends the read below at once instead
    // of leaving it to time out.
    close(fds[1]);
    // Xvfb writes the display number it chose once it accepts connections.
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    char c;
    // The ten seconds apply to each byte, not to the whole number. "99\n" gives the name ":99"; a
    // timeout or end of file before the first digit leaves number empty.
    while (poll(&p, 1, 10000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n')
        number += c;
    close(fds[0]);
    if (number.empty())
        fail("Xvfb did not start");
    name_ = ":" + number;
    dpy_ = XOpenDisplay(name_.c_str());
    if (dpy_ == nullptr)
        fail("cannot connect to " + name_);
    // A window manager has this atom; programs ask for undecorated windows
    // through it only where it already exists.
    XInternAtom(dpy_, "_MOTIF_WM_HINTS", False);
    XSync(dpy_, False);
    if (windowManager)
        startWindowManager();
}

void XServer::startWindowManager() {
    windowManager_ = fork();
    if (windowManager_ == 0) {
        setenv("DISPLAY", name_.c_str(), 1);
        const int quiet = open("/dev/null", O_WRONLY);
        dup2(quiet, STDOUT_FILENO);
        dup2(quiet, STDERR_FILENO);
        execlp("openbox", "openbox", "--sm-disable", static_cast<char*>(nullptr));
        _exit(127);
    }
    // A window manager announces itself on the root window once it manages it.
    const Atom check = XInternAtom(dpy_, "_NET_SUPPORTING_WM_CHECK", False);
    // 500 rounds of 10 ms, so about five seconds. A property that is not set yet reads as zero
    // items.
    for (int i = 0; i < 500; ++i) {
        Atom type;
        int format;
        unsigned long items, after;
        unsigned char* data = nullptr;
        XGetWindowProperty(dpy_, DefaultRootWindow(dpy_), check, 0, 1, False, AnyPropertyType,
                           &type, &format, &items, &after, &data);
        if (data != nullptr)
            XFree(data);
        if (items > 0)
            return;
        sleepFor(10ms);
    }
    fail("the window manager did not start");
}

// Ends the server abruptly, with no chance to clean up. The test's connection is closed first,
// because Xlib by default exits the process when it finds its server gone. The cleared members
// leave the destructor nothing to do.
void XServer::kill() {
    if (windowManager_ > 0) {
        ::kill(windowManager_, SIGKILL);
        waitpid(windowManager_, nullptr, 0);
        windowManager_ = -1;
    }
    if (dpy_ != nullptr)
        XCloseDisplay(dpy_);
    dpy_ = nullptr;
    ::kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

// SIGTERM, unlike the SIGKILL in kill(), lets Xvfb remove its lock file and socket. The connection
// is again closed while the server still runs.
XServer::~XServer() {
    if (windowManager_ > 0) {
        ::kill(windowManager_, SIGTERM);
        waitpid(windowManager_, nullptr, 0);
    }
    if (dpy_ != nullptr)
        XCloseDisplay(dpy_);
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
}

// Takes over input: the parent's copy is closed here, so the caller must not use it again. An
// empty display starts the program without DISPLAY. A program that cannot be executed shows up as
// exit code 127.
Process Process::start(const std::vector<std::string>& argv, const std::string& display,
                       int input) {
    const pid_t pid = fork();
    if (pid == 0) {
        if (display.empty())
            unsetenv("DISPLAY");
        else
            setenv("DISPLAY", display.c_str(), 1);
        // Otherwise a program that prefers Wayland could open its window in the developer's own
        // session.
        unsetenv("WAYLAND_DISPLAY");
        dup2(input >= 0 ? input : open("/dev/null", O_RDONLY), STDIN_FILENO);
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    if (input >= 0)
        close(input);
    return Process(pid);
}

// forkpty makes the new terminal the child's stdin, stdout and stderr; a given input then replaces
// stdin alone. The caller owns master.
Process Process::startOnTerminal(const std::string& path, int& master, int input) {
    const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    if (pid == 0) {
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        if (input >= 0)
            dup2(input, STDIN_FILENO);
        execl(path.c_str(), path.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    if (input >= 0)
        close(input);
    if (pid < 0)
        fail("forkpty");
    return Process(pid);
}

// From "VmRSS:    5120 kB" stol skips the blanks and stops at the unit, giving 5120. The result is
// -1 if the file or the line is missing, as for a process that has ended.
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
    // Fields 14 and 15 of /proc/PID/stat: user and system time in clock ticks.
    std::ifstream stat("/proc/" + std::to_string(pid_) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The program name, field 2, may itself hold spaces and parentheses, so counting starts after
    // the last ')'. Skipping ") " makes the state the first word read, hence i = 3. With 100 ticks
    // a second, 150 user and 50 system ticks give 2.0.
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    long ticks = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i)
        if (i >= 14)
            ticks += std::stol(field);
    return double(ticks) / double(sysconf(_SC_CLK_TCK));
}

Process::~Process() {
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
}

bool Process::running() {
    return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0;
}

// Returns the raw wait status, so exit code 3 arrives as 768 and needs WEXITSTATUS. The child is
// checked before the deadline, so a zero timeout still looks once.
std::optional<int> Process::waitExit(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        int status = 0;
        const pid_t r = waitpid(pid_, &status, WNOHANG);
        if (r == pid_) {
            // Once reaped, the number may go to another process, which the destructor must not
            // signal.
            pid_ = -1;
            return status;
        }
        if (r < 0 || std::chrono::steady_clock::now() >= deadline)
            return std::nullopt;
        sleepFor(5ms);
    }
}

std::string copyOfProgram(const std::string& name) {
    // mkdtemp writes the directory's name over the X's, so this has to be a writable array.
    char dir[] = "/tmp/digitloom-e2e-XXXXXX";
    if (mkdtemp(dir) == nullptr)
        fail("mkdtemp");
    const std::filesystem::path target = std::filesystem::path(dir) / name;
    std::filesystem::copy_file(DIGITLOOM_BINARY, target);
    return target.string();
}

namespace {

std::string windowTitle(::Display* dpy, Window w) {
    char* name = nullptr;
    std::string title;
    if (XFetchName(dpy, w, &name) && name != nullptr) {
        title = name;
        XFree(name);
    }
    return title;
}

} // namespace

namespace {

// The viewable window titled title below parent; a window manager puts
// top-level windows inside frames of its own, so the search goes down.
Window findWindow(::Display* dpy, Window parent, const std::string& title, int depth) {
    Window root, up, *children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (!XQueryTree(dpy, parent, &root, &up, &children, &count))
        return 0;
    // A match ends the loop rather than returning, so that the children list is still freed.
    for (unsigned i = 0; i < count && found == 0; ++i) {
        XWindowAttributes a;
        if (XGetWindowAttributes(dpy, children[i], &a) && a.map_state == IsViewable &&
            windowTitle(dpy, children[i]) == title)
            found = children[i];
        else if (depth > 0)
            found = findWindow(dpy, children[i], title, depth - 1);
    }
    if (children != nullptr)
        XFree(children);
    return found;
}

} // namespace

Window waitForWindow(::Display* dpy, const std::string& title, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    do {
        // Depth 2 covers the root's children and two levels below them.
        if (const Window found = findWindow(dpy, DefaultRootWindow(dpy), title, 2))
            return found;
        sleepFor(20ms);
    } while (std::chrono::steady_clock::now() < deadline);
    return 0;
}

WindowFacts windowFacts(::Display* dpy, Window window) {
    WindowFacts facts{};
    XWindowAttributes a;
    XGetWindowAttributes(dpy, window, &a);
    Window child;
    // The attributes give a position relative to the parent, which may be a window manager's
    // frame, so the window's origin is translated to the root instead.
    XTranslateCoordinates(dpy, window, DefaultRootWindow(dpy), 0, 0, &facts.x, &facts.y, &child);
    facts.width = a.width;
    facts.height = a.height;
    facts.title = windowTitle(dpy, window);

    // Motif hints: flags, functions, decorations, input mode, status.
    const Atom motif = XInternAtom(dpy, "_MOTIF_WM_HINTS", False);
    Atom type;
    int format;
    unsigned long items, after;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(dpy, window, motif, 0, 5, False, AnyPropertyType, &type, &format, &items,
                           &after, &data) == Success &&
        data != nullptr) {
        // Xlib hands out 32-bit property items as longs, even where a long has 64 bits.
        const auto* hints = reinterpret_cast<const long*>(data);
        // Bit 2 of the flags says that the decorations field counts: flags 2 with decorations 0
        // means undecorated, flags 1 with decorations 0 does not.
        facts.undecorated = items >= 3 && (hints[0] & 2) != 0 && hints[2] == 0;
        XFree(data);
    }
    return facts;
}

void pressKey(::Display* dpy, Window window, unsigned long keysym,
              const std::vector<unsigned long>& modifiers) {
    // XTEST keys go to whichever window has the focus, so it is set first. The keysym is reduced
    // to a keycode, so a shifted character needs Shift among the modifiers.
    XSetInputFocus(dpy, window, RevertToParent, CurrentTime);
    for (unsigned long m : modifiers)
        XTestFakeKeyEvent(dpy, XKeysymToKeycode(dpy, m), True, CurrentTime);
    XTestFakeKeyEvent(dpy, XKeysymToKeycode(dpy, keysym), True, CurrentTime);
    XTestFakeKeyEvent(dpy, XKeysymToKeycode(dpy, keysym), False, CurrentTime);
    for (auto m = modifiers.rbegin(); m != modifiers.rend(); ++m)
        XTestFakeKeyEvent(dpy, XKeysymToKeycode(dpy, *m), False, CurrentTime);
    XSync(dpy, False);
}

void requestClose(::Display* dpy, Window window) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = window;
    e.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(dpy, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server delivers the message to the client that created the
    // window. That program decides whether to close.
    XSendEvent(dpy, window, False, NoEventMask, &e);
    XSync(dpy, False);
}

std::vector<std::uint32_t> grabWindow(::Display* dpy, Window window, int width, int height) {
    XImage* image = XGetImage(dpy, window, 0, 0, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (image == nullptr)
        fail("XGetImage");
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width * height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels[static_cast<std::size_t>(y * width + x)] =
                static_cast<std::uint32_t>(XGetPixel(image, x, y)) & 0xFFFFFFu;
    XDestroyImage(image);
    return pixels;
}

} // namespace e2e
