// The program run for a minute (or as long as DIGITLOOM_SOAK_SECONDS says),
// its memory, descriptors and frame rate measured along the way.
#include "session.h"

#include <cstdio>
#include <cstdlib>
#include <thread>

namespace e2e {
namespace {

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

} // namespace
} // namespace e2e
