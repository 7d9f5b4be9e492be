// digitloom.scr under Wine: /s over the whole screen, ended by a key, a click
// or a real move of the mouse; /p inside a window of another process; the
// settings box; and the command lines it refuses.
#include "wine.h"

#include "support/wait.h"

#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <iostream>
#include <thread>

namespace wine {
namespace {

using namespace std::chrono_literals;

// The host's window as the X server has it, and how many of its pixels are
// not black: 0 when nothing reached it.
Window handleWindow() {
    return e2e::waitForWindow(session().server().connection(), "digitloom preview host", 5s);
}
long litPixels(Window window) {
    if (window == 0)
        return -1;
    const std::vector<std::uint32_t> picture =
        e2e::grabWindow(session().server().connection(), window, 152, 112);
    return std::count_if(picture.begin(), picture.end(), [](std::uint32_t p) { return p != 0; });
}

void movePointer(::Display* dpy, int x, int y) {
    XTestFakeMotionEvent(dpy, -1, x, y, CurrentTime);
    XSync(dpy, False);
}

// /s: the page fills as much of the 16:9 screen as 4:3 allows, in the
// middle; a move of a few pixels leaves it running, and then a key, a click
// or a move further ends it.
TEST(WindowsSaver, FillsTheScreenAndEndsOnInput) {
    enum class Input { key, click, move };
    for (const Input input : {Input::key, Input::click, Input::move}) {
        SCOPED_TRACE(int(input));
        ::Display* dpy = session().server().connection();
        movePointer(dpy, kScreenWidth / 2, kScreenHeight / 2);
        WindowsRun run("digitloom.scr", {"/s"});
        ASSERT_NE(run.window, 0u) << run.output();
        const e2e::WindowFacts facts = e2e::windowFacts(dpy, run.window);
        EXPECT_EQ(facts.x, 0);
        EXPECT_EQ(facts.y, 0);
        EXPECT_EQ(facts.width, kScreenWidth);
        EXPECT_EQ(facts.height, kScreenHeight);
        EXPECT_TRUE(fillsWithin(run, kScreenWidth, kScreenHeight, {240, 0, 1440, 1080}));
        movePointer(dpy, kScreenWidth / 2 + 2, kScreenHeight / 2 + 3);
        std::this_thread::sleep_for(300ms);
        ASSERT_TRUE(run.process.running()) << "ended on a move of a few pixels";
        if (input == Input::key) {
            e2e::pressKey(dpy, run.window, XK_Shift_L); // any key, even one that types nothing
        } else if (input == Input::click) {
            XTestFakeButtonEvent(dpy, 1, True, CurrentTime);
            XTestFakeButtonEvent(dpy, 1, False, CurrentTime);
            XSync(dpy, False);
        } else {
            movePointer(dpy, kScreenWidth / 2 + 80, kScreenHeight / 2 + 60);
        }
        EXPECT_TRUE(endsWithStatusZero(run));
    }
}

// /c, its forms and no argument: a box saying there are no settings, which
// Enter closes, and status 0.
TEST(WindowsSaver, SettingsSayThereAreNone) {
    for (const std::vector<std::string>& args : {std::vector<std::string>{"/c"}, {}, {"-C"}}) {
        SCOPED_TRACE(args.empty() ? "(none)" : args[0]);
        WindowsRun run("digitloom.scr", args);
        ASSERT_NE(run.window, 0u) << run.output();
        const e2e::WindowFacts facts = e2e::windowFacts(run.dpy(), run.window);
        EXPECT_LT(facts.width, 800) << "not a box";
        e2e::pressKey(run.dpy(), run.window, XK_Return);
        EXPECT_TRUE(endsWithStatusZero(run));
    }
}

// What it refuses: one line on stderr, status 2, and no window.
TEST(WindowsSaver, RefusesOtherCommandLines) {
    const std::vector<std::vector<std::string>> cases = {
        {"/x"},  {"/p"},  {"/p", "abc"}, {"/p:0"},         {"/s", "1"},
        {"/c:"}, {"--s"}, {"s"},         {"/p", "1", "2"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(args[0]);
        const testkit::Finished done = runWindows("digitloom.scr", args);
        EXPECT_EQ(done.status, 2);
        EXPECT_EQ(std::count(done.err.begin(), done.err.end(), '\n'), 1) << done.err;
        EXPECT_TRUE(done.err.starts_with("digitloom.scr: ")) << done.err;
    }
}

// /p in a window of another process (preview_host.exe stands in for the
// display settings): in each of its forms it runs while the window is there
// and ends with status 0 once the window goes. A window that is not there
// is a fault (status 1, one line). Whether the picture reaches another
// process's window is Wine's to decide; what it showed is reported.
TEST(WindowsSaver, PreviewEndsWhenItsWindowGoes) {
    // As the display settings write it, and as other programs may.
    for (const std::string form : {"/p HWND", "/p:HWND", "-P HWND"}) {
        SCOPED_TRACE(form);
        testkit::Process host = startWindows("preview_host.exe", {"4000"});
        std::string handle;
        testkit::waitUntil(
            [&] { return (handle = host.capturedOut()).find('\n') != std::string::npos; }, 30s);
        ASSERT_FALSE(handle.empty()) << host.capturedErr();
        handle.erase(handle.find_first_of("\r\n")); // Windows ends lines with CR LF
        const std::vector<std::string> args =
            form[2] == ':' ? std::vector<std::string>{"/p:" + handle}
                           : std::vector<std::string>{form.substr(0, 2), handle};
        testkit::Process preview = startWindows("digitloom.scr", args);
        std::this_thread::sleep_for(2s);
        EXPECT_TRUE(preview.running()) << preview.capturedErr();
        std::cout << "the preview's window shows " << litPixels(handleWindow()) << " lit pixels of "
                  << 152 * 112 << "\n";
        EXPECT_TRUE(e2e::endedWithStatusZero(host.waitExit(10s)));
        EXPECT_TRUE(e2e::endedWithStatusZero(preview.waitExit(5s))) << preview.capturedErr();
    }
    const testkit::Finished missing = runWindows("digitloom.scr", {"/p", "123456"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "digitloom.scr: no window 123456 to show the preview in\r\n");
}

} // namespace
} // namespace wine
