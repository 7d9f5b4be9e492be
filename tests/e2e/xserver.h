// End-to-end test kit: a private X server, the real program started on it,
// and the ways a user reaches it from outside (keys through the XTEST
// extension, a close request from the window manager's side, a terminal).
#pragma once

#include <X11/Xlib.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace e2e {

using namespace std::chrono_literals;

// An Xvfb on a display number it picks itself (so parallel runs never clash),
// and one client connection to it; optionally with a window manager, as on a
// desktop (some requests, such as full screen, are the window manager's to
// grant), or without shared memory, as for a client on another machine.
class XServer {
  public:
    explicit XServer(int width = 1024, int height = 768, bool windowManager = false,
                     bool sharedMemory = true);
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    // Ends the server abruptly, as a crash would (after closing this side's
    // connection, so that the test itself is not hurt by the loss).
    void kill();

    const std::string& name() const { return name_; } // ":N"
    ::Display* connection() const { return dpy_; }
    int width() const { return width_; }
    int height() const { return height_; }

  private:
    void startWindowManager();

    pid_t pid_ = -1;
    pid_t windowManager_ = -1;
    std::string name_;
    ::Display* dpy_ = nullptr;
    int width_, height_;
};

// A process of the program under test, killed if the test leaves it running.
class Process {
  public:
    // Runs path with DISPLAY set to display (unset when empty) and standard
    // input from input (/dev/null when -1); input is closed in this process.
    static Process start(const std::string& path, const std::string& display, int input = -1) {
        return start(std::vector<std::string>{path}, display, input);
    }
    // The same with a command line: argv[0] is the program to run.
    static Process start(const std::vector<std::string>& argv, const std::string& display,
                         int input = -1);
    // Runs path with no display, its controlling terminal the slave side of a
    // new pseudo-terminal whose master side is returned in master. Standard
    // input is that terminal too unless input names another descriptor.
    static Process startOnTerminal(const std::string& path, int& master, int input = -1);

    Process(Process&& other) noexcept : pid_(other.pid_) { other.pid_ = -1; }
    ~Process();

    pid_t pid() const { return pid_; }
    bool running();
    // Seen in /proc while it runs: resident memory in KiB, open descriptors,
    // and CPU time used so far in seconds.
    long residentKiB() const;
    int openDescriptors() const;
    double cpuSeconds() const;
    // The raw wait status once the process has ended, or nothing on timeout.
    std::optional<int> waitExit(std::chrono::milliseconds timeout);

  private:
    explicit Process(pid_t pid) : pid_(pid) {}
    pid_t pid_;
};

// The built program copied under another name into a fresh temporary folder.
std::string copyOfProgram(const std::string& name);

// The top-level window titled title, once it is mapped (0 on timeout).
Window waitForWindow(::Display* dpy, const std::string& title,
                     std::chrono::milliseconds timeout = 5s);

struct WindowFacts {
    int x, y, width, height; // position relative to the root window
    std::string title;
    bool undecorated; // the window asks the window manager for no decorations
};
WindowFacts windowFacts(::Display* dpy, Window window);

// Presses and releases a key (with modifiers held around it) on the focused window.
void pressKey(::Display* dpy, Window window, unsigned long keysym,
              const std::vector<unsigned long>& modifiers = {});
// Sends the close request a window manager sends when the user closes a window.
void requestClose(::Display* dpy, Window window);

// The window's pixels as 0xRRGGBB, row by row.
std::vector<std::uint32_t> grabWindow(::Display* dpy, Window window, int width, int height);

} // namespace e2e
