// Layout: where the page lands on a destination, and which rectangles of the
// destination a refresh pass sends. Pure arithmetic.
#pragma once

#include "display/convert.h"
#include "page/page.h"

#include <array>
#include <cstdint>
#include <vector>

namespace digitloom {

// The page on a destination of width x height pixels: the largest whole
// scale that fits (at least 1), centred. A destination smaller than the page
// shows its middle at scale 1.
PageView placePage(std::uint32_t* pixels, int pitchPixels, int width, int height);

struct Rect {
    int x, y, width, height;
    friend bool operator==(const Rect&, const Rect&) = default;
};

// Runs of changed rows with at most this many unchanged rows between them go
// as one rectangle: each update request costs the X server far more than a
// few rows of pixels. (The segments land all over the page: a typical pass
// has ~470 changed rows in ~70 runs, which merge into one or two rectangles.)
inline constexpr int kMergeGap = 8;

// The destination rectangles that show the changed blocks (one bit per
// 16-pixel block, as in PageChanges): a rectangle per run of changed rows, as
// wide as the changes in it, clipped to the destination. Replaces `rects`.
void changedRects(const std::array<std::uint64_t, kPageHeight>& blocks, const PageView& view,
                  std::vector<Rect>& rects);

} // namespace digitloom
