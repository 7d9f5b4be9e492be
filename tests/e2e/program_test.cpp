// The real program on a private X server, driven as a user drives it.
#include "session.h"

#include "support/terminal.h"

#include <X11/keysym.h>

#include <functional>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace e2e {
namespace {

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
        ASSERT_TRUE(showsThePage(run)) << name;
        act(run.server.connection(), run.window);
        EXPECT_TRUE(endedWithStatusZero(run.program.waitExit(1s))) << name;
    }
}

TEST(Program, KeepsRunningOnKeysThatYieldNothing) {
    Running run;
    ASSERT_NE(run.window, 0u);
    ASSERT_TRUE(showsThePage(run));
    ::Display* d = run.server.connection();
    pressKey(d, run.window, XK_Shift_L);
    pressKey(d, run.window, XK_F4, {XK_Alt_L});
    pressKey(d, run.window, XK_F10);
    // Nothing shows that a key was ignored: half a second (fifty passes, each
    // taking the window's events) has to pass with the program still there.
    std::this_thread::sleep_for(500ms);
    EXPECT_TRUE(run.program.running());
    pressKey(d, run.window, XK_x);
    EXPECT_TRUE(endedWithStatusZero(run.program.waitExit(1s)));
}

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

// A server that cannot share memory with the program (as on another machine)
// still gets the picture, through the window system's plain path.
TEST(Program, ShowsItsPageWhereTheServerCannotShareMemory) {
    Running run(1024, 768, false, false);
    ASSERT_NE(run.window, 0u);
    PictureSearch search;
    // Past the ramp's first turn: every pixel recoloured since.
    const auto first = waitForReading(run, search, {}, kValuesAtFirstTurn);
    ASSERT_TRUE(first) << "the window never showed the page as the pattern draws it";
    const auto second = waitForReading(run, search, {}, first->values);
    ASSERT_TRUE(second) << "the window stopped following the page";
    EXPECT_GT(second->values, first->values);
    EXPECT_TRUE(endsOnAKey(run));
}

TEST(Program, AltEnterShowsThePageScaledSharpAndCentredInFullScreen) {
    // 1700 x 1300 fits the page twice over, with 50 pixels of black around it.
    Running run(1700, 1300, true);
    ASSERT_NE(run.window, 0u);
    ASSERT_TRUE(showsThePage(run));
    ::Display* d = run.server.connection();
    pressKey(d, run.window, XK_Return, {XK_Alt_L});
    WindowFacts facts = waitForWidth(d, run.window, 1700);
    EXPECT_EQ(facts.x, 0);
    EXPECT_EQ(facts.y, 0);
    ASSERT_EQ(facts.width, 1700);
    ASSERT_EQ(facts.height, 1300);
    PictureSearch search;
    EXPECT_TRUE(waitForReading(run, search, Layout{1700, 1300, 2, 50, 50}));

    // Alt+Enter again: the 800 x 600 window, centred. The presses are kept
    // apart, as a press straight after the last release would be taken for a
    // key repeat, which does not toggle.
    std::this_thread::sleep_for(50ms);
    pressKey(d, run.window, XK_Return, {XK_Alt_L});
    facts = waitForWidth(d, run.window, 800);
    EXPECT_EQ(facts.width, 800);
    EXPECT_EQ(facts.height, 600);
    EXPECT_EQ(facts.x, 450);
    EXPECT_EQ(facts.y, 350);
    EXPECT_TRUE(waitForReading(run, search));
    EXPECT_TRUE(endsOnAKey(run));
}

TEST(Program, WithoutADisplayATypedKeyEndsItAndTheTerminalComesBack) {
    Process program = Process::startOnTerminal(
        {.argv = {DIGITLOOM_BINARY}, .environment = testkit::withoutDisplay()});
    const int terminal = program.terminal();
    termios before{};
    ASSERT_EQ(tcgetattr(terminal, &before), 0);
    ASSERT_TRUE(before.c_lflag & ICANON);

    // The program switches its terminal to unbuffered, unechoed input.
    const std::optional<termios> during = testkit::waitForRawMode(terminal);
    ASSERT_TRUE(during) << "the program never took its terminal";
    EXPECT_FALSE(during->c_lflag & (ICANON | ECHO));
    // It runs on until a key comes: a while with no key, and it is still there.
    std::this_thread::sleep_for(200ms);
    EXPECT_TRUE(program.running());

    ASSERT_EQ(write(terminal, "z", 1), 1);
    EXPECT_TRUE(endedWithStatusZero(program.waitExit(1s)));
    termios after{};
    ASSERT_EQ(tcgetattr(terminal, &after), 0);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_cc[VMIN], before.c_cc[VMIN]);
}

} // namespace
} // namespace e2e
