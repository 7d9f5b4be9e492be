#include "display/refresh.h"

#include <algorithm>
#include <bit>

namespace digitloom {

void useDestination(RefreshState& state, const DestinationArea& area) {
    state.view = placePage(area.pixels, area.pitchPixels, area.width, area.height);
    state.format = area.format;
    state.takesPoints = area.takesPoints;
    state.smooth = area.smooth != nullptr;
    if (state.smooth)
        state.scaled = scaledView(area, *area.smooth);
    const std::uint32_t black = mapColour(area.format, Rgb{0, 0, 0});
    for (int y = 0; y < area.height; ++y)
        std::fill_n(area.pixels + std::ptrdiff_t(y) * area.pitchPixels, area.width, black);
    state.convertAll = true;
    state.sendAll = true;
}

void moveDestination(RefreshState& state, std::uint32_t* pixels) {
    state.view.pixels = pixels;
    state.scaled.pixels = pixels;
}

namespace {

// Copies into the pass's own page what changed since the last pass and only
// the page holds, and marks the shown pixels that it reaches, so that scaling
// runs outside the lock: everything after a palette change, and the changed
// blocks when the plots do not tell all.
void copyChangedPixels(RefreshState& state, const Page& page) {
    const PageChanges& changes = state.changes;
    std::vector<std::uint8_t>& pixels = state.pagePixels;
    if (changes.palette || state.convertAll) {
        state.convertAll = true;
        lookUpPalette(page.palette, state.format, state.lut);
        pixels.assign(page.pixels.begin(), page.pixels.end());
    } else if (changes.plotsLost) {
        for (int y = 0; y < kPageHeight; ++y) {
            std::uint64_t blocks = changes.blocks[std::size_t(y)];
            while (blocks != 0) {
                const int first = std::countr_zero(blocks);
                const int count = std::countr_one(blocks >> first);
                blocks &= ~(((std::uint64_t{1} << count) - 1) << first);
                const int x0 = first << kBlockShift, x1 = (first + count) << kBlockShift;
                const std::size_t row = std::size_t(y) * kPageWidth;
                std::copy(page.pixels.begin() + std::ptrdiff_t(row + std::size_t(x0)),
                          page.pixels.begin() + std::ptrdiff_t(row + std::size_t(x1)),
                          pixels.begin() + std::ptrdiff_t(row + std::size_t(x0)));
                markChanged(state.marks, state.scaled, x0, x1, y);
            }
        }
    }
}

void smoothPass(RefreshState& state, SharedPage& shared) {
    PageChanges& changes = state.changes;
    std::vector<std::uint8_t>& pixels = state.pagePixels;
    {
        const PageLock lock = lockForPass(shared);
        takeChanges(lock.page, changes);
        copyChangedPixels(state, lock.page);
    }
    // The plots go into the pass's own page: the page itself, which the
    // pattern's thread is writing on another core, is not read.
    if (!state.convertAll && !changes.plotsLost)
        markPlots(changes, state.scaled, pixels.data(), state.marks);
    if (state.convertAll) {
        scaleWhole(pixels.data(), state.lut, state.scaled, state.scaleRows);
        finishConversion();
        state.marks.bits.clear(); // all drawn
        // The picture only: the black around it is as it was.
        state.rects.assign(1, state.scaled.shown);
    } else {
        scaleMarked(pixels.data(), state.lut, state.scaled, state.marks, state.rects,
                    state.scaleRows);
        finishConversion();
    }
    // The memory always holds the whole picture, so a window that lost it
    // only needs it sent again; the black around it too.
    if (state.sendAll)
        state.rects.assign(1, Rect{0, 0, state.view.width, state.view.height});
    state.points.at.clear();
    state.pointsOnly = false;
    clearChanges(changes);
    state.convertAll = false;
    state.sendAll = false;
}

} // namespace

void refreshPass(RefreshState& state, SharedPage& shared) {
    if (state.smooth) {
        smoothPass(state, shared);
        return;
    }
    PageChanges& changes = state.changes;
    {
        const PageLock lock = lockForPass(shared);
        takeChanges(lock.page, changes);
        // Between palette changes a destination that takes points has its
        // memory left behind the page, so whatever goes out whole is
        // converted whole first; so is what the plots cannot tell.
        if (state.takesPoints && (state.sendAll || changes.plotsLost))
            state.convertAll = true;
        state.pointsOnly = state.takesPoints && !changes.palette && !state.convertAll;
        // The lookup depends on the palette and on the destination's format.
        if (changes.palette || state.convertAll) {
            state.sendAll = true;
            lookUpPalette(lock.page.palette, state.format, state.lut);
            changes.blocks.fill(kWholeRow);
        }
        if (!state.pointsOnly) {
            for (int y = 0; y < kPageHeight; ++y)
                if (const std::uint64_t blocks = changes.blocks[static_cast<std::size_t>(y)])
                    convertBlocks(lock.page, state.lut, state.view, y, blocks);
            finishConversion();
        }
    }
    // After a palette change, as one rectangle. The destination still holds
    // the whole picture, so a window that was hidden or covered only needs it
    // sent again.
    if (state.sendAll)
        state.rects.assign(1, Rect{0, 0, state.view.width, state.view.height});
    else
        changedRects(changes.blocks, state.view, state.rects);
    if (state.pointsOnly)
        groupPlots(changes, state.view, state.plotted, state.lastPlots, state.points);
    else
        state.points.at.clear();
    clearChanges(changes);
    state.convertAll = false;
    state.sendAll = false;
}

void paintPointsInto(const RefreshState& pass, std::uint32_t* pixels, int pitchPixels) {
    const PointsByIndex& points = pass.points;
    const int k = points.scale;
    for (std::size_t index = 0; index < 256; ++index) {
        const std::uint32_t colour = pass.lut[index];
        for (std::uint32_t i = points.first[index]; i < points.first[index + 1]; ++i) {
            std::uint32_t* row =
                pixels + std::ptrdiff_t(points.at[i].y) * pitchPixels + points.at[i].x;
            for (int dy = 0; dy < k; ++dy, row += pitchPixels)
                std::fill_n(row, k, colour);
        }
    }
}

void groupPlots(const PageChanges& changes, const PageView& view,
                std::vector<std::uint64_t>& plotted, std::vector<std::uint32_t>& lastPlots,
                PointsByIndex& points) {
    plotted.resize(kPageWidth * kPageHeight / 64);
    // Backwards, so that the first plot met at a pixel is its last.
    std::array<std::uint32_t, 256> count{};
    lastPlots.clear();
    for (std::uint32_t i = changes.plotCount; i-- > 0;) {
        const std::uint32_t plot = changes.plots[i];
        const std::uint32_t at = plot & kPlotPositionMask;
        const std::uint64_t bit = std::uint64_t{1} << (at & 63);
        std::uint64_t& word = plotted[at >> 6];
        if ((word & bit) != 0)
            continue;
        word |= bit;
        lastPlots.push_back(plot);
        ++count[plot >> kPlotIndexShift];
    }
    points.first[0] = 0;
    for (std::size_t i = 0; i < count.size(); ++i)
        points.first[i + 1] = points.first[i] + count[i];
    std::array<std::uint32_t, 256> next;
    std::copy_n(points.first.begin(), next.size(), next.begin());
    points.at.resize(lastPlots.size());
    points.scale = view.scale;
    for (const std::uint32_t plot : lastPlots) {
        const std::uint32_t at = plot & kPlotPositionMask;
        const int y = int(at / kPageWidth), x = int(at % kPageWidth);
        points.at[next[plot >> kPlotIndexShift]++] =
            PixelPoint{std::int16_t(view.offsetX + x * view.scale),
                       std::int16_t(view.offsetY + y * view.scale)};
        plotted[at >> 6] = 0; // every bit set in it is one of these plots'
    }
}

} // namespace digitloom
