// Smooth scaling's tables, the whole picture drawn through them, and the
// page pixels a change reaches through them, marked (raster/scaled.h); a
// pass's marked pixels are drawn in scaled_pass.cpp.
#include "raster/scaled.h"

#include "raster/held_rows.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace digitloom {

namespace {

// For the columns of whole groups of `group` from the first, each one's page
// column less its group's first's; empty where one lies `group` or more
// past it, beyond what one load of `group` neighbours holds.
std::vector<std::uint8_t> groupOffsets(const std::vector<std::uint16_t>& from, std::size_t group) {
    std::vector<std::uint8_t> offsets(from.size() / group * group);
    for (std::size_t c = 0; c < offsets.size(); ++c) {
        const int offset = from[c] - from[c / group * group];
        if (offset >= int(group))
            return {};
        offsets[c] = std::uint8_t(offset);
    }
    return offsets;
}

} // namespace

ScaleAxis scaleAxis(int shownSize, int pageSize, int factor) {
    ScaleAxis a;
    const std::size_t n = std::size_t(std::max(shownSize, 0));
    a.from.resize(n);
    a.weight.resize(n);
    a.owned.assign(std::size_t(pageSize) + 1, 0);
    a.blendsNext.assign(std::size_t(pageSize), 0);
    const std::int64_t enlarged = std::int64_t{pageSize} * factor;
    // The enlargement's step per shown pixel, as the server's transform holds
    // it: the reciprocal of the scale, in 16.16 fixed point rounded toward
    // zero.
    const auto unit = std::int64_t(1.0 / (double(shownSize) / double(enlarged)) * 65536);
    for (std::size_t i = 0; i < n; ++i) {
        // The shown pixel's centre mapped into the enlargement (the product
        // rounded to 16.16), less half a pixel: its integer part is the first
        // neighbour sampled, its top 7 fraction bits the next one's weight.
        const std::int64_t at = unit * std::int64_t(i) + ((unit + 1) >> 1) - 32768;
        const std::int64_t first = std::clamp<std::int64_t>(at >> 16, 0, enlarged - 1);
        const std::int64_t next = std::clamp<std::int64_t>((at >> 16) + 1, 0, enlarged - 1);
        const auto from = std::uint16_t(first / factor);
        a.from[i] = from;
        a.weight[i] = next / factor != from ? std::uint8_t(at >> 9 & 127) : 0;
        if (a.weight[i] != 0)
            a.blendsNext[from] = 1;
    }
    for (int x = 0; x <= pageSize; ++x)
        a.owned[std::size_t(x)] = std::int32_t(
            std::lower_bound(a.from.begin(), a.from.end(), std::uint16_t(x)) - a.from.begin());
    // Four pixels of four bytes, or sixteen levels of one, to a shuffle.
    const std::vector<std::uint8_t> fours = groupOffsets(a.from, 4);
    a.shuffle.resize(fours.size() * 4);
    for (std::size_t c = 0; c < fours.size(); ++c)
        for (std::size_t byte = 0; byte < 4; ++byte)
            a.shuffle[c * 4 + byte] = std::uint8_t(fours[c] * 4 + byte);
    a.levelShuffle = groupOffsets(a.from, 16);
    return a;
}

ScaledView scaledView(const DestinationArea& area, const ScalePlan& plan) {
    return ScaledView{area.pixels, area.pitchPixels, plan.shown,
                      scaleAxis(plan.shown.width, kPageWidth, plan.factor),
                      scaleAxis(plan.shown.height, kPageHeight, plan.factor)};
}

namespace {

// Page row y scaled across the shown width, by way of its pixels at the
// page's width (with kAcrossSlack copies of the last past them).
void scaleAcross(const std::uint8_t* page, const std::array<std::uint32_t, 256>& lut,
                 const ScaleAxis& columns, int y, VectorSet vectors, std::uint32_t* pagePixels,
                 std::uint32_t* out) {
    const std::uint8_t* row = page + std::ptrdiff_t(y) * kPageWidth;
    // Four indices to a load (the page's width is a multiple of 4).
    for (int x = 0; x < kPageWidth; x += 4) {
        std::uint32_t four;
        std::memcpy(&four, row + x, 4);
        pagePixels[x] = lut[four & 255];
        pagePixels[x + 1] = lut[four >> 8 & 255];
        pagePixels[x + 2] = lut[four >> 16 & 255];
        pagePixels[x + 3] = lut[four >> 24];
    }
    // Read at weight 0, or loaded and not used.
    std::fill_n(pagePixels + kPageWidth, kAcrossSlack, pagePixels[kPageWidth - 1]);
    blendAcross(vectors, pagePixels, columns.from.data(), columns.weight.data(),
                columns.shuffle.empty() ? nullptr : columns.shuffle.data(), columns.from.size(),
                out);
}

// The same in levels.
void scaleLevelsAcross(const std::uint8_t* page, const std::array<std::uint8_t, 256>& levels,
                       int count, const ScaleAxis& columns, int y, VectorSet vectors,
                       std::uint8_t* pageLevels, std::uint8_t* out) {
    lookUpLevels(vectors, levels, count, page + std::ptrdiff_t(y) * kPageWidth, kPageWidth,
                 pageLevels);
    std::fill_n(pageLevels + kPageWidth, kLevelSlack, pageLevels[kPageWidth - 1]);
    levelsAcross(vectors, pageLevels, columns.from.data(), columns.weight.data(),
                 columns.levelShuffle.empty() ? nullptr : columns.levelShuffle.data(),
                 columns.from.size(), out);
}

// Each shown row from the page rows it blends, scaled across by `across`
// into one of two scratch rows, which hold the two page rows last scaled.
template <typename T, typename Across, typename Down>
void scaleDown(const ScaledView& v, std::vector<T> (&rows)[2], Across across, Down down) {
    const Rect& s = v.shown;
    for (auto& row : rows)
        row.resize(std::size_t(s.width));
    int held[2] = {-1, -1};
    auto scaled = [&](int y) -> const T* {
        const int i = heldRow(held, y, [&](int slot) {
            across(y, rows[slot].data());
            return true;
        });
        return rows[i].data();
    };
    for (int y = 0; y < kPageHeight; ++y) {
        const int firstRow = v.rows.owned[std::size_t(y)],
                  endRow = v.rows.owned[std::size_t(y) + 1];
        for (int r = firstRow; r < endRow; ++r) {
            std::uint32_t* line = v.pixels + std::ptrdiff_t(s.y + r) * v.pitchPixels + s.x;
            const unsigned wy = v.rows.weight[std::size_t(r)];
            const T* upper = scaled(y);
            // Inside the blocks a row is its page row's; at their edge, a
            // blend with the next.
            down(line, upper, wy == 0 ? upper : scaled(y + 1), wy);
        }
    }
}

} // namespace

void scaleWhole(const std::uint8_t* page, const std::array<std::uint32_t, 256>& lut,
                const ScaledView& v, ScaleRows& scratch) {
    const int width = v.shown.width;
    const VectorSet vectors = scratch.vectors;
    LevelColours form;
    std::array<std::uint8_t, 256> levels;
    // Levels one by one still beat pixels one by one (the web page's module
    // without vectors: half the time of a whole picture at 1440 x 1080);
    // with SSE2 or SSSE3 the pixel kernels are the faster.
    const bool mayUseLevels = (vectors == VectorSet::Avx2 || vectors == VectorSet::Simd128 ||
                               vectors == VectorSet::None) &&
                              !v.columns.levelShuffle.empty();
    // The indices on the page are those below count.
    const int count = mayUseLevels ? largestIndex(vectors, page, kPageWidth * kPageHeight) + 1 : 0;
    if (mayUseLevels && levelColours(lut, count, form, levels)) {
        scratch.pageLevels.resize(kPageWidth + kLevelSlack);
        scaleDown(
            v, scratch.levelRows,
            [&](int y, std::uint8_t* out) {
                scaleLevelsAcross(page, levels, count, v.columns, y, vectors,
                                  scratch.pageLevels.data(), out);
            },
            [&](std::uint32_t* line, const std::uint8_t* upper, const std::uint8_t* lower,
                unsigned wy) { levelsDown(vectors, line, upper, lower, width, wy, form); });
        return;
    }
    scratch.pagePixels.resize(kPageWidth + kAcrossSlack);
    scaleDown(
        v, scratch.rows,
        [&](int y, std::uint32_t* out) {
            scaleAcross(page, lut, v.columns, y, vectors, scratch.pagePixels.data(), out);
        },
        [&](std::uint32_t* line, const std::uint32_t* upper, const std::uint32_t* lower,
            unsigned wy) {
            if (wy == 0)
                copyRow(line, upper, width);
            else
                blendDown(vectors, line, upper, lower, width, wy);
        });
}

void markChanged(ScaleMarks& marks, const ScaledView& v, int x0, int x1, int y) {
    if (marks.bits.empty())
        marks.bits.resize(std::size_t(kPageHeight) * kMarkWords);
    if (x0 > 0 && v.columns.blendsNext[std::size_t(x0) - 1])
        --x0;
    auto mark = [&](int row) {
        std::uint64_t* words = &marks.bits[std::size_t(row) * kMarkWords];
        for (int x = x0; x < x1;) {
            const int bit = x & 63;
            const int count = std::min(64 - bit, x1 - x);
            words[x >> 6] |= (count == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << count) - 1)
                             << bit;
            x += count;
        }
    };
    mark(y);
    if (y > 0 && v.rows.blendsNext[std::size_t(y) - 1])
        mark(y - 1);
}

void markPlots(const PageChanges& changes, const ScaledView& view, std::uint8_t* drawn,
               ScaleMarks& marks) {
    for (std::uint32_t i = 0; i < changes.plotCount; ++i) {
        const std::uint32_t plot = changes.plots[i];
        const std::uint32_t at = plot & kPlotPositionMask;
        const auto index = std::uint8_t(plot >> kPlotIndexShift);
        if (drawn[at] == index)
            continue;
        drawn[at] = index;
        markPixel(marks, view, int(at % kPageWidth), int(at / kPageWidth));
    }
}

} // namespace digitloom
