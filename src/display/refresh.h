// The refresh pass: brings a destination's pixels up to date with the shared
// page and says which rectangles of it to send. The window loop gets the
// destination ready beforehand and sends the rectangles afterwards; no
// windowing happens here.
//
// A destination that can be painted single pixels gets what the pattern drew
// between palette changes as points instead: a few thousand a pass, where
// the rectangles around them hold a hundred thousand pixels or more, and the
// X server spends more on the many short rows of those than on the page sent
// whole. Its pixels in memory are then converted only when they go out
// whole: after a palette change, when the window lost its picture, or when
// more was drawn than the page's record of plots holds.
//
// The pass keeps its own bookkeeping: the layout, the palette lookup, and the
// changes it took from the page. The page only records changes; the pass
// takes them under the page's lock.
#pragma once

#include "display/shared_page.h"
#include "raster/convert.h"
#include "raster/layout.h"
#include "raster/scaled.h"

#include <array>
#include <cstdint>
#include <vector>

namespace digitloom {

// Single pixels to paint in the destination, grouped by palette index: those
// of index i are at[first[i]] ... at[first[i + 1] - 1], each the top-left
// corner of a scale x scale square.
struct PixelPoint {
    std::int16_t x, y;
    friend bool operator==(const PixelPoint&, const PixelPoint&) = default;
};
struct PointsByIndex {
    std::vector<PixelPoint> at;
    std::array<std::uint32_t, 257> first{};
    int scale = 1;
};

struct RefreshState {
    PageView view{};
    PixelFormat format{};
    bool takesPoints = false;             // DestinationArea::takesPoints
    std::array<std::uint32_t, 256> lut{}; // palette index -> destination pixel
    bool convertAll = true;               // a new destination: every pixel to convert
    bool sendAll = true;                  // the window lost its picture: send it whole
    PageChanges changes{};                // taken from the page for this pass
    // What the last pass asks to show: the rectangles that changed, and,
    // when it did not convert them, the points that changed within them.
    std::vector<Rect> rects;
    PointsByIndex points;
    bool pointsOnly = false;
    std::vector<std::uint64_t> plotted;   // a bit per page pixel, while the plots are grouped
    std::vector<std::uint32_t> lastPlots; // while grouped: the plot that counts at each pixel
    // A destination that shows the page smoothly scaled (DestinationArea::
    // smooth): its view, and the page's pixels as of this pass, copied under
    // the lock so that the scaling runs without holding the page.
    bool smooth = false;
    ScaledView scaled{};
    ScaleRows scaleRows;
    ScaleMarks marks;
    std::vector<std::uint8_t> pagePixels;
};

// Takes a new destination (the first, or one of a new size): lays the page
// out on it, black around, and has the next pass convert and send it all.
void useDestination(RefreshState& state, const DestinationArea& area);

// Has the passes draw into other memory of the same size and layout, which
// already holds what the last pass left (a window that shows one buffer while
// the next is drawn): nothing is cleared or converted again.
void moveDestination(RefreshState& state, std::uint32_t* pixels);

// Converts what changed on the page since the last pass (everything after a
// palette change) and sets state.rects to the rectangles to send; or, where
// the destination takes points and the plots tell all, sets state.points and
// pointsOnly instead of converting. A smoothly scaled destination is drawn
// the shown pixels of the page pixels that changed (the plots, else their
// blocks), and all of them after a palette change.
void refreshPass(RefreshState& state, SharedPage& shared);

// Paints the last pass's points into memory laid out as the destination
// (pitchPixels apart): each a square of its index's pixel. For a window that
// shows its memory and takes points (a Win32 window's DIB section), whose
// memory then holds the whole picture again.
void paintPointsInto(const RefreshState& pass, std::uint32_t* pixels, int pitchPixels);

// The last plotted value of each pixel the plots reach, as points of the
// view. `plotted` is scratch memory, all clear between calls.
void groupPlots(const PageChanges& changes, const PageView& view,
                std::vector<std::uint64_t>& plotted, std::vector<std::uint32_t>& lastPlots,
                PointsByIndex& points);

} // namespace digitloom
