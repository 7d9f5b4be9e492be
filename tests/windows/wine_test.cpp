// digitloom.exe and digitloom.scr, cross-built for Windows, run under Wine
// on a private X server (wine.h) and seen as a user sees them: the window's
// picture read back and matched against the pattern replayed in memory,
// keys, clicks and moves of the mouse sent through XTEST, statuses.
#include "wine.h"

#include "support/wait.h"

#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <thread>

namespace wine {
namespace {

using namespace std::chrono_literals;
TEST(WindowsProgram, ShowsThePageCentredAndEndsOnAKey) {
    WindowsRun run("digitloom.exe", {});
    ASSERT_NE(run.window, 0u) << run.output();
    const e2e::WindowFacts facts = e2e::windowFacts(run.dpy(), run.window);
    EXPECT_EQ(facts.width, 800);
    EXPECT_EQ(facts.height, 600);
    EXPECT_EQ(facts.x, (kScreenWidth - 800) / 2);
    EXPECT_EQ(facts.y, (kScreenHeight - 600) / 2);
    EXPECT_TRUE(facts.undecorated);
    EXPECT_TRUE(showsThePageMoving(run));
    e2e::PictureSearch search;
    EXPECT_TRUE(e2e::keepsUpBetweenTurns(run.screen(), search));
    e2e::pressKey(run.dpy(), run.window, XK_q);
    EXPECT_TRUE(endsWithStatusZero(run));
}

// The key table: keys that yield nothing leave it running and showing the
// page; the first key that yields something ends it.
TEST(WindowsProgram, KeysEndItAsOnX) {
    struct Case {
        const char* name;
        std::vector<std::pair<unsigned long, std::vector<unsigned long>>> inert;
        unsigned long ender;
    };
    const Case cases[] = {
        {"Escape", {{XK_Shift_L, {}}, {XK_Control_L, {}}, {XK_F10, {}}}, XK_Escape},
        {"Enter", {{XK_Alt_L, {}}, {XK_x, {XK_Alt_L}}, {XK_F10, {XK_Alt_L}}}, XK_Return},
        {"F1", {{XK_q, {XK_Alt_L}}, {XK_Up, {XK_Alt_L}}}, XK_F1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WindowsRun run("digitloom.exe", {});
        ASSERT_NE(run.window, 0u) << run.output();
        for (const auto& [key, held] : c.inert)
            e2e::pressKey(run.dpy(), run.window, key, held);
        std::this_thread::sleep_for(300ms);
        EXPECT_TRUE(run.process.running()) << "ended on a key that yields nothing";
        EXPECT_TRUE(showsThePageMoving(run));
        e2e::pressKey(run.dpy(), run.window, c.ender);
        EXPECT_TRUE(endsWithStatusZero(run));
    }
}

TEST(WindowsProgram, EndsOnACloseRequest) {
    WindowsRun run("digitloom.exe", {});
    ASSERT_NE(run.window, 0u) << run.output();
    e2e::requestClose(run.dpy(), run.window);
    EXPECT_TRUE(endsWithStatusZero(run));
}

// Alt+Enter: the whole screen, the page as large as 4:3 allows in the middle
// (1440 x 1080 of 1920 x 1080) on black; again, and it is the window it was,
// showing the page exactly.
TEST(WindowsProgram, AltEnterTogglesFullScreen) {
    WindowsRun run("digitloom.exe", {});
    ASSERT_NE(run.window, 0u) << run.output();
    e2e::pressKey(run.dpy(), run.window, XK_Return, {XK_Alt_L});
    const e2e::WindowFacts full =
        e2e::waitForPlace(run.dpy(), run.window, 0, 0, kScreenWidth, kScreenHeight);
    ASSERT_EQ(full.width, kScreenWidth);
    ASSERT_EQ(full.height, kScreenHeight);
    EXPECT_TRUE(fillsWithin(run, kScreenWidth, kScreenHeight, {240, 0, 1440, 1080}));
    e2e::pressKey(run.dpy(), run.window, XK_Return, {XK_Alt_L});
    const e2e::WindowFacts back = e2e::waitForPlace(run.dpy(), run.window, 560, 240, 800, 600);
    EXPECT_EQ(back.width, 800);
    EXPECT_EQ(back.x, 560);
    EXPECT_TRUE(showsThePageMoving(run));
    e2e::pressKey(run.dpy(), run.window, XK_Escape);
    EXPECT_TRUE(endsWithStatusZero(run));
}

// Moved to a monitor of another scale, the window takes the page times the
// new whole scale, centred where Windows suggests and kept on the monitor;
// full screen stays full screen. Wine never sends the message that says so,
// so scale_check.exe sends it to the program's window in its own process,
// on a 3200 x 2400 virtual desktop where scales 2 and 3 fit.
TEST(WindowsProgram, FollowsTheScaleOfTheMonitorItMeets) {
    const std::string app = R"(HKCU\Software\Wine\AppDefaults\scale_check.exe\Explorer)";
    for (const std::vector<std::string>& add :
         {std::vector<std::string>{"wine", "reg", "add", app, "/v", "Desktop", "/d", "scale_check",
                                   "/f"},
          {"wine", "reg", "add", R"(HKCU\Software\Wine\Explorer\Desktops)", "/v", "scale_check",
           "/d", "3200x2400", "/f"}}) {
        const testkit::Finished set = runWine(add);
        ASSERT_EQ(set.status, 0) << set.err;
    }
    const testkit::Finished check = runWindows("scale_check.exe", {});
    EXPECT_EQ(check.status, 0) << check.out << check.err;
    EXPECT_NE(check.out.find("8 cases hold"), std::string::npos) << check.out;
}

} // namespace
} // namespace wine
