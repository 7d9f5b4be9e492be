// One short run of the real program under valgrind's memcheck: no memory
// errors and no leaks of our own (tests/sanitizers/valgrind.supp lists the
// system libraries' few, with the reason for each).
#include "session.h"

#include <X11/keysym.h>

namespace e2e {
namespace {

TEST(Valgrind, AShortRunHasNoMemoryErrors) {
    XServer server;
    const auto started = std::chrono::steady_clock::now();
    Process program =
        Process::start({.argv = {"valgrind", "--quiet", "--error-exitcode=99", "--leak-check=full",
                                 "--errors-for-leak-kinds=definite",
                                 "--suppressions=" VALGRIND_SUPPRESSIONS, DIGITLOOM_BINARY},
                        .environment = testkit::onDisplay(server.name())});
    const Window window = waitForWindow(server.connection(), "digitloom", 60s);
    ASSERT_NE(window, 0u);
    // Frames drawn, the ramp turned and passes shown, however slowly the
    // program runs under memcheck.
    PictureSearch search;
    EXPECT_TRUE(waitForReading(Screen{server.connection(), window, started}, search, {},
                               kValuesAtFirstTurn, 60s))
        << "the window never showed the page past the ramp's first turn";
    pressKey(server.connection(), window, XK_q);
    EXPECT_TRUE(endedWithStatusZero(program.waitExit(60s))) << "99 means memcheck found errors";
}

} // namespace
} // namespace e2e
