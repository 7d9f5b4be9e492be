// Layout: where the page lands on a destination, how a window of any size
// shows it, and which rectangles a refresh pass sends. Pure arithmetic.
#pragma once

#include "display/convert.h"
#include "page/page.h"

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace digitloom {

// The page on a destination of width x height pixels: the largest whole
// scale that fits (at least 1), centred. A destination smaller than the page
// shows its middle at scale 1.
struct Rect {
    int x, y, width, height;
    friend bool operator==(const Rect&, const Rect&) = default;
};

// How a window of any size shows the page: as large as 4:3 allows, centred
// on black. The page is first enlarged by a whole factor, each pixel
// becoming a factor x factor block, and where that is not yet the shown size
// it is then scaled smoothly (bilinear) to it. Taking the factor at or above
// the shown size keeps one-pixel segments sharp: only the edges of the blocks
// are blended, never whole pixels smeared. At a whole factor the picture is
// exactly the enlarged page; below the page's size the factor is 1 and the
// page is scaled down smoothly.
//
// With whole factors only, the page is shown at the largest one that fits
// (at least 1, and then a smaller window shows the page's middle).
struct ScalePlan {
    int width, height; // the window
    Rect shown;        // where the page lands; may reach outside a small window
    int factor;        // the whole-number enlargement
    bool smooth;       // whether a smooth scaling to shown follows
};
ScalePlan planScale(int width, int height, bool wholeFactorsOnly);

// The part of the window that shows a change to this rectangle of page
// pixels, with the margin that smooth scaling blends in; clipped to the
// window.
Rect shownRect(const ScalePlan& plan, const Rect& pageRect);

// The desktop's whole scale, from the X resources a desktop sets (as
// xrdb -query prints them): Xft.dpi over the usual 96 dots per inch, rounded
// down; 1 where it is missing, malformed or smaller.
int desktopScaleOf(std::string_view resources);

PageView placePage(std::uint32_t* pixels, int pitchPixels, int width, int height);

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
