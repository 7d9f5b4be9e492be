#include "raster/scaled.h"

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

// Which of two scratch rows holds page row y (held: the page row each
// holds), made by make(i) into the older one where neither does, as page
// rows are taken in order; -1 where make fails.
template <typename Make> int heldRow(int (&held)[2], int y, Make make) {
    for (int i = 0; i < 2; ++i)
        if (held[i] == y)
            return i;
    const int i = held[0] < held[1] ? 0 : 1;
    held[i] = make(i) ? y : -1;
    return held[i] == y ? i : -1;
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
    // Levels one by one still beat pixels one by one (the module, in
    // WebAssembly: half the time of a whole picture at 1440 x 1080); with
    // SSE2 or SSSE3 the pixel kernels are the faster.
    const bool mayUseLevels = (vectors >= VectorSet::Avx2 || vectors == VectorSet::None) &&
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

namespace {

// The first page column at or after x whose mark is `set`, or kPageWidth.
int nextMark(const std::uint64_t* words, int x, bool set) {
    while (x < kPageWidth) {
        std::uint64_t word = words[x >> 6];
        if (!set)
            word = ~word;
        word >>= (x & 63);
        if (word != 0)
            return std::min(kPageWidth, x + std::countr_zero(word));
        x = (x | 63) + 1;
    }
    return kPageWidth;
}

} // namespace

namespace {

// Shown columns c ... c + n - 1 of page row `row` blended across, at most
// kOwnedChunk of them.
constexpr int kOwnedChunk = 64;
void acrossChunk(const std::uint8_t* row, const std::array<std::uint32_t, 256>& lut,
                 const ScaleAxis& columns, int c, int n, std::uint32_t* out) {
    for (int k = 0; k < n; ++k) {
        const int x = columns.from[std::size_t(c + k)];
        const unsigned w = columns.weight[std::size_t(c + k)];
        const std::uint32_t a = lut[row[x]];
        // A column at a block edge always has a page column after it.
        out[k] = w == 0 ? a : blendPixels(a, lut[row[x + 1]], w);
    }
}

// The shown pixels of page pixels [x0, x1) of row y: shown columns
// owned[x0] ... owned[x1] - 1 of the shown rows it owns, each a page pixel
// pair blended across and, at a block edge, two such results blended down.
// The shown rows inside a block are the same pixels, blended across once.
void drawOwned(const std::uint8_t* page, const std::array<std::uint32_t, 256>& lut,
               const ScaledView& v, int y, int x0, int x1) {
    const int c0 = v.columns.owned[std::size_t(x0)], c1 = v.columns.owned[std::size_t(x1)];
    const int r0 = v.rows.owned[std::size_t(y)], r1 = v.rows.owned[std::size_t(y) + 1];
    const std::uint8_t* upper = page + std::ptrdiff_t(y) * kPageWidth;
    // A row at a block edge always has a page row below it.
    const std::uint8_t* lower = upper + kPageWidth;
    bool blendsDown = false;
    for (int r = r0; r < r1; ++r)
        blendsDown |= v.rows.weight[std::size_t(r)] != 0;
    std::array<std::uint32_t, kOwnedChunk> above, below;
    for (int c = c0; c < c1; c += kOwnedChunk) {
        const int n = std::min(kOwnedChunk, c1 - c);
        acrossChunk(upper, lut, v.columns, c, n, above.data());
        if (blendsDown)
            acrossChunk(lower, lut, v.columns, c, n, below.data());
        for (int r = r0; r < r1; ++r) {
            std::uint32_t* line =
                v.pixels + std::ptrdiff_t(v.shown.y + r) * v.pitchPixels + v.shown.x + c;
            const unsigned wy = v.rows.weight[std::size_t(r)];
            if (wy == 0)
                std::copy_n(above.data(), n, line);
            else
                for (int k = 0; k < n; ++k)
                    line[k] = blendPixels(above[std::size_t(k)], below[std::size_t(k)], wy);
        }
    }
}

// A line asked for ahead of its loads and stores, so that the misses of many
// scattered lines overlap instead of stalling the stores one by one. (Asking
// for it to be written, prefetchw, measured no better.) As asm, which the
// compiler keeps: it counts __builtin_prefetch as doing nothing and drops
// loops of nothing else.
inline void askFor(const void* at) {
#if defined(__x86_64__)
    asm volatile("prefetcht0 %0" : : "m"(*static_cast<const char*>(at)));
#else
    __builtin_prefetch(at);
#endif
}

// Asks for the lines that drawing page pixels [x0, x1) of row y (drawOwned)
// stores into and reads.
void prefetchOwned(const std::uint8_t* page, const ScaledView& v, int y, int x0, int x1) {
    const int c0 = v.columns.owned[std::size_t(x0)], c1 = v.columns.owned[std::size_t(x1)];
    const int r0 = v.rows.owned[std::size_t(y)], r1 = v.rows.owned[std::size_t(y) + 1];
    if (c0 == c1)
        return;
    for (int r = r0; r < r1; ++r) {
        const std::uint32_t* line =
            v.pixels + std::ptrdiff_t(v.shown.y + r) * v.pitchPixels + v.shown.x;
        const auto first = reinterpret_cast<std::uintptr_t>(line + c0) & ~std::uintptr_t{63};
        const auto last = reinterpret_cast<std::uintptr_t>(line + c1 - 1);
        for (std::uintptr_t at = first; at <= last; at += 64)
            askFor(reinterpret_cast<const void*>(at));
    }
    // Each run reads a page column past its end, where it blends it in, and
    // the page row below where it blends down.
    const int last = std::min(x1, kPageWidth - 1);
    for (int row = y; row <= std::min(y + 1, kPageHeight - 1); ++row) {
        askFor(page + std::ptrdiff_t(row) * kPageWidth + x0);
        askFor(page + std::ptrdiff_t(row) * kPageWidth + last);
    }
}

// Calls f(x0, x1) for each run [x0, x1) of page columns marked in one row
// of marks.
template <typename F> void forEachRun(const std::uint64_t* words, F f) {
    for (int x0 = nextMark(words, 0, true); x0 < kPageWidth;) {
        const int x1 = nextMark(words, x0, false);
        f(x0, x1);
        x0 = nextMark(words, x1, true);
    }
}

// A pass's lines: 64 bytes, sixteen pixels.
constexpr int kLinePixels = 16;
// The palette entries a pass takes to be levels: the ramp's, which are all
// the pattern draws in (looked up by lookUpSixtyFourLevels).
constexpr int kLineLevels = 64;

// How a pass draws whole lines (scaleMarked): the colours' levels, and the
// page row each scratch row holds in them.
struct LineDrawing {
    LevelColours form;
    std::array<std::uint8_t, 256> levels;
    int held[2] = {-1, -1};
};

// The levels of page row y, looked up into one of the scratch rows, or null
// where the row holds an index past the kLineLevels whose colours are known
// to be levels.
const std::uint8_t* rowInLevels(const std::uint8_t* page, LineDrawing& d, ScaleRows& scratch,
                                int y) {
    const int i = heldRow(d.held, y, [&](int slot) {
        std::uint8_t* out = scratch.rowLevels[slot].data();
        if (!lookUpSixtyFourLevels(scratch.vectors, d.levels, page + std::ptrdiff_t(y) * kPageWidth,
                                   kPageWidth, out))
            return false;
        std::fill_n(out + kPageWidth, kLevelSlack, out[kPageWidth - 1]);
        return true;
    });
    return i < 0 ? nullptr : scratch.rowLevels[i].data();
}

// Draws the lines that hold the shown pixels of the page pixels marked in
// row y (words): each run's shown columns widened to whole lines of sixteen
// pixels, all of them drawn from the page. Those not marked come out as they
// were, as nothing they blend has changed. False where the row's levels are
// not known, with nothing drawn.
bool drawLines(const std::uint8_t* page, LineDrawing& d, ScaleRows& scratch, const ScaledView& v,
               int y, const std::uint64_t* words) {
    std::vector<std::pair<int, int>>& spans = scratch.lineSpans;
    spans.clear();
    forEachRun(words, [&](int x0, int x1) {
        const int c0 = v.columns.owned[std::size_t(x0)], c1 = v.columns.owned[std::size_t(x1)];
        if (c0 == c1)
            return;
        const int a0 = c0 & ~(kLinePixels - 1), a1 = (c1 + kLinePixels - 1) & ~(kLinePixels - 1);
        if (!spans.empty() && a0 <= spans.back().second)
            spans.back().second = a1;
        else
            spans.emplace_back(a0, a1);
    });
    if (spans.empty())
        return true;
    const int r0 = v.rows.owned[std::size_t(y)], r1 = v.rows.owned[std::size_t(y) + 1];
    bool blendsDown = false;
    for (int r = r0; r < r1; ++r)
        blendsDown |= v.rows.weight[std::size_t(r)] != 0;
    const std::uint8_t* rowLevels[2] = {rowInLevels(page, d, scratch, y), nullptr};
    if (blendsDown)
        rowLevels[1] = rowInLevels(page, d, scratch, y + 1);
    if (rowLevels[0] == nullptr || (blendsDown && rowLevels[1] == nullptr))
        return false;
    for (int i = 0; i < (blendsDown ? 2 : 1); ++i) {
        for (const auto& [a0, a1] : spans)
            levelsAcross(scratch.vectors, rowLevels[i], v.columns.from.data() + a0,
                         v.columns.weight.data() + a0, v.columns.levelShuffle.data() + a0,
                         std::size_t(a1 - a0), scratch.levelRows[i].data() + a0);
    }
    const std::uint8_t* upper = scratch.levelRows[0].data();
    const std::uint8_t* lower = blendsDown ? scratch.levelRows[1].data() : upper;
    for (int r = r0; r < r1; ++r) {
        std::uint32_t* line = v.pixels + std::ptrdiff_t(v.shown.y + r) * v.pitchPixels + v.shown.x;
        const unsigned wy = v.rows.weight[std::size_t(r)];
        for (const auto& [a0, a1] : spans)
            levelsDownLines(scratch.vectors, line + a0, upper + a0, lower + a0, a1 - a0, wy,
                            d.form);
    }
    return true;
}

} // namespace

void scaleMarked(const std::uint8_t* page, const std::array<std::uint32_t, 256>& lut,
                 const ScaledView& v, ScaleMarks& marks, std::vector<Rect>& rects,
                 ScaleRows& scratch) {
    rects.clear();
    if (marks.bits.empty())
        return;
    const Rect& s = v.shown;
    LineDrawing lines;
    const bool byLines = scratch.vectors >= VectorSet::Avx2 && !v.columns.levelShuffle.empty() &&
                         s.x % kLinePixels == 0 && s.width % kLinePixels == 0 &&
                         v.pitchPixels % kLinePixels == 0 &&
                         reinterpret_cast<std::uintptr_t>(v.pixels) % (kLinePixels * 4) == 0 &&
                         levelColours(lut, kLineLevels, lines.form, lines.levels);
    if (byLines)
        for (int i = 0; i < 2; ++i) {
            scratch.rowLevels[i].resize(kPageWidth + kLevelSlack);
            scratch.levelRows[i].resize(std::size_t(s.width));
        }
    const int bandRows =
        std::max(1, (kMarkBandShownRows * kPageHeight + s.height / 2) / std::max(s.height, 1));
    auto askForBand = [&](int band) {
        for (int y = band; y < std::min(band + bandRows, kPageHeight); ++y)
            forEachRun(&marks.bits[std::size_t(y) * kMarkWords],
                       [&](int x0, int x1) { prefetchOwned(page, v, y, x0, x1); });
    };
    if (!byLines)
        askForBand(0);
    for (int band = 0; band < kPageHeight; band += bandRows) {
        const int bandEnd = std::min(band + bandRows, kPageHeight);
        // The next band's lines, asked for while this one's are drawn.
        if (!byLines)
            askForBand(bandEnd);
        std::uint64_t* words = &marks.bits[std::size_t(band) * kMarkWords];
        std::array<std::uint64_t, kMarkWords> any{};
        for (int y = band; y < bandEnd; ++y)
            for (int i = 0; i < kMarkWords; ++i)
                any[std::size_t(i)] |= words[std::size_t((y - band) * kMarkWords + i)];
        if (std::all_of(any.begin(), any.end(), [](std::uint64_t w) { return w == 0; }))
            continue;
        // The marked pixels are drawn (or their whole lines); what is sent is
        // coarser (below), and the rest of it already holds the picture.
        for (int y = band; y < bandEnd; ++y) {
            const std::uint64_t* row = words + std::size_t(y - band) * kMarkWords;
            if (!byLines || !drawLines(page, lines, scratch, v, y, row))
                forEachRun(row, [&](int x0, int x1) { drawOwned(page, lut, v, y, x0, x1); });
        }
        std::fill_n(words, std::size_t(bandEnd - band) * kMarkWords, 0);
        const int firstRow = v.rows.owned[std::size_t(band)],
                  endRow = v.rows.owned[std::size_t(bandEnd)];
        if (firstRow == endRow)
            continue;
        const std::size_t bandStart = rects.size();
        for (int x0 = nextMark(any.data(), 0, true); x0 < kPageWidth;) {
            int x1 = nextMark(any.data(), x0, false);
            // Runs a few columns apart are drawn as one, unmarked columns
            // between them included: a rectangle fewer for the server costs
            // it more than the few pixels more.
            for (int next = nextMark(any.data(), x1, true);
                 next < kPageWidth && next - x1 <= kMarkGapColumns;
                 next = nextMark(any.data(), x1, true))
                x1 = nextMark(any.data(), next, false);
            const int c0 = v.columns.owned[std::size_t(x0)], c1 = v.columns.owned[std::size_t(x1)];
            x0 = nextMark(any.data(), x1, true);
            if (c0 == c1)
                continue;
            // Runs a page column apart whose shown columns touch are one rectangle.
            if (rects.size() > bandStart && rects.back().x + rects.back().width == s.x + c0)
                rects.back().width += c1 - c0;
            else
                rects.push_back(Rect{s.x + c0, s.y + firstRow, c1 - c0, endRow - firstRow});
        }
    }
}

} // namespace digitloom
