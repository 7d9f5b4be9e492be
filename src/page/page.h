// The page: the picture the program draws on, in plain memory. One 800 x 600
// page of 8-bit palette indices and a 256-entry palette of colour words, with
// the drawing and palette calls the pattern makes. Every call records what it
// changed, so that whoever shows the page can show just that.
//
// No windowing and no threads: the pattern, digitloom-render and the tests
// use a Page on its own, and the display shows one (display/shared_page.h).
//
//     auto page = std::make_unique<Page>(); // 485 KB: keep it off the stack
//     setPaletteEntry(*page, 1, 31 << 8);   // entry 1: green at level 31 of 63
//     drawLine(*page, 10, 10, 12, 11, 1);   // plots (10,10) (11,11) (12,11)
//     PageChanges shown{};
//     takeChanges(*page, shown);            // a viewer collects what to show
#pragma once

#include <array>
#include <cstdint>

namespace digitloom {

inline constexpr int kPageWidth = 800;
inline constexpr int kPageHeight = 600;

// Palette colour word: three 6-bit components, red in bits 0-5, green in 8-13,
// blue in 16-21; every other bit is ignored.
using ColourWord = std::uint32_t;

// A colour as shown: 8 bits a component.
struct Rgb {
    std::uint8_t r, g, b;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

// Changes are recorded per 16-pixel block of a row: 50 blocks, one bit each
// (bit b covers x = 16b ... 16b + 15). A block is what a viewer converts in
// one go; finer marks would cost the drawing more than they save the viewer.
inline constexpr int kBlockShift = 4;
inline constexpr int kBlocksPerRow = kPageWidth >> kBlockShift;
inline constexpr std::uint64_t kWholeRow = (std::uint64_t{1} << kBlocksPerRow) - 1;

// Plotted pixels are recorded one by one as well, in the order plotted, while
// there is room: a viewer that can paint single pixels sends those few
// thousand a pass instead of blocks that hold sixteen times as many. A plot
// is y * 800 + x in bits 0-18 and the index in bits 24-31.
inline constexpr std::size_t kPlotsKept = 16384; // some nine frames of the pattern
inline constexpr std::uint32_t kPlotPositionMask = (1u << 19) - 1;
inline constexpr int kPlotIndexShift = 24;

// What changed on a page: the blocks drawn on, row by row, whether any
// palette entry was written (which recolours every pixel), and the plots.
struct PageChanges {
    std::array<std::uint64_t, kPageHeight> blocks{};
    bool palette = false;
    // Set when the plots do not tell all that was drawn: more were plotted
    // than kept, or the whole page was filled.
    bool plotsLost = false;
    std::uint32_t plotCount = 0;
    std::array<std::uint32_t, kPlotsKept> plots{};
};

struct Page {
    Page(); // every pixel 0, the default palette, and all of it marked changed

    std::array<std::uint8_t, kPageWidth * kPageHeight> pixels; // row-major, y * 800 + x
    std::array<ColourWord, 256> palette;
    PageChanges changes; // since the viewer last took them
};

// Fills the page with index 0.
void clearScreen(Page& page);

// Puts the pixels and palette of `from` on the page, all of it marked changed.
void copyPicture(Page& page, const Page& from);

// Writes entry index & 255.
void setPaletteEntry(Page& page, int index, ColourWord word);

// A solid line in index & 255, both ends drawn, clipped to the page.
void drawLine(Page& page, int x1, int y1, int x2, int y2, int index);

// Adds the changes recorded since the last call to `into` (the plots after
// those it holds, as far as they fit) and starts the page's record afresh.
// One viewer a page: it owns `into` and clears it itself.
void takeChanges(Page& page, PageChanges& into);

// Empties a viewer's record, in place: it is some 70 KB, too large to build
// a fresh one on a small stack.
void clearChanges(PageChanges& changes);

// Each 6-bit component c is shown as floor(c * 255 / 63).
Rgb colourWordToRgb(ColourWord word);

// The palette a page starts with, before the program sets its own colours.
const std::array<ColourWord, 256>& defaultPalette();

} // namespace digitloom
