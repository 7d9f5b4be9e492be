// A private X server for the tests: an Xvfb on a display number it picks
// itself (so that parallel runs never clash) and one client connection to
// it; optionally with a window manager, as on a desktop (some requests, such
// as full screen, are the window manager's to grant), or without shared
// memory, as for a client on another machine; at 24 bits a pixel, or at the
// 16 of many remote sessions or the 30 of 10-bit desktops.
#pragma once

#include "support/process.h"

#include <X11/Xlib.h>

#include <optional>
#include <string>

namespace testkit {

// Whether window has the property named name, of any type.
bool hasProperty(::Display* dpy, Window window, const char* name);

class XServer {
  public:
    // Throws std::runtime_error when the server or the window manager does
    // not come up.
    explicit XServer(int width = 1024, int height = 768, bool windowManager = false,
                     bool sharedMemory = true, int depth = 24);
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    // Ends the server abruptly, as a crash would (after closing this side's
    // connection, so that the test itself is not hurt by the loss), and
    // removes the socket and lock file it had no chance to remove.
    void kill();

    const std::string& name() const { return name_; } // ":N"
    ::Display* connection() const { return dpy_; }
    int width() const { return width_; }
    int height() const { return height_; }

  private:
    void startWindowManager();
    void removeLeftovers();

    std::optional<Process> xvfb_;
    pid_t xvfbPid_ = -1;
    std::optional<Process> windowManager_;
    std::string number_; // the display number
    std::string name_;
    ::Display* dpy_ = nullptr;
    int width_, height_;
};

} // namespace testkit
