// The page after whole frames, checked against checksums derived from an
// independent model of the pattern: tests/reference/pattern_model.py, written
// from the program's description without reading this code. Rerun it with
// e.g. `python3 tests/reference/pattern_model.py --frames 300` to rederive a
// value; it prints the 64-bit FNV-1a hash of the 480,000 page bytes in
// row-major order, and of palette entries 0-63 as little-endian colour words.
#include "pattern/pattern.h"

#include <gtest/gtest.h>

#include <memory>

namespace digitloom {
namespace {

std::uint64_t fnv1a64(const std::uint8_t* bytes, std::size_t n) {
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (std::size_t i = 0; i < n; ++i)
        h = (h ^ bytes[i]) * 0x100000001b3ull;
    return h;
}

TEST(Golden, PageAfterWholeFramesMatchesTheModel) {
    struct Point {
        int frames;
        std::uint64_t pageHash, rampHash;
    };
    const Point points[] = {
        {0, 0x4087395199791f25ull, 0x58e426777433c4e5ull}, // the cleared page, the first ramp
        {1, 0x228a1647e918885aull, 0x58e426777433c4e5ull},
        {300, 0x9d828d1f4dc7e4d9ull, 0x845dc20248c195fdull}, // the ramp has turned twice
    };
    PatternRun run;
    const Page* fb = run.page.get();
    for (const Point& p : points) {
        runTo(run, p.frames);
        EXPECT_EQ(fnv1a64(fb->pixels.data(), fb->pixels.size()), p.pageHash)
            << "after " << p.frames << " frames";
        std::uint8_t ramp[64 * 4];
        for (int i = 0; i < 64 * 4; ++i)
            ramp[i] = static_cast<std::uint8_t>(fb->palette[static_cast<std::size_t>(i / 4)] >>
                                                (8 * (i % 4)));
        EXPECT_EQ(fnv1a64(ramp, sizeof ramp), p.rampHash) << "after " << p.frames << " frames";
    }
}

} // namespace
} // namespace digitloom
