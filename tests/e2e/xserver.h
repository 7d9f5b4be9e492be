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
// and one client connection to it.
class XServer {
  public:
    explicit XServer(int width = 1024, int height = 768);
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    const std::string& name() const { return name_; } // ":N"
    ::Display* connection() const { return dpy_; }
    int width() const { return width_; }
    int height() const { return height_; }
    pid_t pid() const { return pid_; }

  private:
    pid_t pid_ = -1;
    std::string name_;
    ::Display* dpy_ = nullptr;
    int width_, height_;
};

// A process of the program under test, killed if the test leaves it running.
class Process {
  public:
    // Runs path with DISPLAY set to display (unset when empty), standard
    // input from /dev/null and standard output and error kept in a file.
    static Process start(const std::string& path, const std::string& display);
    // Runs path with no display, its terminal the slave side of a new
    // pseudo-terminal whose master side is returned in master.
    static Process startOnTerminal(const std::string& path, int& master);

    Process(Process&& other) noexcept : pid_(other.pid_) { other.pid_ = -1; }
    ~Process();

    pid_t pid() const { return pid_; }
    bool running();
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
