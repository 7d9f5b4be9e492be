// The program's smooth scaling in memory: its tables, and that a pass that
// draws only what changed leaves the same picture as drawing it whole. (How
// close that picture is to the X server's own scaling is an end-to-end test,
// tests/e2e/scaling_test.cpp.)
#include "raster/scaled.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

namespace digitloom {
namespace {

TEST(ScaleAxis, BlocksWithABlendOnlyAtTheirEdges) {
    struct Case {
        int shown, page, factor;
    };
    const Case cases[] = {
        {1600, 800, 2},                // a whole factor: blocks of two, no blend
        {1440, 800, 2},                // 1.8 a pixel
        {2880, 800, 4},                // 3.6
        {2160, 600, 4}, {667, 800, 1}, // below the page's size
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.shown) + " from " + std::to_string(c.page));
        const ScaleAxis a = scaleAxis(c.shown, c.page, c.factor);
        ASSERT_EQ(a.from.size(), std::size_t(c.shown));
        EXPECT_EQ(a.owned.front(), 0);
        EXPECT_EQ(a.owned.back(), c.shown);
        const bool whole = c.shown == c.page * c.factor;
        for (int x = 0; x < c.page; ++x) {
            const int first = a.owned[std::size_t(x)], end = a.owned[std::size_t(x) + 1];
            if (c.shown >= c.page) {
                ASSERT_LE(end - first, c.shown / c.page + 1) << x;
            }
            for (int i = first; i < end; ++i) {
                ASSERT_EQ(a.from[std::size_t(i)], x);
                // Only the last column of a block blends in the next one.
                if (whole || i + 1 < end) {
                    ASSERT_EQ(a.weight[std::size_t(i)], 0) << i;
                }
            }
            if (whole) {
                EXPECT_EQ(end - first, c.factor);
            }
        }
    }
}

TEST(LevelColours, TellsColoursThatAreOneLevelInTheSameComponents) {
    struct Case {
        const char* what;
        std::uint32_t (*colour)(std::uint32_t i);
        int count;
        bool levels;
        std::uint32_t spread, constant;
    };
    const Case cases[] = {
        {"teal", [](std::uint32_t i) { return i * 0x0101; }, 256, true, 0x0101, 0},
        {"grey, opaque", [](std::uint32_t i) { return 0xFF000000 | i * 0x010101; }, 256, true,
         0x010101, 0xFF000000},
        {"one colour", [](std::uint32_t) { return 0x123456u; }, 256, true, 0, 0x123456},
        {"red unlike blue in one colour",
         [](std::uint32_t i) { return i == 200 ? 0x400041u : i * 0x010001; }, 256, false, 0, 0},
        {"a constant component that moves once",
         [](std::uint32_t i) { return (i == 3 ? 0x10000 : 0) | i * 0x0101; }, 256, false, 0, 0},
        {"teal, then other colours: the teal alone",
         [](std::uint32_t i) { return i < 64 ? i * 0x0101 : i * 0x10203; }, 64, true, 0x0101, 0},
        {"teal, then other colours: one of them too",
         [](std::uint32_t i) { return i < 64 ? i * 0x0101 : i * 0x10203; }, 65, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::array<std::uint32_t, 256> lut;
        for (std::uint32_t i = 0; i < 256; ++i)
            lut[i] = c.colour(i);
        LevelColours form;
        std::array<std::uint8_t, 256> levels{};
        ASSERT_EQ(levelColours(lut, c.count, form, levels), c.levels);
        if (!c.levels)
            continue;
        EXPECT_EQ(form.spread, c.spread);
        EXPECT_EQ(form.constant, c.constant);
        for (std::size_t i = 0; i < std::size_t(c.count); ++i)
            ASSERT_EQ(levels[i] * form.spread | form.constant, lut[i]) << i;
    }
}

TEST(LargestIndex, FindsTheLargestWhereverItIs) {
    for (const VectorSet set : {VectorSet::None, VectorSet::Sse2})
        if (set <= widestVectorSet())
            for (const std::size_t n : {0, 1, 15, 16, 17, 1000})
                for (std::size_t at = 0; at < n; at += std::max<std::size_t>(1, n / 7)) {
                    std::vector<std::uint8_t> indices(n, 3);
                    indices[at] = 200;
                    EXPECT_EQ(largestIndex(set, indices.data(), n), 200)
                        << "set " << int(set) << ", " << n << " at " << at;
                }
    const std::uint8_t none = 0;
    EXPECT_EQ(largestIndex(widestVectorSet(), &none, 0), 0);
}

// Every index below the count, in every place of a 32-index step and in the
// tail; a count of 64 or fewer takes the table's quarters by byte shuffles.
TEST(LookUpLevels, GivesEachIndexItsLevel) {
    std::array<std::uint8_t, 256> levels;
    for (std::size_t i = 0; i < levels.size(); ++i)
        levels[i] = std::uint8_t(255 - i * 7);
    std::mt19937 random(5);
    for (const VectorSet set : {VectorSet::None, VectorSet::Sse2, VectorSet::Avx2})
        if (set <= widestVectorSet())
            for (const int count : {1, 16, 17, 33, 64, 65, 256})
                for (const std::size_t n : {0, 31, 32, 800, 813}) {
                    std::vector<std::uint8_t> indices(n);
                    for (std::size_t i = 0; i < n; ++i)
                        indices[i] = std::uint8_t(i < std::size_t(count) ? i : random() % count);
                    std::vector<std::uint8_t> out(n + 1, 0xA5);
                    lookUpLevels(set, levels, count, indices.data(), n, out.data());
                    for (std::size_t i = 0; i < n; ++i)
                        ASSERT_EQ(out[i], levels[indices[i]]) << "set " << int(set) << ", count "
                                                              << count << ", " << n << " at " << i;
                    EXPECT_EQ(out[n], 0xA5) << "written past the end";
                }
}

// Memory on whole 64-byte lines, as a shared image's rows are, where a pass
// draws whole lines.
template <typename T> struct LineAligned {
    using value_type = T;
    LineAligned() = default;
    template <typename U> explicit LineAligned(const LineAligned<U>&) {}
    T* allocate(std::size_t n) {
        return static_cast<T*>(::operator new (n * sizeof(T), std::align_val_t{64}));
    }
    void deallocate(T* p, std::size_t) { ::operator delete (p, std::align_val_t{64}); }
    bool operator==(const LineAligned&) const = default;
};
using LinePixels = std::vector<std::uint32_t, LineAligned<std::uint32_t>>;

// The marks drawn pixel by pixel against the whole picture drawn with each
// set of vector instructions this processor has, at sizes where the picture
// is wider than the page (four shown columns from at most four page columns:
// one load and a byte shuffle each) and narrower (the columns taken one by
// one), and where a factor of 4 or 2 is reduced; in colours of every kind
// and in levels of one colour, which the whole picture may scale a byte a
// pixel.
TEST(ScaleMarked, DrawsWhatChangedAsTheWholePictureWouldInBandedRectangles) {
    struct Case {
        int width, height;
        VectorSet set;
        bool levels;
    };
    std::vector<Case> cases;
    for (const VectorSet set :
         {VectorSet::None, VectorSet::Sse2, VectorSet::Ssse3, VectorSet::Avx2})
        if (set <= widestVectorSet())
            for (const auto& [width, height] :
                 {std::pair{1920, 1080}, {700, 500}, {3840, 2160}, {1000, 1000}, {1031, 777}})
                for (const bool levels : {false, true})
                    cases.push_back({width, height, set, levels});
    for (const auto& [width, height, set, levels] : cases) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height) + ", vector set " +
                     std::to_string(int(set)) + (levels ? ", levels" : ", colours"));
        const ScalePlan plan = planScale(width, height, false);
        std::mt19937 random(7);
        std::array<std::uint32_t, 256> lut;
        // In levels, only the entries the page starts with: a picture that
        // comes to show one of the others (the last pass) is in colours.
        constexpr int kLevelEntries = 64;
        for (std::size_t i = 0; i < lut.size(); ++i)
            lut[i] = levels && i < kLevelEntries ? 0xFF000000 | (random() & 255) * 0x0101
                                                 : random() & 0xFFFFFF;
        std::vector<std::uint8_t> page(kPageWidth * kPageHeight);
        for (auto& index : page)
            index = std::uint8_t(random() % 4);
        LinePixels passes(std::size_t(width) * height), whole(passes.size());
        const ScaledView view =
            scaledView(DestinationArea{passes.data(), width, width, height, {}}, plan);
        ScaledView wholeView = view;
        wholeView.pixels = whole.data();
        ScaleRows scratch;
        scratch.vectors = set;
        ScaleMarks marks;
        std::vector<Rect> rects;
        scaleWhole(page.data(), lut, view, scratch);
        for (int pass = 0; pass < 3; ++pass) {
            LinePixels before = passes;
            // Single pixels, short runs, and the page's edges and corners, a pixel
            // either side of a word of marks.
            for (int i = 0; i < 300; ++i) {
                const int x = int(random() % kPageWidth), y = int(random() % kPageHeight);
                const int end = std::min(kPageWidth, x + 1 + int(random() % 20));
                for (int at = x; at < end; ++at)
                    page[std::size_t(y * kPageWidth + at)] = std::uint8_t(
                        levels && pass < 2 ? random() % kLevelEntries : random() % 256);
                if (end == x + 1)
                    markPixel(marks, view, x, y);
                else
                    markChanged(marks, view, x, end, y);
            }
            for (const auto& [x, y] :
                 {std::pair{0, 0}, {799, 599}, {799, 0}, {0, 599}, {64, 300}, {63, 301}}) {
                page[std::size_t(y * kPageWidth + x)] ^= 1;
                markPixel(marks, view, x, y);
            }
            scaleMarked(page.data(), lut, view, marks, rects, scratch);
            finishConversion();
            scaleWhole(page.data(), lut, wholeView, scratch);
            finishConversion();
            ASSERT_EQ(passes, whole) << "pass " << pass;

            // Every pixel that differs from before lies in a rectangle; the
            // rectangles come band by band, each band's of one height, sorted
            // and apart.
            std::vector<bool> covered(passes.size());
            for (std::size_t i = 0; i < rects.size(); ++i) {
                const Rect& r = rects[i];
                if (i > 0) {
                    const Rect& q = rects[i - 1];
                    const bool sameBand = q.y == r.y;
                    ASSERT_TRUE(sameBand ? q.height == r.height && q.x + q.width < r.x + 1
                                         : q.y + q.height <= r.y)
                        << i;
                }
                for (int y = r.y; y < r.y + r.height; ++y)
                    for (int x = r.x; x < r.x + r.width; ++x)
                        covered[std::size_t(y) * width + std::size_t(x)] = true;
            }
            for (std::size_t i = 0; i < passes.size(); ++i)
                if (passes[i] != before[i]) {
                    ASSERT_TRUE(covered[i]) << i % width << "," << i / width;
                }
        }
        scaleMarked(page.data(), lut, view, marks, rects, scratch);
        EXPECT_TRUE(rects.empty()) << "the marks are cleared";
    }
}

} // namespace
} // namespace digitloom
