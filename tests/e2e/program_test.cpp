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
    PictureSearch search;
    const auto before = waitForReading(run, search);
    ASSERT_TRUE(before) << "the window never showed the page as the pattern draws it";
    ::Display* d = run.server.connection();
    pressKey(d, run.window, XK_Shift_L);
    pressKey(d, run.window, XK_F4, {XK_Alt_L});
    pressKey(d, run.window, XK_F10);
    // Nothing shows that a key was ignored: the window has to go on showing
    // the page for fifty passes, each taking the window's events (100 frames
    // of 120 values, half a second), with the program still there.
    EXPECT_TRUE(waitForReading(run, search, {}, before->values + 100 * 120))
        << "the window stopped following the page";
    EXPECT_TRUE(run.program.running());
    pressKey(d, run.window, XK_x);
    EXPECT_TRUE(endedWithStatusZero(run.program.waitExit(1s)));
}

// A server that cannot share memory with the program (as on another machine)
// still gets the picture, through the window system's plain path.
TEST(Program, ShowsItsPageWhereTheServerCannotShareMemory) {
    Running run({.sharedMemory = false});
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

TEST(Program, AltEnterFillsTheScreenAndStaysExactAtWholeFactors) {
    struct Screen {
        int width, height;
        Shown shown; // where the page lands in full screen
        bool wholeFactor;
    };
    const Screen screens[] = {
        {1600, 1200, {0, 0, 1600, 1200}, true}, // exactly twice the page
        {1920, 1080, {240, 0, 1440, 1080}, false},
    };
    for (const Screen& screen : screens) {
        SCOPED_TRACE(std::to_string(screen.width) + " x " + std::to_string(screen.height));
        Running run({.width = screen.width, .height = screen.height, .windowManager = true});
        ASSERT_NE(run.window, 0u);
        // Where the page is scaled by a whole factor, the picture is matched
        // with the page; between factors, where it cannot be, it is checked
        // for filling its area, which it does once the ramp has first turned
        // (see fills).
        PictureSearch search;
        ASSERT_TRUE(waitForReading(run, search, {}, screen.wholeFactor ? -1 : kValuesAtFirstTurn))
            << "the window never showed the page as the pattern draws it";
        ::Display* d = run.server.connection();
        pressKey(d, run.window, XK_Return, {XK_Alt_L});
        WindowFacts facts = waitForPlace(d, run.window, 0, 0, screen.width, screen.height);
        EXPECT_EQ(facts.x, 0);
        EXPECT_EQ(facts.y, 0);
        ASSERT_EQ(facts.width, screen.width);
        ASSERT_EQ(facts.height, screen.height);
        const Shown& s = screen.shown;
        if (screen.wholeFactor) {
            EXPECT_TRUE(waitForReading(
                run, search, Layout{screen.width, screen.height, s.width / 800, s.x, s.y}));
        } else {
            testing::AssertionResult filled = testing::AssertionFailure();
            waitUntil(
                [&] {
                    filled = fills(grabWindow(d, run.window, screen.width, screen.height),
                                   screen.width, screen.height, s);
                    return bool(filled);
                },
                2s, 50ms);
            EXPECT_TRUE(filled);
        }

        // Alt+Enter again: the 800 x 600 window, centred. The presses are
        // kept apart, as a press straight after the last release would be
        // taken for a key repeat, which does not toggle.
        std::this_thread::sleep_for(50ms);
        pressKey(d, run.window, XK_Return, {XK_Alt_L});
        facts = waitForPlace(d, run.window, (screen.width - 800) / 2, (screen.height - 600) / 2,
                             800, 600);
        EXPECT_EQ(facts.width, 800);
        EXPECT_EQ(facts.height, 600);
        EXPECT_EQ(facts.x, (screen.width - 800) / 2);
        EXPECT_EQ(facts.y, (screen.height - 600) / 2);
        EXPECT_TRUE(waitForReading(run, search, {}, search.valuesPainted()));
        EXPECT_TRUE(endsOnAKey(run));
    }
}

// Where the desktop's scale is 2 or 3 (its Xft.dpi resource 192 or 288),
// the window is that many times the page, as far as the screen allows, and
// shows the page exactly at that factor.
TEST(Program, FollowsTheDesktopsWholeScale) {
    struct Case {
        std::string resources;
        int factor;
    };
    const Case cases[] = {
        {"Xft.antialias:\t1\nXft.dpi:\t192\n", 2},
        {"Xft.dpi:\t288\n", 2}, // three times would not fit 2000 x 1300
        {"Xft.dpi:\t120\n", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.resources);
        Running run({.width = 2000, .height = 1300, .resources = c.resources});
        ASSERT_NE(run.window, 0u);
        ::Display* d = run.server.connection();
        const WindowFacts facts =
            waitForPlace(d, run.window, (2000 - 800 * c.factor) / 2, (1300 - 600 * c.factor) / 2,
                         800 * c.factor, 600 * c.factor);
        EXPECT_EQ(facts.width, 800 * c.factor);
        EXPECT_EQ(facts.height, 600 * c.factor);
        EXPECT_EQ(facts.x, (2000 - facts.width) / 2);
        EXPECT_EQ(facts.y, (1300 - facts.height) / 2);
        EXPECT_TRUE(facts.undecorated);
        PictureSearch search;
        EXPECT_TRUE(waitForReading(run, search, Layout{facts.width, facts.height, c.factor, 0, 0}));
        EXPECT_TRUE(endsOnAKey(run));
    }
}

// Between turns of the ramp the window gets only what was plotted, as
// points; it must still show the page as it is, not as the turn left it.
TEST(Program, KeepsUpBetweenTurnsOfTheRamp) {
    Running run;
    ASSERT_NE(run.window, 0u);
    PictureSearch search;
    EXPECT_TRUE(keepsUpBetweenTurns(screenOf(run), search));
    EXPECT_TRUE(endsOnAKey(run));
}

// At 16 bits a pixel, as remote sessions often run, and at 30, as 10-bit
// desktops do, the window shows the page in the visual's own colours: each
// component cut to the bits the visual keeps.
TEST(Program, ShowsThePageAtEveryDepth) {
    struct Case {
        int depth;
        bool sharedMemory;
        std::uint32_t keptBits;
    };
    const Case cases[] = {
        {16, true, 0xF8FCF8},
        {16, false, 0xF8FCF8},
        {30, true, 0xFFFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.depth) +
                     (c.sharedMemory ? " bits" : " bits, no shared memory"));
        Running run({.sharedMemory = c.sharedMemory, .depth = c.depth});
        ASSERT_NE(run.window, 0u);
        PictureSearch search(c.keptBits);
        EXPECT_TRUE(waitForReading(run, search, {}, kValuesAtFirstTurn, 10s))
            << "the window does not show the page in the visual's colours";
        EXPECT_TRUE(keepsUpBetweenTurns(screenOf(run), search));
        EXPECT_TRUE(endsOnAKey(run));
    }
}

TEST(Program, WithoutADisplayATypedKeyEndsItAndTheTerminalComesBack) {
    Process program = Process::startOnTerminal(
        {.argv = {DIGITLOOM_BINARY}, .environment = testkit::withoutDisplay()});
    const int terminal = program.terminal();
    const termios& before = program.terminalAtStart();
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
