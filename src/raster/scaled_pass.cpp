// Smooth scaling between palette changes (raster/scaled.h): the shown
// pixels of the page pixels a pass marked drawn again, and the rectangles
// that send them.
#include "raster/scaled.h"

#include "raster/held_rows.h"

#include <algorithm>
#include <bit>

namespace digitloom {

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
// WebAssembly has no such instruction: there the walk over a band's marks
// that asks for its lines (askForBand in scaleMarked) would ask for nothing,
// and cost the module a tenth of its time at 1440 x 1080.
#if defined(__wasm__)
constexpr bool kAsksAhead = false;
#else
constexpr bool kAsksAhead = true;
#endif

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

// Whether a pass draws whole lines (LineDrawing): with AVX2, where the
// picture's rows lie in whole 64-byte lines of the destination and the
// ramp's colours are levels. Readies the scratch rows for them.
bool drawsByLines(const std::array<std::uint32_t, 256>& lut, const ScaledView& v,
                  LineDrawing& lines, ScaleRows& scratch) {
    const Rect& s = v.shown;
    const bool byLines = scratch.vectors == VectorSet::Avx2 && !v.columns.levelShuffle.empty() &&
                         s.x % kLinePixels == 0 && s.width % kLinePixels == 0 &&
                         v.pitchPixels % kLinePixels == 0 &&
                         reinterpret_cast<std::uintptr_t>(v.pixels) % (kLinePixels * 4) == 0 &&
                         levelColours(lut, kLineLevels, lines.form, lines.levels);
    if (byLines)
        for (int i = 0; i < 2; ++i) {
            scratch.rowLevels[i].resize(kPageWidth + kLevelSlack);
            scratch.levelRows[i].resize(std::size_t(s.width));
        }
    return byLines;
}

// Adds the rectangles that send a band: the runs of page columns marked in
// any of its rows (`any`), over its shown rows [firstRow, endRow).
void addBandRects(const std::array<std::uint64_t, kMarkWords>& any, const ScaledView& v,
                  int firstRow, int endRow, std::vector<Rect>& rects) {
    const Rect& s = v.shown;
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

} // namespace

void scaleMarked(const std::uint8_t* page, const std::array<std::uint32_t, 256>& lut,
                 const ScaledView& v, ScaleMarks& marks, std::vector<Rect>& rects,
                 ScaleRows& scratch) {
    rects.clear();
    if (marks.bits.empty())
        return;
    LineDrawing lines;
    const bool byLines = drawsByLines(lut, v, lines, scratch);
    const int height = v.shown.height;
    const int bandRows =
        std::max(1, (kMarkBandShownRows * kPageHeight + height / 2) / std::max(height, 1));
    auto askForBand = [&](int band) {
        for (int y = band; y < std::min(band + bandRows, kPageHeight); ++y)
            forEachRun(&marks.bits[std::size_t(y) * kMarkWords],
                       [&](int x0, int x1) { prefetchOwned(page, v, y, x0, x1); });
    };
    const bool asksAhead = kAsksAhead && !byLines;
    if (asksAhead)
        askForBand(0);
    for (int band = 0; band < kPageHeight; band += bandRows) {
        const int bandEnd = std::min(band + bandRows, kPageHeight);
        // The next band's lines, asked for while this one's are drawn.
        if (asksAhead)
            askForBand(bandEnd);
        std::uint64_t* words = &marks.bits[std::size_t(band) * kMarkWords];
        std::array<std::uint64_t, kMarkWords> any{};
        for (int y = band; y < bandEnd; ++y)
            for (int i = 0; i < kMarkWords; ++i)
                any[std::size_t(i)] |= words[std::size_t((y - band) * kMarkWords + i)];
        if (std::all_of(any.begin(), any.end(), [](std::uint64_t w) { return w == 0; }))
            continue;
        // The marked pixels are drawn (or their whole lines); what is sent is
        // coarser (addBandRects), and the rest of it already holds the picture.
        for (int y = band; y < bandEnd; ++y) {
            const std::uint64_t* row = words + std::size_t(y - band) * kMarkWords;
            if (!byLines || !drawLines(page, lines, scratch, v, y, row))
                forEachRun(row, [&](int x0, int x1) { drawOwned(page, lut, v, y, x0, x1); });
        }
        std::fill_n(words, std::size_t(bandEnd - band) * kMarkWords, 0);
        const int firstRow = v.rows.owned[std::size_t(band)],
                  endRow = v.rows.owned[std::size_t(bandEnd)];
        if (firstRow != endRow)
            addBandRects(any, v, firstRow, endRow, rects);
    }
}

} // namespace digitloom
