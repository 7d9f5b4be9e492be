#include "display/framebuffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <set>
#include <utility>
#include <vector>

namespace digitloom {
namespace {

using Pixel = std::pair<int, int>;

std::set<Pixel> setPixels(const Framebuffer& fb) {
    std::set<Pixel> out;
    for (int y = 0; y < kPageHeight; ++y)
        for (int x = 0; x < kPageWidth; ++x)
            if (fb.pixels[static_cast<std::size_t>(y * kPageWidth + x)] != 0)
                out.insert({x, y});
    return out;
}

struct LineCase {
    const char* name;
    int x1, y1, x2, y2;
    std::set<Pixel> expected;
};

// Expected pixels follow the drawing rules by hand: clipping swaps the ends
// when the first one is inside, moves the outside end onto one edge at a time
// (left, right, above, below) with the offset truncated toward zero, and
// Bresenham then runs from the first end with x major on ties.
TEST(DrawLine, ClipsAndRastersExactly) {
    const std::vector<LineCase> cases = {
        {"single pixel", 10, 20, 10, 20, {{10, 20}}},
        {"x major", 0, 0, 2, 1, {{0, 0}, {1, 1}, {2, 1}}},
        {"tie is x major, minor steps first", 5, 5, 7, 7, {{5, 5}, {6, 6}, {7, 7}}},
        {"y major backwards", 5, 5, 4, 7, {{5, 5}, {4, 6}, {4, 7}}},
        {"runs from the first end", 2, 1, 0, 0, {{2, 1}, {1, 0}, {0, 0}}},
        {"left clip", -1, 5, 1, 6, {{0, 5}, {1, 6}}},
        {"clip offset truncates toward zero", -1, 6, 1, 5, {{0, 6}, {1, 5}}},
        {"swap when first end inside", 1, 6, -1, 5, {{0, 5}, {1, 6}}},
        {"inside to outside draws from the clipped end",
         797,
         10,
         800,
         11,
         {{799, 11}, {798, 10}, {797, 10}}},
        {"above clip", 3, -1, 6, 1, {{4, 0}, {5, 1}, {6, 1}}},
        {"right edge", 798, 10, 801, 11, {{798, 10}, {799, 11}}},
        {"bottom right corner", 799, 599, 801, 601, {{799, 599}}},
        {"both outside, common side", -5, -1, -1, 3, {}},
        {"both outside, through a corner", -1, 1, 2, -2, {{0, 0}}},
        {"both outside, missing the page", -2, 1, 1, -2, {}},
        {"outside below", 10, 600, 12, 602, {}},
    };
    for (const LineCase& c : cases) {
        auto fb = std::make_unique<Framebuffer>();
        drawLine(*fb, c.x1, c.y1, c.x2, c.y2, 7);
        EXPECT_EQ(setPixels(*fb), c.expected) << c.name;
    }
}

// Short lines on the page take a path of their own. Every one of them, in
// every direction and at the corners, must plot Bresenham's pixels: at step i
// along the major axis the minor axis has moved floor((2 i minor + major) /
// (2 major)), x being major on ties.
TEST(DrawLine, ShortLinesPlotBresenhamsPixels) {
    auto fb = std::make_unique<Framebuffer>();
    for (const auto& [x1, y1] : {Pixel{400, 300}, Pixel{0, 0}, Pixel{799, 599}, Pixel{2, 598}})
        for (int dx = -3; dx <= 3; ++dx)
            for (int dy = -3; dy <= 3; ++dy) {
                const int x2 = x1 + dx, y2 = y1 + dy;
                if (x2 < 0 || x2 >= kPageWidth || y2 < 0 || y2 >= kPageHeight)
                    continue; // clipping has its own table
                const int major = std::max(std::abs(dx), std::abs(dy));
                const int minor = std::min(std::abs(dx), std::abs(dy));
                const int signX = dx < 0 ? -1 : 1, signY = dy < 0 ? -1 : 1;
                std::set<Pixel> expected;
                for (int i = 0; i <= major; ++i) {
                    const int moved = major == 0 ? 0 : (2 * i * minor + major) / (2 * major);
                    expected.insert(std::abs(dx) >= std::abs(dy)
                                        ? Pixel{x1 + signX * i, y1 + signY * moved}
                                        : Pixel{x1 + signX * moved, y1 + signY * i});
                }
                clearScreen(*fb);
                drawLine(*fb, x1, y1, x2, y2, 5);
                ASSERT_EQ(setPixels(*fb), expected)
                    << "(" << x1 << "," << y1 << ") to (" << x2 << "," << y2 << ")";
            }
}

TEST(DrawLine, UsesIndexModulo256AndMarksTheBlocksItTouches) {
    auto fb = std::make_unique<Framebuffer>();
    fb->dirtyBlocks.fill(0);
    // Crosses from the block of x = 0-15 into that of x = 16-31 on row 51.
    drawLine(*fb, 15, 50, 16, 51, 256 + 9);
    EXPECT_EQ(fb->pixels[50 * kPageWidth + 15], 9);
    for (int y = 0; y < kPageHeight; ++y) {
        const std::uint64_t expected = y == 50 ? 0b01 : y == 51 ? 0b10 : 0;
        EXPECT_EQ(fb->dirtyBlocks[static_cast<std::size_t>(y)], expected) << y;
    }
    clearScreen(*fb);
    EXPECT_EQ(fb->dirtyBlocks[599], kWholeRow);
}

TEST(DrawLine, FarOffCoordinatesDoNotOverflow) {
    auto fb = std::make_unique<Framebuffer>();
    drawLine(*fb, -2000000000, 300, 2000000000, 300, 1);
    EXPECT_EQ(setPixels(*fb).size(), 800u);
}

TEST(Palette, ColourWordsShowSixBitComponentsScaled) {
    EXPECT_EQ(colourWordToRgb(0), (Rgb{0, 0, 0}));
    EXPECT_EQ(colourWordToRgb(63 | 63 << 8 | 63 << 16), (Rgb{255, 255, 255}));
    // 31 -> floor(31 * 255 / 63) = 125; 1 -> 4; bits outside the components are ignored.
    EXPECT_EQ(colourWordToRgb(0xFFC0C0C0u | 1 | 31 << 8 | 2 << 16), (Rgb{4, 125, 8}));
    for (int c = 0; c < 64; ++c)
        EXPECT_EQ(colourWordToRgb(ColourWord(c)).r, c * 255 / 63);
}

TEST(Palette, EntryIsIndexModulo256AndMarksChange) {
    auto fb = std::make_unique<Framebuffer>();
    fb->paletteChanged = false;
    setPaletteEntry(*fb, 256 + 3, 42);
    EXPECT_EQ(fb->palette[3], 42u);
    EXPECT_TRUE(fb->paletteChanged);
    EXPECT_EQ(defaultPalette()[0], 0u); // the cleared page starts black
}

// Converts the whole page, or only the blocks marked changed.
void convertAll(const Framebuffer& fb, const std::array<std::uint32_t, 256>& lut,
                const PageView& view, bool onlyChanged = false,
                ConversionKernel kernel = fastestKernel()) {
    for (int y = 0; y < kPageHeight; ++y)
        convertBlocks(fb, lut, view, y, onlyChanged ? fb.dirtyBlocks[std::size_t(y)] : kWholeRow,
                      kernel);
    finishConversion();
}

std::vector<ConversionKernel> kernelsHere() {
    std::vector<ConversionKernel> kernels;
    for (ConversionKernel k : {ConversionKernel::portable, ConversionKernel::avx512})
        if (kernelAvailable(k))
            kernels.push_back(k);
    return kernels;
}

struct Fixture {
    std::unique_ptr<Framebuffer> fb = std::make_unique<Framebuffer>();
    std::array<std::uint32_t, 256> lut{};
    Fixture() {
        fb->pixels[0] = 1;                    // top-left
        fb->pixels[kPageWidth * 600 - 1] = 2; // bottom-right
        for (std::uint32_t i = 0; i < 256; ++i)
            lut[i] = 0xA0 + i * 0x11;
    }
};

TEST(ConvertBlocks, ScalesCentresAndClips) {
    Fixture f;
    // Scale 2 on a 1700 x 1300 destination: offset (50, 50).
    std::vector<std::uint32_t> big(1700 * 1300, 0);
    convertAll(*f.fb, f.lut, PageView{big.data(), 1700, 1700, 1300, 2, 50, 50});
    auto at = [&](int x, int y) { return big[static_cast<std::size_t>(y * 1700 + x)]; };
    EXPECT_EQ(at(49, 50), 0u);
    EXPECT_EQ(at(50, 50), 0xB1u);
    EXPECT_EQ(at(51, 51), 0xB1u);
    EXPECT_EQ(at(52, 50), 0xA0u);
    EXPECT_EQ(at(1649, 1249), 0xC2u);
    EXPECT_EQ(at(1650, 1249), 0u);
    EXPECT_EQ(at(1649, 1250), 0u);

    // A destination smaller than the page: centred, the edges cut off.
    std::vector<std::uint32_t> small(400 * 300, 0);
    convertAll(*f.fb, f.lut, PageView{small.data(), 400, 400, 300, 1, -200, -150});
    for (std::uint32_t v : small)
        ASSERT_EQ(v, 0xA0u);
}

TEST(ConvertBlocks, WritesOnlyTheMarkedBlocks) {
    Fixture f;
    f.fb->dirtyBlocks.fill(0);
    drawLine(*f.fb, 20, 10, 40, 10, 3); // blocks 1 and 2 of row 10
    std::vector<std::uint32_t> out(kPageWidth * kPageHeight, 0);
    convertAll(*f.fb, f.lut, PageView{out.data(), kPageWidth, kPageWidth, kPageHeight, 1, 0, 0},
               true);
    for (int y = 0; y < kPageHeight; ++y)
        for (int x = 0; x < kPageWidth; ++x) {
            const std::uint32_t v = out[static_cast<std::size_t>(y * kPageWidth + x)];
            const bool converted = y == 10 && x >= 16 && x < 48;
            const std::uint32_t expected = !converted ? 0 : x >= 20 && x <= 40 ? 0xD3 : 0xA0;
            ASSERT_EQ(v, expected) << x << "," << y;
        }
}

// Every kernel this processor has must give lut[index] for all 256 indices,
// over spans of every length and start (the wide kernel works in steps of 16
// and masks the ends), without touching a pixel outside the span.
TEST(ConvertBlocks, EveryKernelGivesTheTablesPixelsExactly) {
    auto fb = std::make_unique<Framebuffer>();
    std::array<std::uint32_t, 256> lut{};
    std::uint32_t seed = 12345;
    for (std::uint32_t& v : lut)
        v = seed = seed * 1664525u + 1013904223u;
    for (int x = 0; x < kPageWidth; ++x) // indices in every order, all 256 in each row
        fb->pixels[std::size_t(7 * kPageWidth + x)] = std::uint8_t(x * 37 + x / 256);
    constexpr std::uint32_t kGuard = 0xDEADBEEF;
    for (ConversionKernel kernel : kernelsHere()) {
        SCOPED_TRACE(int(kernel));
        for (int begin = 0; begin < 40; ++begin)
            for (int length = 1; length <= 70; ++length) {
                // A one-row destination `length` wide showing page columns
                // begin ... begin + length - 1 of row 7, with guards around it.
                std::vector<std::uint32_t> out(std::size_t(length) + 32, kGuard);
                const PageView view{out.data() + 16, length, length, 1, 1, -begin, -7};
                convertBlocks(*fb, lut, view, 7, kWholeRow, kernel);
                for (int i = 0; i < length + 32; ++i) {
                    const int x = begin + i - 16;
                    const std::uint32_t expected =
                        i < 16 || i >= length + 16
                            ? kGuard
                            : lut[fb->pixels[std::size_t(7 * kPageWidth + x)]];
                    ASSERT_EQ(out[std::size_t(i)], expected)
                        << begin << "+" << length << " at " << i;
                }
            }
        // Whole rows of a busy page as well, the case after a palette change.
        std::vector<std::uint32_t> page(kPageWidth * kPageHeight);
        convertAll(*fb, lut, PageView{page.data(), kPageWidth, kPageWidth, kPageHeight, 1, 0, 0},
                   false, kernel);
        for (std::size_t i = 0; i < page.size(); ++i)
            ASSERT_EQ(page[i], lut[fb->pixels[i]]) << i;
    }
}

} // namespace
} // namespace digitloom
