// The Windows build's programs run under Debian's Wine for the tests: one
// private X server (1920 x 1080, with a window manager, as on a desktop:
// without one, Wine waits two seconds for each closing window to be
// withdrawn, which only a window manager does) and
// one Wine prefix in a scratch folder for the whole run, with the Wine
// server kept running between programs, since a prefix takes some seconds
// to make and each program's start takes longer without a server. At the
// end the server is ended with every process it started, and none may be
// left (the D-Bus helpers a desktop's Wine starts included: the programs
// get a session bus address no bus answers at, so none is started).
#pragma once

// gtest first: Xlib's macros (None, Bool, Status) would break its headers.
#include <gtest/gtest.h>

#include "e2e/session.h"
#include "support/process.h"
#include "support/scratch.h"
#include "support/x_server.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace wine {

// The screen every program here runs on.
inline constexpr int kScreenWidth = 1920, kScreenHeight = 1080;

class WineSession : public testing::Environment {
  public:
    void SetUp() override;
    void TearDown() override;

    const testkit::XServer& server() const { return *server_; }
    // What a Windows program here runs with: the display, the prefix, quiet
    // Wine, no prompts to install Mono or Gecko, no menu entries written to
    // the user's desktop, no session bus.
    const std::vector<testkit::EnvironmentChange>& environment() const { return environment_; }

  private:
    std::unique_ptr<testkit::XServer> server_;
    std::optional<testkit::ScratchDir> scratch_;
    std::vector<testkit::EnvironmentChange> environment_;
    std::string prefix_;
};

// The session of this run, set up before the first test.
WineSession& session();

// One of Wine's own commands (wineserver, reg, ...) run to its end in this
// session.
testkit::Finished runWine(const std::vector<std::string>& argv);

// A program of the Windows build (build/windows/NAME) started under Wine,
// its output captured.
testkit::Process startWindows(const std::string& name, const std::vector<std::string>& args);
// The same, run to its end.
testkit::Finished runWindows(const std::string& name, const std::vector<std::string>& args);

// The processes started with this session's prefix that are still there,
// one "PID NAME" each.
std::vector<std::string> processesOf(const std::string& prefix);

// A program of the Windows build with its window up (0 if it never came):
// a Windows program takes a second or two to start under Wine.
struct WindowsRun {
    std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
    testkit::Process process;
    Window window = 0;

    WindowsRun(const std::string& name, const std::vector<std::string>& args,
               const std::string& title = "digitloom");
    ::Display* dpy() const { return session().server().connection(); }
    e2e::Screen screen() const { return {dpy(), window, started}; }
    std::string output() const { return process.capturedOut() + process.capturedErr(); }
};

// Passes when it ends by itself with status 0 within a few seconds.
testing::AssertionResult endsWithStatusZero(WindowsRun& run);

// Passes once the window's picture (width x height) is the page filling
// `shown` on black, after the ramp's first turn (e2e::fills).
testing::AssertionResult fillsWithin(WindowsRun& run, int width, int height,
                                     const e2e::Shown& shown);

// Passes when the 800 x 600 window shows the page exactly, and later the
// page further on.
testing::AssertionResult showsThePageMoving(WindowsRun& run);

} // namespace wine
