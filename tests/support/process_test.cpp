// What the harness promises every test: a program a test starts ends with
// the test process, even where that dies without running a destructor (a
// sanitizer's report, a crash, ctest's timeout).
#include "support/process.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// Whether pid is a process that has not ended (a zombie has).
bool alive(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string fields;
    std::getline(stat, fields);
    const std::size_t end = fields.rfind(')');
    return end != std::string::npos && end + 2 < fields.size() && fields[end + 2] != 'Z';
}

TEST(Harness, WhatATestStartedEndsWhenTheTestProcessDies) {
    // The test process's stand-in: this program, which starts a long sleep,
    // says its process number and dies at once.
    testkit::Process standIn =
        testkit::Process::start({.argv = {"/proc/self/exe", "--start-a-sleep-and-die"},
                                 .output = testkit::Output::Captured});
    ASSERT_TRUE(standIn.waitExit(10s));
    const pid_t sleeper = pid_t(std::atol(standIn.capturedOut().c_str()));
    ASSERT_GT(sleeper, 0) << standIn.capturedErr();
    const bool ended = testkit::waitUntil([&] { return !alive(sleeper); }, 2s, 20ms);
    if (!ended)
        kill(sleeper, SIGKILL);
    EXPECT_TRUE(ended) << "the sleep outlived the process that started it";
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--start-a-sleep-and-die") == 0) {
        testkit::Process sleeper = testkit::Process::start({.argv = {"sleep", "60"}});
        std::printf("%d\n", int(sleeper.pid()));
        std::fflush(stdout);
        _exit(1); // no destructor runs: the sleep is not killed here
    }
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
