// End-to-end tests that measure time: the frame rate the window shows, and
// the share of a core the console mode takes. They run alone, and where the
// machine is loaded by other work they can miss their bounds (the e2e-timing
// label tells them apart).
#include "session.h"

#include <X11/keysym.h>

#include <csignal>
#include <fcntl.h>
#include <termios.h>
#include <thread>

namespace e2e {
namespace {

TEST(Program, ShowsItsPageThroughTheRotatingRampAt200FramesASecond) {
    Running run;
    ASSERT_NE(run.window, 0u);
    PictureSearch search;
    // Past the ramp's first rotation, at about 1.4 s.
    const auto first = waitForReading(run, search, {}, kValuesAtFirstTurn);
    ASSERT_TRUE(first) << "the window never showed the page as the pattern draws it";
    EXPECT_GT(first->values, kValuesAtFirstTurn) << "the ramp should have turned by now";

    std::this_thread::sleep_for(3s); // the span the frame rate is measured over
    const auto second = readRun(run, search);
    ASSERT_TRUE(second) << "the window never showed the page as the pattern draws it";
    const double rate = framesPerSecond(*first, *second);
    RecordProperty("frames_per_second", std::to_string(rate));
    EXPECT_NEAR(rate, 200.0, 6.0);

    pressKey(run.server.connection(), run.window, XK_Escape);
    EXPECT_TRUE(endedWithStatusZero(run.program.waitExit(1s)));
}

TEST(Reliability, AStormOfShiftPressesChangesNothing) {
    Running run;
    ASSERT_NE(run.window, 0u);
    PictureSearch search;
    const auto before = waitForReading(run, search);
    ASSERT_TRUE(before);
    sendKeyBurst(run.server.connection(), run.window, std::vector<unsigned long>(1000, XK_Shift_L));
    // The span the frame rate is measured over, with the program still there
    // at its end.
    std::this_thread::sleep_for(2s);
    EXPECT_TRUE(run.program.running());
    const auto after = readRun(run, search);
    ASSERT_TRUE(after);
    EXPECT_NEAR(framesPerSecond(*before, *after), 200.0, 6.0);
    EXPECT_TRUE(endsOnAKey(run));
}

// Standard input for the console mode without a terminal.
int nullInput() {
    return open("/dev/null", O_RDONLY | O_CLOEXEC);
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
        {"closed pipe", [] { return testkit::closedPipe(nullptr); }},
    };
    for (const auto& [name, makeInput] : inputs) {
        // The program's controlling terminal is a pseudo-terminal it must
        // leave alone, since its standard input is not that terminal.
        Process program = Process::startOnTerminal({.argv = {DIGITLOOM_BINARY},
                                                    .environment = testkit::withoutDisplay(),
                                                    .input = makeInput()});
        const termios& before = program.terminalAtStart();
        termios after{};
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

} // namespace
} // namespace e2e
