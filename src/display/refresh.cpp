#include "display/refresh.h"

#include <algorithm>

namespace digitloom {

void useDestination(RefreshState& state, const DestinationArea& area) {
    state.view = placePage(area.pixels, area.pitchPixels, area.width, area.height);
    state.format = area.format;
    const std::uint32_t black = mapColour(area.format, Rgb{0, 0, 0});
    for (int y = 0; y < area.height; ++y)
        std::fill_n(area.pixels + std::ptrdiff_t(y) * area.pitchPixels, area.width, black);
    state.convertAll = true;
    state.sendAll = true;
}

void refreshPass(RefreshState& state, SharedPage& shared) {
    PageChanges& changes = state.changes;
    {
        const PageLock lock = lockForPass(shared);
        takeChanges(lock.page, changes);
        // The lookup depends on the palette and on the destination's format.
        if (changes.palette || state.convertAll) {
            state.sendAll = true;
            lookUpPalette(lock.page.palette, state.format, state.lut);
            changes.blocks.fill(kWholeRow);
        }
        for (int y = 0; y < kPageHeight; ++y)
            if (const std::uint64_t blocks = changes.blocks[static_cast<std::size_t>(y)])
                convertBlocks(lock.page, state.lut, state.view, y, blocks);
        finishConversion();
    }
    // After a palette change, as one rectangle. The destination still holds
    // the whole picture, so a window that was hidden or covered only needs it
    // sent again.
    if (state.sendAll)
        state.rects.assign(1, Rect{0, 0, state.view.width, state.view.height});
    else
        changedRects(changes.blocks, state.view, state.rects);
    changes.blocks.fill(0);
    changes.palette = false;
    state.convertAll = false;
    state.sendAll = false;
}

} // namespace digitloom
