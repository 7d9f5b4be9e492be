// One short run of the real program under valgrind's memcheck: no memory
// errors and no leaks of our own (tests/sanitizers/valgrind.supp lists the
// system libraries' few, with the reason for each).
#include "session.h"

#include <X11/keysym.h>

namespace e2e {
namespace {

TEST(Valgrind, AShortRunHasNoMemoryErrors) {
    XServer server;
    Process program = Process::start({"valgrind", "--quiet", "--error-exitcode=99",
                                      "--leak-check=full", "--errors-for-leak-kinds=definite",
                                      "--suppressions=" VALGRIND_SUPPRESSIONS, DIGITLOOM_BINARY},
                                     server.name());
    const Window window = waitForWindow(server.connection(), "digitloom", 60s);
    ASSERT_NE(window, 0u);
    std::this_thread::sleep_for(3s); // frames drawn, the ramp turned, passes shown
    pressKey(server.connection(), window, XK_q);
    EXPECT_TRUE(endedWithStatusZero(program.waitExit(60s))) << "99 means memcheck found errors";
}

} // namespace
} // namespace e2e
