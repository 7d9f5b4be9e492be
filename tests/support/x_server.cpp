#include "support/x_server.h"

#include "support/wait.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace testkit {

namespace {

[[noreturn]] void fail(const std::string& what) {
    throw std::runtime_error(what);
}

// Sends signal and waits up to timeout for the process to end; one that does
// not is killed when the Process goes away.
void endProcess(std::optional<Process>& process, int signal, std::chrono::milliseconds timeout) {
    if (process && process->running()) {
        ::kill(process->pid(), signal);
        process->waitExit(timeout);
    }
    process.reset();
}

// The window a window manager put window in: its ancestor just below the root
// (the window itself when it is unmanaged).
Window topLevelOf(::Display* dpy, Window window) {
    const Window root = DefaultRootWindow(dpy);
    for (;;) {
        Window r, parent = root, *children = nullptr;
        unsigned count = 0;
        if (XQueryTree(dpy, window, &r, &parent, &children, &count) && children != nullptr)
            XFree(children);
        if (parent == root)
            return window;
        window = parent;
    }
}

bool isChildOfRoot(::Display* dpy, Window window) {
    Window r, up, *children = nullptr;
    unsigned count = 0;
    bool found = false;
    if (XQueryTree(dpy, DefaultRootWindow(dpy), &r, &up, &children, &count)) {
        for (unsigned i = 0; i < count; ++i)
            found = found || children[i] == window;
        XFree(children);
    }
    return found;
}

// A window manager announces itself before it is ready for maps: a map
// requested in between can be dropped, and the program that asked waits for
// ever for its window to appear. So a probe is mapped (again, in case a
// request was dropped) until the manager has framed it, and the frame is
// gone again before the tests look for windows of their own.
bool managesWindows(::Display* dpy) {
    const Window root = DefaultRootWindow(dpy);
    const Window probe = XCreateSimpleWindow(dpy, root, 0, 0, 1, 1, 0, 0, 0);
    Window frame = probe;
    for (int attempt = 0; attempt < 20 && frame == probe; ++attempt) {
        XMapWindow(dpy, probe);
        XSync(dpy, False);
        waitUntil([&] { return (frame = topLevelOf(dpy, probe)) != probe; }, 250ms, 5ms);
    }
    XDestroyWindow(dpy, probe);
    XSync(dpy, False);
    return frame != probe && waitUntil([&] { return !isChildOfRoot(dpy, frame); }, 5s, 5ms);
}

} // namespace

bool hasProperty(::Display* dpy, Window window, const char* name) {
    Atom type = 0;
    int format;
    unsigned long items = 0, after;
    unsigned char* data = nullptr;
    XGetWindowProperty(dpy, window, XInternAtom(dpy, name, False), 0, 1, False, AnyPropertyType,
                       &type, &format, &items, &after, &data);
    if (data != nullptr)
        XFree(data);
    return type != 0;
}

XServer::XServer(int width, int height, bool windowManager, bool sharedMemory, int depth)
    : width_(width), height_(height) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        fail(std::string("pipe: ") + std::strerror(errno));
    const UniqueFd reader(fds[0]);
    UniqueFd writer(fds[1]);
    const std::string screen =
        std::to_string(width) + "x" + std::to_string(height) + "x" + std::to_string(depth);
    Launch xvfb{.argv = {"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", screen,
                         "-nolisten", "tcp", "-noreset"},
                .output = Output::Discarded,
                .passOn = {fds[1]}};
    if (!sharedMemory)
        xvfb.argv.insert(xvfb.argv.end(), {"-extension", "MIT-SHM"});
    xvfb_.emplace(Process::start(xvfb));
    xvfbPid_ = xvfb_->pid();
    // The server's copy is the only one left, so a failed start reads as the
    // end of the pipe.
    writer = UniqueFd();

    try {
        // Xvfb writes the display number it chose once it accepts connections.
        pollfd p{reader.get(), POLLIN, 0};
        char c;
        while (poll(&p, 1, 10000) > 0 && read(reader.get(), &c, 1) == 1 && c != '\n')
            number_ += c;
        if (number_.empty())
            fail("Xvfb did not start");
        name_ = ":" + number_;
        dpy_ = XOpenDisplay(name_.c_str());
        if (dpy_ == nullptr)
            fail("cannot connect to " + name_);
        // A window manager has this atom; programs ask for undecorated windows
        // through it only where it already exists.
        XInternAtom(dpy_, "_MOTIF_WM_HINTS", False);
        XSync(dpy_, False);
        if (windowManager)
            startWindowManager();
    } catch (...) {
        kill();
        throw;
    }
}

void XServer::startWindowManager() {
    windowManager_.emplace(Process::start({.argv = {"openbox", "--sm-disable"},
                                           .environment = onDisplay(name_),
                                           .output = Output::Discarded}));
    // A window manager announces itself on the root window once it manages it.
    const bool managing = waitUntil(
        [&] { return hasProperty(dpy_, DefaultRootWindow(dpy_), "_NET_SUPPORTING_WM_CHECK"); }, 5s,
        10ms);
    if (!managing || !managesWindows(dpy_))
        fail("the window manager did not start");
}

void XServer::kill() {
    endProcess(windowManager_, SIGKILL, 5s);
    if (dpy_ != nullptr)
        XCloseDisplay(dpy_);
    dpy_ = nullptr;
    endProcess(xvfb_, SIGKILL, 5s);
    removeLeftovers();
}

// Files that an X server removes when it ends normally. The lock file names
// its owner, so only ours is removed; the socket is removed just after the
// server ended, before another server could have taken its number.
void XServer::removeLeftovers() {
    if (number_.empty())
        return;
    const std::string lock = "/tmp/.X" + number_ + "-lock";
    std::ifstream lockFile(lock);
    long owner = -1;
    if (lockFile >> owner && owner == xvfbPid_)
        unlink(lock.c_str());
    unlink(("/tmp/.X11-unix/X" + number_).c_str());
}

XServer::~XServer() {
    endProcess(windowManager_, SIGTERM, 5s);
    if (dpy_ != nullptr)
        XCloseDisplay(dpy_);
    if (xvfb_ && xvfb_->running()) {
        ::kill(xvfb_->pid(), SIGTERM);
        if (!xvfb_->waitExit(10s)) {
            xvfb_.reset(); // killed
            removeLeftovers();
        }
    }
}

} // namespace testkit
