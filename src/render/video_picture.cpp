/*
 * Turns a palette-indexed page into three sample planes. The floating-point conversion runs once
 * for each palette entry, and the pixel loops only look results up by index. Luma and chroma are
 * filled apart because their block sizes may differ.
 */
#include "render/video_picture.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

namespace digitloom {
namespace {

// A colour in BT.709 Y'CbCr, limited range, 8 bits a component.
struct YCbCr {
    std::uint8_t y, cb, cr;
};

std::uint8_t rounded(double v) {
    return static_cast<std::uint8_t>(std::lrint(std::clamp(v, 0.0, 255.0)));
}

// E'Y = 0.2126 R' + 0.7152 G' + 0.0722 B' (ITU-R BT.709), with E'Y in 219
// steps from 16 and the colour differences in 224 steps about 128.
YCbCr bt709(Rgb c) {
    const double r = c.r / 255.0, g = c.g / 255.0, b = c.b / 255.0;
    const double y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
    // The divisors, 2 x (1 - 0.0722) and 2 x (1 - 0.2126), bring the differences into -0.5 to 0.5.
    // Pure blue has y = 0.0722, giving Y' 32, Cb 240 and Cr 118.
    return {rounded(16 + 219 * y), rounded(128 + 224 * (b - y) / 1.8556),
            rounded(128 + 224 * (r - y) / 1.5748)};
}

} // namespace

void pageToPlanes(const Page& page, int scale, int chromaScale, const PicturePlanes& planes) {
    std::array<YCbCr, 256> colours;
    for (std::size_t i = 0; i < colours.size(); ++i)
        colours[i] = bt709(colourWordToRgb(page.palette[i]));
    const int k = scale, ck = chromaScale;
    auto row = [&](int plane, int y) {
        // Each row starts from the plane's base, since a stride may be wider than the samples
        // written.
        return planes.data[plane] + std::ptrdiff_t(y) * planes.stride[plane];
    };
    for (int y = 0; y < kPageHeight; ++y) {
        const std::uint8_t* indices = page.pixels.data() + std::ptrdiff_t(y) * kPageWidth;
        for (int r = 0; r < k; ++r) {
            // At k = 2, page row 3 fills luma rows 6 and 7.
            std::uint8_t* luma = row(0, y * k + r);
            for (int x = 0; x < kPageWidth; ++x)
                luma = std::fill_n(luma, k, colours[indices[x]].y);
        }
        for (int r = 0; r < ck; ++r) {
            std::uint8_t* cb = row(1, y * ck + r);
            std::uint8_t* cr = row(2, y * ck + r);
            for (int x = 0; x < kPageWidth; ++x) {
                cb = std::fill_n(cb, ck, colours[indices[x]].cb);
                cr = std::fill_n(cr, ck, colours[indices[x]].cr);
            }
        }
    }
}

} // namespace digitloom
