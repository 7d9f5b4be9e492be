// A run of the real program on its own X server, and the checks the
// end-to-end tests make of it.
#pragma once

// gtest first: Xlib's macros (None, Bool, Status) would break its headers.
#include <gtest/gtest.h>

#include "pattern/ramp.h"
#include "picture.h"
#include "support/process.h"
#include "support/scratch.h"
#include "support/wait.h"
#include "support/x_server.h"
#include "x_client.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace e2e {

using testkit::Output;
using testkit::Process;
using testkit::ScratchDir;
using testkit::waitUntil;
using testkit::XServer;

// Product values painted when the ramp first turns (about 1.4 s in); from
// then on every pixel has been recoloured, and the palette changes every
// 1000 values.
using digitloom::kValuesAtFirstTurn;

// The longest a program may take to open on a page far into the run, which
// it works out by painting up to 16,000 frames: well under a second in an
// optimised build, but some seven seconds on an idle machine under
// ThreadSanitizer, which checks each memory access of the painting.
#ifdef DIGITLOOM_TSAN
inline constexpr std::chrono::seconds kFarPageTime{30};
#else
inline constexpr std::chrono::seconds kFarPageTime{5};
#endif

// Passes when the process ended by itself with exit status 0.
testing::AssertionResult endedWithStatusZero(std::optional<int> status);

// The built program copied into folder under another name; its window is
// titled after the executable's file name.
std::string copyOfProgram(const ScratchDir& folder, const std::string& name);

// The X server a run has: its screen, whether a window manager runs there
// and the server shares memory with its clients, and the X resources a
// desktop publishes (as xrdb does: "Xft.dpi:\t192\n").
struct Desktop {
    int width = 1024, height = 768;
    bool windowManager = false;
    bool sharedMemory = true;
    int depth = 24;
    std::string resources = {};
};

// Publishes resources on the server's root window (nothing when empty).
bool publishResources(const XServer& server, const std::string& resources);

// The program, copied as loomcheck.bin, running on a fresh Xvfb with its
// window up (0 if it never came).
struct Running {
    explicit Running(const Desktop& desktop = {})
        : server(desktop.width, desktop.height, desktop.windowManager, desktop.sharedMemory,
                 desktop.depth),
          resourcesPublished(publishResources(server, desktop.resources)) {}

    std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
    XServer server;
    bool resourcesPublished;
    ScratchDir folder{"digitloom-e2e"}; // outlives the program, which is killed first
    std::string path = copyOfProgram(folder, "loomcheck.bin");
    Process program =
        Process::start({.argv = {path}, .environment = testkit::onDisplay(server.name())});
    Window window = waitForWindow(server.connection(), "loomcheck");
};

// Presses q, the user's way of ending it, and checks that it ended cleanly
// within a second.
testing::AssertionResult endsOnAKey(Running& run);

// The window's facts once its width is width (after a window manager has
// carried out a change of size), or as they stand after a second.
WindowFacts waitForWidth(::Display* dpy, Window window, int width);
// The window's facts once it has this place and size, or as they stand after
// two seconds. A resize and a move reach the server as separate requests, so
// a window seen at its new size may not have moved yet.
WindowFacts waitForPlace(::Display* dpy, Window window, int x, int y, int width, int height);

// Where the run was when its window was read back.
struct Reading {
    long values; // product values painted since start-up
    std::chrono::steady_clock::time_point when;
};

// How the window shows the page: at scale 1 the window is the page; in full
// screen the page may be scaled up and centred on black.
struct Layout {
    int width = 800, height = 600; // the window, in pixels
    int scale = 1;
    int offsetX = 0, offsetY = 0; // the page's top left corner in the window
};

// The 800 x 600 page picture within a window picture laid out so, or nothing
// when a scaled block is not one colour or the border is not black.
std::optional<std::vector<std::uint32_t>> pagePicture(const std::vector<std::uint32_t>& window,
                                                      const Layout& layout);

// A window that shows the page, and when the program behind it started.
struct Screen {
    ::Display* dpy;
    Window window;
    std::chrono::steady_clock::time_point started;
};
inline Screen screenOf(const Running& run) {
    return {run.server.connection(), run.window, run.started};
}

// Where the page lands when it fills a window as far as 4:3 allows.
struct Shown {
    int x, y, width, height;
};

// How a window picture departs from the page filling `shown`, centred on
// black, once the ramp has first turned: pixels in it that are not the ramp's
// teal (no red, green equal to blue, not black: from that turn on every level
// of the ramp is lit, the background's too, and smooth scaling mixes only
// such colours), and pixels outside it that are not black. And so that a flat
// fill does not pass for the picture, how many colours it holds (the ramp's
// 31 levels, and the blends of smooth scaling between them).
struct Fill {
    long notTealInside = 0;
    long litInside = 0;
    long coloursInside = 0;
    long litOutside = 0;
    int outsideLeft = 0, outsideTop = 0, outsideRight = -1,
        outsideBottom = -1; // lit there, inclusive
    bool whole() const { return notTealInside == 0 && litOutside == 0 && coloursInside >= 16; }
};
Fill fillOf(const std::vector<std::uint32_t>& window, int width, int height, const Shown& shown);
std::string describe(const Fill& fill);

// Passes when the window picture is the page filling `shown` as above.
testing::AssertionResult fills(const std::vector<std::uint32_t>& window, int width, int height,
                               const Shown& shown);

// Reads the window back until the picture matches a point of the replayed
// run; a read can catch a refresh pass halfway, so a few tries are allowed.
std::optional<Reading> readRun(const Screen& screen, PictureSearch& search,
                               const Layout& layout = {});
inline std::optional<Reading> readRun(Running& run, PictureSearch& search,
                                      const Layout& layout = {}) {
    return readRun(screenOf(run), search, layout);
}

// Reads the window back until the picture matches a point of the replayed
// run past pastValues product values, for up to timeout: nothing if it never
// did.
std::optional<Reading> waitForReading(const Screen& screen, PictureSearch& search,
                                      const Layout& layout = {}, long pastValues = -1,
                                      std::chrono::milliseconds timeout = 5s);
inline std::optional<Reading> waitForReading(Running& run, PictureSearch& search,
                                             const Layout& layout = {}, long pastValues = -1,
                                             std::chrono::milliseconds timeout = 5s) {
    return waitForReading(screenOf(run), search, layout, pastValues, timeout);
}

// Passes when the window keeps up between turns of the ramp, and not only
// when a turn sends the whole picture: within `readings` readings, one shows
// the page more than `soonAfter` values after the last turn. A window that
// showed nothing between turns would hold the page as the first pass after
// a turn saw it, so soonAfter is a little over the values between passes;
// the readings fall anywhere in the 1,000 values of a turn's period. read
// gives the values painted at the page the window shows, past `past`, or
// nothing if it shows none.
testing::AssertionResult
keepsUpBetweenTurns(const std::function<std::optional<long>(long past)>& read, long soonAfter,
                    int readings);

// The same on X, where a pass comes every 10 ms (240 values): 480 values,
// a late pass included.
testing::AssertionResult keepsUpBetweenTurns(const Screen& screen, PictureSearch& search,
                                             const Layout& layout = {}, int readings = 24);

// The window shows the page as the pattern draws it, within a few seconds:
// the program is up and takes its window's events at every pass.
testing::AssertionResult showsThePage(Running& run);

// Frames a second between two readings (120 values to a frame).
double framesPerSecond(const Reading& from, const Reading& to);

} // namespace e2e
