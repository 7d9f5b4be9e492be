// The conversion of page rows to destination pixels: every kernel, every
// span, scaled and clipped, and colours packed as the window's format asks.
#include "raster/convert.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace digitloom {
namespace {

TEST(MapColour, PacksComponentsAsTheDestinationAsks) {
    struct Case {
        const char* name;
        PixelFormat format;
        Rgb colour;
        std::uint32_t pixel;
    };
    const Case cases[] = {
        {"0x00RRGGBB", {{16, 8, 0}, {0, 0, 0}, 0}, {0x12, 0x34, 0x56}, 0x123456},
        {"with alpha, made opaque", {{16, 8, 0}, {0, 0, 0}, 0xFF000000}, {1, 2, 3}, 0xFF010203},
        {"0x00BBGGRR", {{0, 8, 16}, {0, 0, 0}, 0}, {0x12, 0x34, 0x56}, 0x563412},
        {"10 bits a component: the top 8 bits placed high",
         {{22, 12, 2}, {0, 0, 0}, 0},
         {0xFF, 0x80, 0x01},
         0xFFu << 22 | 0x80u << 12 | 0x01u << 2},
        {"fewer bits: the low bits dropped",
         {{11, 5, 0}, {3, 2, 3}, 0},
         {0xFF, 0xFF, 0x08},
         0xFFE1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(mapColour(c.format, c.colour), c.pixel) << c.name;

    std::array<ColourWord, 256> palette{};
    palette[7] = 31 << 8 | 63 << 16; // green 31, blue 63: shown as 125 and 255
    std::array<std::uint32_t, 256> lut{};
    lookUpPalette(palette, PixelFormat{{16, 8, 0}, {0, 0, 0}, 0}, lut);
    EXPECT_EQ(lut[7], 0x007DFFu);
    EXPECT_EQ(lut[0], 0u);
}

void convertAll(const Page& fb, const std::array<std::uint32_t, 256>& lut, const PageView& view,
                ConversionKernel kernel = fastestKernel()) {
    for (int y = 0; y < kPageHeight; ++y)
        convertBlocks(fb, lut, view, y, kWholeRow, kernel);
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
    std::unique_ptr<Page> fb = std::make_unique<Page>();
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
    for (int x = 20; x <= 40; ++x)
        f.fb->pixels[10 * kPageWidth + x] = 3;
    std::vector<std::uint32_t> out(kPageWidth * kPageHeight, 0);
    const PageView view{out.data(), kPageWidth, kPageWidth, kPageHeight, 1, 0, 0};
    convertBlocks(*f.fb, f.lut, view, 10, 0b110); // blocks 1 and 2 of row 10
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
    auto fb = std::make_unique<Page>();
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
                   kernel);
        for (std::size_t i = 0; i < page.size(); ++i)
            ASSERT_EQ(page[i], lut[fb->pixels[i]]) << i;
    }
}

} // namespace
} // namespace digitloom
