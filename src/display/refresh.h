// The refresh pass: brings a destination's pixels up to date with the shared
// page and says which rectangles of it to send. The window loop gets the
// destination ready beforehand and sends the rectangles afterwards; no
// windowing happens here.
//
// The pass keeps its own bookkeeping: the layout, the palette lookup, and the
// changes it took from the page. The page only records changes; the pass
// takes them under the page's lock.
#pragma once

#include "display/convert.h"
#include "display/layout.h"
#include "display/shared_page.h"

#include <array>
#include <cstdint>
#include <vector>

namespace digitloom {

struct RefreshState {
    PageView view{};
    PixelFormat format{};
    std::array<std::uint32_t, 256> lut{}; // palette index -> destination pixel
    bool convertAll = true;               // a new destination: every pixel to convert
    bool sendAll = true;                  // the window lost its picture: send it whole
    PageChanges changes{};                // taken from the page for this pass
    std::vector<Rect> rects;              // what the last pass asks to send
};

// Takes a new destination (the first, or one of a new size): lays the page
// out on it, black around, and has the next pass convert and send it all.
void useDestination(RefreshState& state, const DestinationArea& area);

// Converts what changed on the page since the last pass (everything after a
// palette change) and sets state.rects to the rectangles to send.
void refreshPass(RefreshState& state, SharedPage& shared);

} // namespace digitloom
