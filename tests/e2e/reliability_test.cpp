// The program under faults, load and odd input: it keeps working, and when
// it ends, it ends cleanly with status 0.
#include "session.h"

#include "support/terminal.h"

#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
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
        termios before{}, after{};
        ASSERT_EQ(tcgetattr(program.terminal(), &before), 0);
        ASSERT_TRUE(testkit::waitForRawMode(program.terminal()))
            << "the program never took its terminal";
        kill(program.pid(), signal);
        EXPECT_TRUE(endedWithStatusZero(program.waitExit(1s))) << strsignal(signal);
        ASSERT_EQ(tcgetattr(program.terminal(), &after), 0);
        EXPECT_EQ(after.c_lflag, before.c_lflag) << strsignal(signal);
    }
}

// Sends presses and releases straight into the server's input queue.
void burst(::Display* d, Window w, const std::vector<KeySym>& keys) {
    XSetInputFocus(d, w, RevertToParent, CurrentTime);
    for (KeySym k : keys) {
        const KeyCode code = XKeysymToKeycode(d, k);
        XTestFakeKeyEvent(d, code, True, CurrentTime);
        XTestFakeKeyEvent(d, code, False, CurrentTime);
    }
    XSync(d, False);
}

TEST(Reliability, AStormOfMixedKeysEndsItWithinASecond) {
    Running run;
    ASSERT_NE(run.window, 0u);
    ASSERT_TRUE(showsThePage(run));
    std::vector<KeySym> keys; // 1,000 presses and 1,000 releases
    for (int i = 0; i < 1000; ++i)
        keys.push_back(i % 100 == 99 ? XK_a + i % 26 : (i % 3 == 0 ? XK_Shift_L : XK_F10));
    burst(run.server.connection(), run.window, keys);
    EXPECT_TRUE(endedWithStatusZero(run.program.waitExit(1s)));
}

TEST(Reliability, AStormOfShiftPressesChangesNothing) {
    Running run;
    ASSERT_NE(run.window, 0u);
    PictureSearch search;
    const auto before = waitForReading(run, search);
    ASSERT_TRUE(before);
    burst(run.server.connection(), run.window, std::vector<KeySym>(1000, XK_Shift_L));
    // The span the frame rate is measured over, with the program still there
    // at its end.
    std::this_thread::sleep_for(2s);
    EXPECT_TRUE(run.program.running());
    const auto after = readRun(run, search);
    ASSERT_TRUE(after);
    EXPECT_NEAR(framesPerSecond(*before, *after), 200.0, 6.0);
    EXPECT_TRUE(endsOnAKey(run));
}

// 60 s by default; DIGITLOOM_SOAK_SECONDS sets another length (bench/soak).
// The picture is read back every 2 s all along: once the page has been
// painted over everywhere it repeats with the pattern's period, so only
// readings closer together than that period can tell where the run is.
TEST(Reliability, SoakHoldsMemoryDescriptorsAndFrameRate) {
    const char* setting = std::getenv("DIGITLOOM_SOAK_SECONDS");
    const auto length = std::chrono::seconds(setting != nullptr ? std::atoi(setting) : 60);
    Running run;
    ASSERT_NE(run.window, 0u);
    PictureSearch search;
    // Memory is measured from 5 s in, once start-up allocations are over.
    std::this_thread::sleep_until(run.started + 5s);
    const long rssStart = run.program.residentKiB();
    const int fdsStart = run.program.openDescriptors();
    const auto first = readRun(run, search);
    ASSERT_TRUE(first);
    auto last = first;
    while (std::chrono::steady_clock::now() < run.started + length) {
        std::this_thread::sleep_for(2s); // the time between readings
        last = readRun(run, search);
        ASSERT_TRUE(last) << "the picture stopped matching the pattern";
    }
    const long rssEnd = run.program.residentKiB();
    const int fdsEnd = run.program.openDescriptors();
    const double rate = framesPerSecond(*first, *last);
    RecordProperty("rss_start_kib", std::to_string(rssStart));
    RecordProperty("rss_growth_kib", std::to_string(rssEnd - rssStart));
    RecordProperty("frames_per_second", std::to_string(rate));
    std::printf("soak %lld s: RSS %ld KiB -> %ld KiB, descriptors %d -> %d, %.3f frames/s\n",
                static_cast<long long>(length.count()), rssStart, rssEnd, fdsStart, fdsEnd, rate);
#ifndef DIGITLOOM_ASAN
    EXPECT_LE(rssEnd - rssStart, 512);
#else
    // AddressSanitizer's allocator keeps freed blocks in quarantine on purpose
    // (the X library frees and allocates a few small blocks on every refresh),
    // so resident memory is no measure of the program here; the plain build
    // holds the bound.
#endif
    EXPECT_EQ(fdsEnd, fdsStart);
    EXPECT_NEAR(rate, 200.0, 2.0);
    EXPECT_TRUE(endsOnAKey(run));
}

TEST(Reliability, FiftyFullScreenTogglesLeaveAWholePicture) {
    Running run({.windowManager = true});
    ASSERT_NE(run.window, 0u);
    ::Display* d = run.server.connection();
    // Presses far enough apart that none is taken for a key repeat, which
    // would not toggle.
    for (int i = 0; i < 50; ++i) {
        pressKey(d, run.window, XK_Return, {XK_Alt_L});
        std::this_thread::sleep_for(20ms);
    }
    // Fifty toggles through the window manager have no one moment that shows
    // they are all over (the window is back at 800 x 600 after every second
    // one); a second after the last press, both sides have long caught up.
    std::this_thread::sleep_for(1s);
    ASSERT_TRUE(run.program.running());
    const WindowFacts facts = windowFacts(d, run.window);
    EXPECT_EQ(facts.width, 800);
    EXPECT_EQ(facts.height, 600);
    EXPECT_EQ(facts.x, (run.server.width() - 800) / 2);
    EXPECT_EQ(facts.y, (run.server.height() - 600) / 2);
    PictureSearch search;
    EXPECT_TRUE(readRun(run, search)) << "the picture is not whole";
    EXPECT_TRUE(endsOnAKey(run));
}

// The window shows the whole page again, and did so before the ramp's first
// turn: from then on every palette change sends the whole picture anyway,
// and a match would prove nothing.
testing::AssertionResult comesBackWhole(Running& run, PictureSearch& search) {
    const auto reading = waitForReading(run, search);
    if (!reading)
        return testing::AssertionFailure() << "the picture is not whole";
    if (reading->values >= kValuesAtFirstTurn)
        return testing::AssertionFailure()
               << "read only after the ramp's first turn, " << reading->values << " values in";
    return testing::AssertionSuccess();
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
// first turns.
TEST(Reliability, ThePictureComesBackWholeAfterHidingOrCovering) {
    const std::pair<const char*, void (*)(Running&)> ways[] = {
        {"after unmapping and mapping", unmapAndMap},
        {"after being covered and uncovered", coverAndUncover},
    };
    for (const auto& [name, hideAndShow] : ways) {
        Running run;
        ASSERT_NE(run.window, 0u) << name;
        PictureSearch search;
        ASSERT_TRUE(waitForReading(run, search)) << name << ": the window never showed the page";
        hideAndShow(run);
        EXPECT_TRUE(comesBackWhole(run, search)) << name;
        EXPECT_TRUE(endsOnAKey(run)) << name;
    }
}

// Standard input for the console mode: /dev/null, a pipe already closed, or a
// pipe that delivers one byte.
int nullInput() {
    return open("/dev/null", O_RDONLY);
}
int closedPipe(const char* bytes) {
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    if (bytes != nullptr && write(fds[1], bytes, std::strlen(bytes)) < 0)
        return -1;
    close(fds[1]);
    return fds[0];
}

// The most a program that sleeps between frames may take of a core. Under
// ThreadSanitizer, which checks every memory access the pattern makes, the
// drawing alone takes some 9% at 200 frames a second; a program that spins
// takes a whole core in either build.
#ifdef DIGITLOOM_TSAN
constexpr double kIdleShare = 0.25;
#else
constexpr double kIdleShare = 0.10;
#endif

TEST(Reliability, ConsoleModeWithoutATerminalIdlesAndEndsOnASignal) {
    const std::pair<const char*, int (*)()> inputs[] = {
        {"/dev/null", nullInput},
        {"closed pipe", [] { return closedPipe(nullptr); }},
    };
    for (const auto& [name, makeInput] : inputs) {
        // The program's controlling terminal is a pseudo-terminal it must
        // leave alone, since its standard input is not that terminal.
        Process program = Process::startOnTerminal({.argv = {DIGITLOOM_BINARY},
                                                    .environment = testkit::withoutDisplay(),
                                                    .input = makeInput()});
        termios before{}, after{};
        ASSERT_EQ(tcgetattr(program.terminal(), &before), 0) << name;
        // CPU use is measured over 2 s, after a second for start-up.
        std::this_thread::sleep_for(1s);
        const double cpuStart = program.cpuSeconds();
        std::this_thread::sleep_for(2s);
        const double cpuShare = (program.cpuSeconds() - cpuStart) / 2.0;
        RecordProperty(std::string("cpu_share_") + (name[0] == '/' ? "devnull" : "pipe"),
                       std::to_string(cpuShare));
        EXPECT_LT(cpuShare, kIdleShare) << name << ": it should idle between frames";
        EXPECT_TRUE(program.running()) << name;
        kill(program.pid(), SIGTERM);
        EXPECT_TRUE(endedWithStatusZero(program.waitExit(1s))) << name;
        ASSERT_EQ(tcgetattr(program.terminal(), &after), 0);
        EXPECT_EQ(after.c_lflag, before.c_lflag) << name;
    }
}

TEST(Reliability, ConsoleModeEndsOnAByteFromAPipe) {
    Process program = Process::start({.argv = {DIGITLOOM_BINARY},
                                      .environment = testkit::withoutDisplay(),
                                      .input = closedPipe("x")});
    EXPECT_TRUE(endedWithStatusZero(program.waitExit(1s)));
}

// With no display of any kind to find, the program goes to the console mode
// without a word: nothing on standard output or standard error.
TEST(Reliability, ConsoleModeWithoutAnyDisplayPrintsNothing) {
    Process program = Process::start({.argv = {DIGITLOOM_BINARY},
                                      .environment = testkit::withoutDisplay(),
                                      .input = closedPipe("x"),
                                      .output = Output::Captured});
    EXPECT_TRUE(endedWithStatusZero(program.waitExit(1s)));
    EXPECT_EQ(program.capturedOut(), "");
    EXPECT_EQ(program.capturedErr(), "");
}

} // namespace
} // namespace e2e
