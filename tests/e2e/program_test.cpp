// The real program on a private X server, driven as a user drives it.
// gtest first: Xlib's macros (None, Bool, Status) would break its headers.
#include <gtest/gtest.h>

#include "picture.h"
#include "xserver.h"

#include <X11/keysym.h>

#include <algorithm>
#include <functional>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace e2e {
namespace {

testing::AssertionResult endedWithStatusZero(std::optional<int> status) {
    if (!status)
        return testing::AssertionFailure() << "still running";
    if (!WIFEXITED(*status))
        return testing::AssertionFailure() << "ended by signal " << WTERMSIG(*status);
    if (WEXITSTATUS(*status) != 0)
        return testing::AssertionFailure() << "exit status " << WEXITSTATUS(*status);
    return testing::AssertionSuccess();
}

struct Running {
    std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
    XServer server;
    std::string path = copyOfProgram("loomcheck.bin");
    Process program = Process::start(path, server.name());
    Window window = waitForWindow(server.connection(), "loomcheck");
};

TEST(Program, OpensAnUndecoratedCentredWindowTitledWithItsFileName) {
    Running run;
    ASSERT_NE(run.window, 0u) << "no window titled after the executable";
    const WindowFacts facts = windowFacts(run.server.connection(), run.window);
    EXPECT_EQ(facts.width, 800);
    EXPECT_EQ(facts.height, 600);
    EXPECT_EQ(facts.x, (run.server.width() - 800) / 2);
    EXPECT_EQ(facts.y, (run.server.height() - 600) / 2);
    EXPECT_TRUE(facts.undecorated);
}

TEST(Program, EndsWithStatusZeroOnATextKeyACursorKeyOrACloseRequest) {
    using Action = std::function<void(::Display*, Window)>;
    const std::pair<const char*, Action> endings[] = {
        {"letter", [](::Display* d, Window w) { pressKey(d, w, XK_q); }},
        {"cursor key", [](::Display* d, Window w) { pressKey(d, w, XK_Up); }},
        {"close request", [](::Display* d, Window w) { requestClose(d, w); }},
    };
    for (const auto& [name, act] : endings) {
        Running run;
        ASSERT_NE(run.window, 0u) << name;
        std::this_thread::sleep_for(200ms);
        act(run.server.connection(), run.window);
        EXPECT_TRUE(endedWithStatusZero(run.program.waitExit(1s))) << name;
    }
}

TEST(Program, KeepsRunningOnKeysThatYieldNothing) {
    Running run;
    ASSERT_NE(run.window, 0u);
    ::Display* d = run.server.connection();
    pressKey(d, run.window, XK_Shift_L);
    pressKey(d, run.window, XK_F4, {XK_Alt_L});
    pressKey(d, run.window, XK_F10);
    std::this_thread::sleep_for(500ms);
    EXPECT_TRUE(run.program.running());
    pressKey(d, run.window, XK_x);
    EXPECT_TRUE(endedWithStatusZero(run.program.waitExit(1s)));
}

// Reads the window back until a picture matches a point of the replayed run
// (a read can catch a refresh pass halfway, so a few tries are allowed).
// Returns the values painted at that point, and when the picture was read.
struct Reading {
    long values;
    std::chrono::steady_clock::time_point when;
};
std::optional<Reading> readRun(Running& run, PictureSearch& search) {
    for (int attempt = 0; attempt < 5; ++attempt) {
        const auto when = std::chrono::steady_clock::now();
        const auto picture = grabWindow(run.server.connection(), run.window, 800, 600);
        // Never search further than the program can have got by now: 200
        // frames a second of 120 values, with room to spare.
        const double seconds = std::chrono::duration<double>(when - run.started).count();
        const long reach = long((seconds + 1.0) * 240 * 120) - search.valuesPainted();
        if (const auto values = search.advanceTo(picture, std::max(reach, 0L)))
            return Reading{*values, when};
        std::this_thread::sleep_for(3ms);
    }
    return std::nullopt;
}

TEST(Program, ShowsItsPageThroughTheRotatingRampAt200FramesASecond) {
    Running run;
    ASSERT_NE(run.window, 0u);
    PictureSearch search;
    std::this_thread::sleep_for(3s); // past the ramp's first rotation at about 1.4 s
    const auto first = readRun(run, search);
    ASSERT_TRUE(first) << "the window never showed the page as the pattern draws it";
    EXPECT_GT(first->values, 33768) << "the ramp should have turned by now";

    std::this_thread::sleep_for(3s);
    const auto second = readRun(run, search);
    ASSERT_TRUE(second) << "the window never showed the page as the pattern draws it";
    const double seconds = std::chrono::duration<double>(second->when - first->when).count();
    const double framesPerSecond = double(second->values - first->values) / 120.0 / seconds;
    RecordProperty("frames_per_second", std::to_string(framesPerSecond));
    EXPECT_NEAR(framesPerSecond, 200.0, 6.0);

    pressKey(run.server.connection(), run.window, XK_Escape);
    EXPECT_TRUE(endedWithStatusZero(run.program.waitExit(1s)));
}

TEST(Program, WithoutADisplayATypedKeyEndsItAndTheTerminalComesBack) {
    int master = -1;
    Process program = Process::startOnTerminal(DIGITLOOM_BINARY, master);
    termios before{};
    ASSERT_EQ(tcgetattr(master, &before), 0);
    ASSERT_TRUE(before.c_lflag & ICANON);

    // The program switches its terminal to unbuffered, unechoed input.
    termios during{};
    for (int i = 0; i < 200 && tcgetattr(master, &during) == 0 && (during.c_lflag & ICANON); ++i)
        std::this_thread::sleep_for(10ms);
    EXPECT_FALSE(during.c_lflag & (ICANON | ECHO));
    std::this_thread::sleep_for(200ms);
    EXPECT_TRUE(program.running());

    ASSERT_EQ(write(master, "z", 1), 1);
    EXPECT_TRUE(endedWithStatusZero(program.waitExit(1s)));
    termios after{};
    ASSERT_EQ(tcgetattr(master, &after), 0);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_cc[VMIN], before.c_cc[VMIN]);
    close(master);
}

} // namespace
} // namespace e2e
