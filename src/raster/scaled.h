// Smooth scaling in the program: the page drawn into a destination of 32-bit
// pixels at the size and place a ScalePlan gives it (raster/layout.h), the
// way the X server's RENDER extension draws that plan: each page pixel a
// factor x factor block, that enlargement sampled bilinearly at the centre of
// every shown pixel, edges repeated outward. Tables made once per size say
// which page pixels and weights each shown column and row takes, so that
// between palette changes only the shown pixels of the page pixels that
// changed are computed again, and a whole picture is mostly copies of rows.
//
//     ScaledView view = scaledView(area, plan);             // once per size
//     scaleWhole(pixels, lut, view, scratch);               // after a palette change
//     markChanged(marks, view, x0, x1, y);                  // each change of a pass
//     scaleMarked(pixels, lut, view, marks, rects, scratch); // then the rectangles to send
//
// Pure: nothing here touches anything but the memory it is given.
#pragma once

#include "raster/convert.h"
#include "raster/layout.h"
#include "raster/scale_kernels.h"

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

namespace digitloom {

// One direction of the scaling: shown columns against page columns (or shown
// rows against page rows).
struct ScaleAxis {
    // Per shown column: the page column of the sample's first neighbour, and
    // the weight of the next page column in 128ths. 0 where the sample falls
    // inside one page pixel's block, which is all but the columns at block
    // edges.
    std::vector<std::uint16_t> from;
    std::vector<std::uint8_t> weight;
    // Per page column x, the shown columns [owned[x], owned[x + 1]) whose
    // `from` it is; pageSize + 1 entries.
    std::vector<std::int32_t> owned;
    // Per page column: whether one of its own shown columns blends in the
    // next page column, which a change there then reaches too.
    std::vector<std::uint8_t> blendsNext;
    // Per four shown columns from a multiple of 4, the byte order that puts
    // the four pixels from their first's page column onward in their places:
    // 16 bytes each. Empty where four shown columns reach past four page
    // columns (a picture narrower than the page).
    std::vector<std::uint8_t> shuffle;
    // The same for levels a byte each (raster/scale_kernels.h): per sixteen
    // shown columns from a multiple of 16, the offset of each one's page
    // column from the first's. Empty where one reaches past fifteen.
    std::vector<std::uint8_t> levelShuffle;
};

// The axis of a picture shown `shownSize` pixels wide (or high) from a page
// `pageSize` pixels wide, enlarged by `factor` first. Positions are those of
// the server's 16.16 fixed-point transform, and weights its 7 bits of
// interpolation.
ScaleAxis scaleAxis(int shownSize, int pageSize, int factor);

struct ScaledView {
    std::uint32_t* pixels;
    int pitchPixels; // distance between destination rows, in pixels
    Rect shown;      // where the picture lands; inside the destination
    ScaleAxis columns, rows;
};

// The view of a smooth plan on a destination of the plan's size.
ScaledView scaledView(const DestinationArea& area, const ScalePlan& plan);

// Scratch memory for scaleWhole and scaleMarked, kept between calls.
struct ScaleRows {
    std::vector<std::uint32_t> rows[2];                 // page rows scaled across
    std::vector<std::uint32_t> pagePixels;              // a page row's pixels
    std::vector<std::uint8_t> levelRows[2], pageLevels; // the same in levels
    // A pass's: two page rows in levels, and a row's spans of whole lines.
    std::vector<std::uint8_t> rowLevels[2];
    std::vector<std::pair<int, int>> lineSpans;
    VectorSet vectors = widestVectorSet();
};

// Draws the whole shown picture from the page's pixels (row-major, 800 x 600
// indices) through lut. Long rows are streamed: call finishConversion()
// before the destination is handed on. Where the colours of the indices on
// the page are levels (LevelColours) and the processor has AVX2, or the
// build is the web page's module (with WebAssembly's vectors or none), the
// picture is scaled in levels: the same pixels, with a quarter of the
// arithmetic.
void scaleWhole(const std::uint8_t* pagePixels, const std::array<std::uint32_t, 256>& lut,
                const ScaledView& view, ScaleRows& scratch);

// The page pixels whose shown pixels are to be drawn again: a bit per page
// pixel, kept between passes.
struct ScaleMarks {
    std::vector<std::uint64_t> bits; // kPageHeight rows of kMarkWords words
};
inline constexpr int kMarkWords = (kPageWidth + 63) / 64;

// Marked pixels are sent in bands of whole page rows about this many shown
// rows high (4 page rows at 1920 x 1080, 2 at 3840 x 2160), each as the runs
// of columns marked in any of its rows, runs at most kMarkGapColumns apart
// joined; only the marked pixels themselves are drawn (or their lines:
// scaleMarked). Between palette changes a pass marks some 2,800 scattered
// pixels: one rectangle each would cost the X server more than the pixels
// themselves, and taller bands more pixels than they save it in rectangles.
inline constexpr int kMarkBandShownRows = 7;
inline constexpr int kMarkGapColumns = 4;

// Marks page pixels x0 ... x1 - 1 of row y as changed, and with them the page
// pixels whose shown pixels blend them in.
void markChanged(ScaleMarks& marks, const ScaledView& view, int x0, int x1, int y);

// markChanged for the one page pixel (x, y), inline: a pass marks every
// pixel the pattern plotted this way, a few thousand of them.
inline void markPixel(ScaleMarks& marks, const ScaledView& v, int x, int y) {
    if (marks.bits.empty())
        marks.bits.resize(std::size_t(kPageHeight) * kMarkWords);
    const int left = x > 0 && v.columns.blendsNext[std::size_t(x) - 1] ? x - 1 : x;
    auto mark = [&](int row) {
        std::uint64_t* words = &marks.bits[std::size_t(row) * kMarkWords];
        words[left >> 6] |= std::uint64_t{1} << (left & 63);
        words[x >> 6] |= std::uint64_t{1} << (x & 63);
    };
    mark(y);
    if (y > 0 && v.rows.blendsNext[std::size_t(y) - 1])
        mark(y - 1);
}

// Writes a pass's plots into `drawn`, the page as last drawn, in the order
// plotted, and marks each one that changes the index it holds. A plot of the
// index a pixel already holds (about a quarter of them: segments stamped
// again where they lie) marks nothing, as what is shown there stays the same.
void markPlots(const PageChanges& changes, const ScaledView& view, std::uint8_t* drawn,
               ScaleMarks& marks);

// Draws again the shown pixels of every marked page pixel, clears the marks,
// and replaces rects with the destination rectangles to send: by page row
// from the top, left to right within a row, all of a row's as high as each
// other (the order X calls YX-banded). Where the picture's rows lie in whole
// 64-byte lines of the destination and its colours are levels (as for
// scaleWhole), each marked pixel's lines are drawn whole and streamed: a
// pass's lines are scattered and cold, and a line written only in part is
// read from memory first, one written whole is not. Call finishConversion()
// before the destination is handed on.
void scaleMarked(const std::uint8_t* pagePixels, const std::array<std::uint32_t, 256>& lut,
                 const ScaledView& view, ScaleMarks& marks, std::vector<Rect>& rects,
                 ScaleRows& scratch);

} // namespace digitloom
