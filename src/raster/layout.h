// Layout: where the page lands on a destination, how a window of any size
// shows it, and which rectangles a refresh pass sends. Pure arithmetic.
#pragma once

#include "page/page.h"
#include "raster/convert.h"

#include <array>
#include <cstdint>
#include <vector>

namespace digitloom {

// A rectangle of pixels: its top-left corner and its size.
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
// With whole factors only, the page is shown at the largest one that fits;
// in a window smaller than the page, where none fits, it is scaled down
// smoothly to fit as above, never cropped.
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

// The page on a destination of width x height pixels: the largest whole
// scale that fits (at least 1), centred. A destination smaller than the page
// shows its middle at scale 1.
PageView placePage(std::uint32_t* pixels, int pitchPixels, int width, int height);

// The program's window on a desktop: the page times the desktop's whole
// scale, as large as the desktop's other windows look, but never larger than
// the largest whole scale that fits the screen (as placePage), and at least
// the page itself.
int windowScale(int desktopScale, int screenWidth, int screenHeight);

// A window of the page times `scale`, centred on `around`, then moved as
// little as it takes to lie inside `screen` where it fits there: a window
// that grows or shrinks in place, as when it meets a screen of another scale.
Rect windowAround(int scale, const Rect& around, const Rect& screen);

// Changes go out in bands of this many page rows: each band as the runs of
// 16-pixel blocks changed in any of its rows. A pass changes about 8% of the
// page's blocks, scattered over nine tiles; bands of 8 rows send some 18% of
// the page in about 400 rectangles, where whole rows would send nearly all
// of it and single rows would need four times as many rectangles.
inline constexpr int kBandRows = 8;

// The destination rectangles that show the changed blocks (one bit per
// 16-pixel block, as in PageChanges), clipped to the destination: by band
// from the top, left to right within a band, and every rectangle of a band
// as high as the others (the order X calls YX-banded). Replaces `rects`.
void changedRects(const std::array<std::uint64_t, kPageHeight>& blocks, const PageView& view,
                  std::vector<Rect>& rects);

} // namespace digitloom
