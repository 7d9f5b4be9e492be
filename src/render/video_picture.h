// The page as a video picture: each palette colour (as the window shows it,
// colourWordToRgb) converted exactly to BT.709 Y'CbCr in the limited range
// (Y' 16-235, Cb and Cr 16-240), rounded to nearest, and each page pixel
// written as a block of samples into the three planes.
#pragma once

#include "page/page.h"

#include <cstdint>

namespace digitloom {

// Three planes, Y', Cb and Cr, as FFmpeg lays them out: where each starts
// and how many bytes lie from one row to the next.
struct PicturePlanes {
    std::uint8_t* data[3];
    int stride[3];
};

// Writes the page with each page pixel a scale x scale block of Y' samples
// and a chromaScale x chromaScale block of Cb and Cr samples: chromaScale is
// scale for 4:4:4, and scale / 2 for 4:2:0, where scale is even.
void pageToPlanes(const Page& page, int scale, int chromaScale, const PicturePlanes& planes);

} // namespace digitloom
