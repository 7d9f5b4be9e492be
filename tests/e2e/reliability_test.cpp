// The program under faults, load and odd input: it keeps working, and when
// it ends, it ends cleanly with status 0.
#include "session.h"

#include "support/terminal.h"

#include <X11/keysym.h>

#include <csignal>
#include <cstring>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace e2e {
namespace {

TEST(Reliability, EndsWithStatusZeroWhenTheDisplayGoesAway) {
    Running run;
    ASSERT_NE(run.window, 0u);
    ASSERT_TRUE(showsThePage(run));
    run.server.kill();
    EXPECT_TRUE(endedWithStatusZero(run.program.waitExit(1s)));
}

TEST(Reliability, EndSignalsEndTheWindowedProgramWithStatusZero) {
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        Running run;
        ASSERT_NE(run.window, 0u);
        ASSERT_TRUE(showsThePage(run)) << strsignal(signal);
        kill(run.program.pid(), signal);
        EXPECT_TRUE(endedWithStatusZero(run.program.waitExit(1s))) << strsignal(signal);
    }
}

TEST(Reliability, EndSignalsRestoreTheTerminal) {
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        Process program = Process::startOnTerminal(
            {.argv = {DIGITLOOM_BINARY}, .environment = testkit::withoutDisplay()});
        const termios& before = program.terminalAtStart();
        termios after{};
        ASSERT_TRUE(testkit::waitForRawMode(program.terminal()))
            << "the program never took its terminal";
        kill(program.pid(), signal);
        EXPECT_TRUE(endedWithStatusZero(program.waitExit(1s))) << strsignal(signal);
        ASSERT_EQ(tcgetattr(program.terminal(), &after), 0);
        EXPECT_EQ(after.c_lflag, before.c_lflag) << strsignal(signal);
    }
}

TEST(Reliability, AStormOfMixedKeysEndsItWithinASecond) {
    Running run;
    ASSERT_NE(run.window, 0u);
    ASSERT_TRUE(showsThePage(run));
    std::vector<unsigned long> keys; // 1,000 presses and 1,000 releases
    for (int i = 0; i < 1000; ++i)
        keys.push_back(i % 100 == 99 ? XK_a + i % 26 : (i % 3 == 0 ? XK_Shift_L : XK_F10));
    sendKeyBurst(run.server.connection(), run.window, keys);
    EXPECT_TRUE(endedWithStatusZero(run.program.waitExit(1s)));
}

// Counts the full-screen requests a client makes about window: _NET_WM_STATE
// messages to the root window, there for the window manager, which any
// client that watches the root window's substructure sees too.
struct FullScreenRequests {
    ::Display* dpy;
    Window window;
    int count = 0;
};

void watch(FullScreenRequests& requests) {
    XSelectInput(requests.dpy, DefaultRootWindow(requests.dpy), SubstructureNotifyMask);
    XSync(requests.dpy, False);
}

// The requests seen so far.
int seen(FullScreenRequests& requests) {
    ::Display* d = requests.dpy;
    const Atom state = XInternAtom(d, "_NET_WM_STATE", False);
    const Atom fullScreen = XInternAtom(d, "_NET_WM_STATE_FULLSCREEN", False);
    XEvent e;
    while (XPending(d) > 0) {
        XNextEvent(d, &e);
        const XClientMessageEvent& m = e.xclient;
        if (e.type == ClientMessage && m.window == requests.window && m.message_type == state &&
            (Atom(m.data.l[1]) == fullScreen || Atom(m.data.l[2]) == fullScreen))
            ++requests.count;
    }
    return requests.count;
}

TEST(Reliability, FiftyFullScreenTogglesLeaveAWholePicture) {
    Running run({.windowManager = true});
    ASSERT_NE(run.window, 0u);
    ::Display* d = run.server.connection();
    FullScreenRequests requests{d, run.window};
    watch(requests);
    // Presses far enough apart that none is taken for a key repeat, which
    // would not toggle.
    for (int i = 0; i < 50; ++i) {
        pressKey(d, run.window, XK_Return, {XK_Alt_L});
        std::this_thread::sleep_for(20ms);
    }
    // The window is back at 800 x 600 after every second toggle, so its size
    // cannot tell when they are all over: the program has made its fiftieth
    // request, and the window manager has handled everything sent to it
    // before its answer to one more.
    EXPECT_TRUE(waitUntil([&] { return seen(requests) >= 50; }, 5s, 10ms))
        << "full-screen requests made: " << requests.count;
    ASSERT_TRUE(waitForWindowManager(d));
    ASSERT_TRUE(run.program.running());
    // The program's last request may still be followed by its own moves
    // back to the middle of the screen.
    const int x = (run.server.width() - 800) / 2, y = (run.server.height() - 600) / 2;
    WindowFacts facts{};
    waitUntil(
        [&] {
            facts = windowFacts(d, run.window);
            return facts.width == 800 && facts.x == x && facts.y == y;
        },
        1s, 20ms);
    EXPECT_EQ(facts.width, 800);
    EXPECT_EQ(facts.height, 600);
    EXPECT_EQ(facts.x, x);
    EXPECT_EQ(facts.y, y);
    PictureSearch search;
    EXPECT_TRUE(waitForReading(run, search)) << "the picture is not whole";
    EXPECT_TRUE(endsOnAKey(run));
}

// Whether the window showed the whole page again before the ramp's first
// turn: from then on every palette change sends the whole picture anyway, so
// a picture that came back only then proves nothing. A picture left broken
// reads only then too, as does any on a machine too slow to read it sooner.
bool cameBackBeforeTheFirstTurn(Running& run, PictureSearch& search, std::string& said) {
    const auto reading = waitForReading(run, search);
    if (!reading) {
        said = "the picture is not whole";
        return false;
    }
    said =
        "read only after the ramp's first turn, " + std::to_string(reading->values) + " values in";
    return reading->values < kValuesAtFirstTurn;
}

// Ways for the window to go out of sight for a while and come back. Passes
// go by meanwhile (ten in 100 ms), and what they send is lost.
void unmapAndMap(Running& run) {
    ::Display* d = run.server.connection();
    XUnmapWindow(d, run.window);
    XSync(d, False);
    std::this_thread::sleep_for(100ms);
    XMapWindow(d, run.window);
    XSync(d, False);
}

// Another window covers it whole, then goes away.
void coverAndUncover(Running& run) {
    ::Display* d = run.server.connection();
    const Window cover = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, run.server.width(),
                                             run.server.height(), 0, 0, 0xFFFFFF);
    XSetWindowAttributes over{};
    over.override_redirect = True;
    XChangeWindowAttributes(d, cover, CWOverrideRedirect, &over);
    XMapRaised(d, cover);
    XSync(d, False);
    std::this_thread::sleep_for(100ms);
    XDestroyWindow(d, cover);
    XSync(d, False);
}

// Each way on a run of its own, so that both are over well before the ramp
// first turns. A run that reads the picture only after that turn is tried
// again, up to three times: a loaded machine (a sanitized build beside other
// tests) can be that slow once, where a picture left broken is late every
// time.
TEST(Reliability, ThePictureComesBackWholeAfterHidingOrCovering) {
    const std::pair<const char*, void (*)(Running&)> ways[] = {
        {"after unmapping and mapping", unmapAndMap},
        {"after being covered and uncovered", coverAndUncover},
    };
    for (const auto& [name, hideAndShow] : ways) {
        bool before = false;
        std::string said;
        for (int attempt = 0; attempt < 3 && !before; ++attempt) {
            Running run;
            ASSERT_NE(run.window, 0u) << name;
            PictureSearch search;
            ASSERT_TRUE(waitForReading(run, search))
                << name << ": the window never showed the page";
            hideAndShow(run);
            before = cameBackBeforeTheFirstTurn(run, search, said);
            EXPECT_TRUE(endsOnAKey(run)) << name;
        }
        EXPECT_TRUE(before) << name << ": " << said;
    }
}

TEST(Reliability, ConsoleModeEndsOnAByteFromAPipe) {
    Process program = Process::start({.argv = {DIGITLOOM_BINARY},
                                      .environment = testkit::withoutDisplay(),
                                      .input = testkit::closedPipe("x")});
    EXPECT_TRUE(endedWithStatusZero(program.waitExit(1s)));
}

// With no display of any kind to find, the program goes to the console mode
// without a word: nothing on standard output or standard error.
TEST(Reliability, ConsoleModeWithoutAnyDisplayPrintsNothing) {
    Process program = Process::start({.argv = {DIGITLOOM_BINARY},
                                      .environment = testkit::withoutDisplay(),
                                      .input = testkit::closedPipe("x"),
                                      .output = Output::Captured});
    EXPECT_TRUE(endedWithStatusZero(program.waitExit(1s)));
    EXPECT_EQ(program.capturedOut(), "");
    EXPECT_EQ(program.capturedErr(), "");
}

} // namespace
} // namespace e2e
