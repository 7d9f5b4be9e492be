// Conversion: the page's palette indices turned into the 32-bit pixels of a
// destination (a window's shared image or its surface), scaled and placed.
//
//     PixelFormat format{{16, 8, 0}, {0, 0, 0}, 0};      // 0x00RRGGBB
//     std::array<std::uint32_t, 256> lut;
//     lookUpPalette(page.palette, format, lut);           // after a palette change
//     convertBlocks(page, lut, view, y, blocks);          // each changed row
//     finishConversion();                                 // before the pixels go out
//
// Pure: nothing here touches anything but the memory it is given.
#pragma once

#include "page/page.h"

#include <array>
#include <cstdint>

namespace digitloom {

struct ScalePlan; // raster/layout.h

// How a destination packs a colour into 32 bits: each 8-bit component is
// shifted right by its loss (0 where the destination has 8 bits of it) and
// then left by its shift; `opaque` is or-ed in (the alpha bits, where there are
// any). Index 0 is red, 1 green, 2 blue.
struct PixelFormat {
    std::array<int, 3> shift;
    std::array<int, 3> loss;
    std::uint32_t opaque;
};

std::uint32_t mapColour(const PixelFormat& format, Rgb colour);

// The pixel value of every palette entry as shown (colourWordToRgb).
void lookUpPalette(const std::array<ColourWord, 256>& palette, const PixelFormat& format,
                   std::array<std::uint32_t, 256>& lut);

// Memory of 32-bit pixels that a window shows.
struct DestinationArea {
    std::uint32_t* pixels;
    int pitchPixels; // distance between rows, in pixels
    int width, height;
    PixelFormat format;
    // The window can also be painted single pixels, bypassing this memory
    // (display/refresh.h).
    bool takesPoints = false;
    // Set where the destination shows the page smoothly scaled as this plan
    // says, the pixels computed by raster/scaled.h; null where it shows the
    // page at a whole scale (PageView).
    const ScalePlan* smooth = nullptr;
};

// Where and how large the page is shown on a destination of 32-bit pixels:
// each page pixel becomes a scale x scale block whose top-left corner is at
// (offsetX + x * scale, offsetY + y * scale). A destination smaller than the
// page (negative offsets) is only possible at scale 1; page pixels whose
// block would fall partly outside the destination are not written.
struct PageView {
    std::uint32_t* pixels;
    int pitchPixels; // distance between destination rows, in pixels
    int width, height;
    int scale;
    int offsetX, offsetY;
};

// The loops that turn indices into pixels: a portable one, and one that takes
// sixteen pixels per step on processors with AVX-512. Both give the same
// pixels for every index.
enum class ConversionKernel { portable, avx512 };
bool kernelAvailable(ConversionKernel kernel);
ConversionKernel fastestKernel(); // the fastest one this processor has

// Converts the blocks of page row y set in blocks through lut (palette index
// -> pixel value) into the destination.
void convertBlocks(const Page& page, const std::array<std::uint32_t, 256>& lut,
                   const PageView& view, int y, std::uint64_t blocks,
                   ConversionKernel kernel = fastestKernel());

// Call after the last convertBlocks of a pass, before the destination is
// handed to anyone else: long spans are written with streaming stores, which
// only this fences.
void finishConversion();

} // namespace digitloom
