// The picture the program draws on: one 800 x 600 page of 8-bit palette
// indices and a 256-entry palette of colour words, held in plain memory.
//
// Everything here is pure: drawing, the palette and the conversion of rows to
// 32-bit pixels touch nothing but the buffers they are given, so the pattern
// code and the tests can use a Framebuffer with no window at all. The window
// (display.h) owns one and shows it.
#pragma once

#include <array>
#include <cstdint>

namespace digitloom {

inline constexpr int kPageWidth = 800;
inline constexpr int kPageHeight = 600;

// Palette colour word: three 6-bit components, red in bits 0-5, green in 8-13,
// blue in 16-21; every other bit is ignored.
using ColourWord = std::uint32_t;

struct Rgb {
    std::uint8_t r, g, b;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

struct Framebuffer {
    Framebuffer();

    std::array<std::uint8_t, kPageWidth * kPageHeight> pixels; // row-major, y * 800 + x
    std::array<ColourWord, 256> palette;

    // What has changed since the window last showed the page: per row, one
    // bit per 16-pixel block of columns (bit b covers x = 16b ... 16b + 15),
    // and whether any palette entry was written (which recolours everything).
    std::array<std::uint64_t, kPageHeight> dirtyBlocks;
    bool paletteChanged;
};

inline constexpr int kBlockShift = 4; // 16-pixel blocks
inline constexpr int kBlocksPerRow = kPageWidth >> kBlockShift;
inline constexpr std::uint64_t kWholeRow = (std::uint64_t{1} << kBlocksPerRow) - 1;

// Marks every block of every row changed.
void markAllDirty(Framebuffer& fb);

// Fills the page with index 0.
void clearScreen(Framebuffer& fb);

// Writes entry index & 255 and marks the palette changed.
void setPaletteEntry(Framebuffer& fb, int index, ColourWord word);

// A solid line in index & 255, both ends drawn, clipped to the page.
void drawLine(Framebuffer& fb, int x1, int y1, int x2, int y2, int index);

// Each 6-bit component c is shown as floor(c * 255 / 63).
Rgb colourWordToRgb(ColourWord word);

// The palette the page starts with before the program sets its own colours.
const std::array<ColourWord, 256>& defaultPalette();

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
void convertBlocks(const Framebuffer& fb, const std::array<std::uint32_t, 256>& lut,
                   const PageView& view, int y, std::uint64_t blocks,
                   ConversionKernel kernel = fastestKernel());

// Call after the last convertBlocks of a pass, before the destination is
// handed to anyone else: long spans are written with streaming stores, which
// only this fences.
void finishConversion();

} // namespace digitloom
