/*
 * Computes where the page lands on a destination and turns per-row masks of changed blocks into
 * clipped rectangles there. changedRects relies on the scale, offsets and size in the PageView,
 * which placePage fills in together.
 */
#include "display/layout.h"

#include <algorithm>
#include <bit>

namespace digitloom {

PageView placePage(std::uint32_t* pixels, int pitchPixels, int width, int height) {
    // For 1920 x 1200 the scale is 2 and the offsets are 160 and 0. A width of 640 divides to 0,
    // is raised to 1, and gives offset -80.
    const int scale = std::max(1, std::min(width / kPageWidth, height / kPageHeight));
    return PageView{pixels,
                    pitchPixels,
                    width,
                    height,
                    scale,
                    (width - kPageWidth * scale) / 2,
                    (height - kPageHeight * scale) / 2};
}

void changedRects(const std::array<std::uint64_t, kPageHeight>& blocks, const PageView& v,
                  std::vector<Rect>& rects) {
    rects.clear();
    // Page rows [begin, end) and the blocks changed in any of them.
    auto send = [&](int begin, int end, std::uint64_t columns) {
        // The lowest and highest set bits bound the columns: bits 2 and 5 give 32 to 96. The mask
        // is never zero, since only changed rows enter a run.
        const int firstColumn = std::countr_zero(columns) << kBlockShift;
        const int endColumn = (64 - std::countl_zero(columns)) << kBlockShift;
        const int top = std::max(v.offsetY + begin * v.scale, 0);
        const int bottom = std::min(v.offsetY + end * v.scale, v.height);
        const int left = std::max(v.offsetX + firstColumn * v.scale, 0);
        const int right = std::min(v.offsetX + endColumn * v.scale, v.width);
        if (top < bottom && left < right)
            rects.push_back(Rect{left, top, right - left, bottom - top});
    };
    int runBegin = -1, runEnd = -1; // rows [runBegin, runEnd) of the run being gathered
    std::uint64_t runColumns = 0;
    for (int y = 0; y < kPageHeight; ++y) {
        const std::uint64_t row = blocks[static_cast<std::size_t>(y)];
        if (row == 0)
            continue;
        // runEnd is exclusive, so the difference counts unchanged rows: after row 10, row 19 (gap
        // 8) joins the run and row 20 starts another.
        if (runBegin >= 0 && y - runEnd > kMergeGap) {
            send(runBegin, runEnd, runColumns);
            runBegin = -1;
        }
        if (runBegin < 0) {
            runBegin = y;
            runColumns = 0;
        }
        runColumns |= row;
        runEnd = y + 1;
    }
    // No later row closes the last run.
    if (runBegin >= 0)
        send(runBegin, runEnd, runColumns);
}

} // namespace digitloom
