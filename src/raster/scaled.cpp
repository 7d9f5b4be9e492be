#include "raster/scaled.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace digitloom {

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
    return a;
}

ScaledView scaledView(const DestinationArea& area, const ScalePlan& plan) {
    return ScaledView{area.pixels, area.pitchPixels, plan.shown,
                      scaleAxis(plan.shown.width, kPageWidth, plan.factor),
                      scaleAxis(plan.shown.height, kPageHeight, plan.factor)};
}

namespace {

#if defined(__SSE2__)
// Four pixel pairs blended as blendPixels does, each pair at its own weight
// (the four weights in the low 32 bits of weights, a byte each).
__m128i blendFour(__m128i a, __m128i b, __m128i weights) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i whole = _mm_set1_epi16(128);
    const __m128i w16 = _mm_unpacklo_epi8(weights, zero);
    const __m128i pairs = _mm_unpacklo_epi16(w16, w16);
    const __m128i takeLow = _mm_unpacklo_epi32(pairs, pairs); // pixels 0 and 1, per component
    const __m128i takeHigh = _mm_unpackhi_epi32(pairs, pairs);
    auto half = [](__m128i x, __m128i y, __m128i keep, __m128i take) {
        return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(x, keep), _mm_mullo_epi16(y, take)), 7);
    };
    const __m128i low = half(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero),
                             _mm_sub_epi16(whole, takeLow), takeLow);
    const __m128i high = half(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero),
                              _mm_sub_epi16(whole, takeHigh), takeHigh);
    return _mm_packus_epi16(low, high);
}

__m128i load(const std::uint32_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
#endif

// Page row y scaled across the shown width, by way of its pixels at the
// page's width.
void scaleAcross(const std::uint8_t* page, const std::array<std::uint32_t, 256>& lut,
                 const ScaleAxis& columns, int y, std::uint32_t* pagePixels, std::uint32_t* out) {
    const std::uint8_t* row = page + std::ptrdiff_t(y) * kPageWidth;
    for (int x = 0; x < kPageWidth; ++x)
        pagePixels[x] = lut[row[x]];
    pagePixels[kPageWidth] = pagePixels[kPageWidth - 1]; // read at weight 0 only
    const std::size_t n = columns.from.size();
    const std::uint16_t* from = columns.from.data();
    const std::uint8_t* weight = columns.weight.data();
    std::size_t c = 0;
#if defined(__SSE2__)
    for (; c + 4 <= n; c += 4) {
        const std::uint32_t* p = pagePixels;
        const std::uint16_t* f = from + c;
        const __m128i a = _mm_setr_epi32(int(p[f[0]]), int(p[f[1]]), int(p[f[2]]), int(p[f[3]]));
        const __m128i b =
            _mm_setr_epi32(int(p[f[0] + 1]), int(p[f[1] + 1]), int(p[f[2] + 1]), int(p[f[3] + 1]));
        std::int32_t w;
        std::memcpy(&w, weight + c, 4);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + c),
                         blendFour(a, b, _mm_cvtsi32_si128(w)));
    }
#endif
    for (; c < n; ++c) {
        const std::uint32_t* at = pagePixels + from[c];
        out[c] = blendPixels(at[0], at[1], weight[c]);
    }
}

// Long rows go out with streaming stores, as in the conversion
// (raster/convert.h): the X server reads them from another core.
void storeRow(std::uint32_t* to, const std::uint32_t* from, int n) {
#if defined(__SSE2__)
    if (n >= 256) {
        for (; (reinterpret_cast<std::uintptr_t>(to) & 15) != 0; --n)
            *to++ = *from++;
        for (; n >= 4; n -= 4, to += 4, from += 4)
            _mm_stream_si128(reinterpret_cast<__m128i*>(to), load(from));
    }
#endif
    std::copy_n(from, n, to);
}

// Two rows blended down (wy in 128ths of the lower) into a destination row.
void blendRows(std::uint32_t* to, const std::uint32_t* upper, const std::uint32_t* lower, int n,
               unsigned wy) {
#if defined(__SSE2__)
    if (n >= 256) {
        for (; (reinterpret_cast<std::uintptr_t>(to) & 15) != 0; --n)
            *to++ = blendPixels(*upper++, *lower++, wy);
        const __m128i weights = _mm_set1_epi8(char(wy));
        for (; n >= 4; n -= 4, to += 4, upper += 4, lower += 4)
            _mm_stream_si128(reinterpret_cast<__m128i*>(to),
                             blendFour(load(upper), load(lower), weights));
    }
#endif
    for (int i = 0; i < n; ++i)
        to[i] = blendPixels(upper[i], lower[i], wy);
}

} // namespace

void scaleWhole(const std::uint8_t* page, const std::array<std::uint32_t, 256>& lut,
                const ScaledView& v, ScaleRows& scratch) {
    const Rect& s = v.shown;
    for (auto& row : scratch.rows)
        row.resize(std::size_t(s.width));
    scratch.pagePixels.resize(kPageWidth + 1);
    int held[2] = {-1, -1}; // the page row each scratch row holds, scaled across
    auto scaled = [&](int y) -> const std::uint32_t* {
        for (int i = 0; i < 2; ++i)
            if (held[i] == y)
                return scratch.rows[i].data();
        // Page rows are taken in order: the older row is the one to replace.
        const int i = held[0] < held[1] ? 0 : 1;
        scaleAcross(page, lut, v.columns, y, scratch.pagePixels.data(), scratch.rows[i].data());
        held[i] = y;
        return scratch.rows[i].data();
    };
    for (int y = 0; y < kPageHeight; ++y) {
        const int firstRow = v.rows.owned[std::size_t(y)],
                  endRow = v.rows.owned[std::size_t(y) + 1];
        for (int r = firstRow; r < endRow; ++r) {
            std::uint32_t* line = v.pixels + std::ptrdiff_t(s.y + r) * v.pitchPixels + s.x;
            const unsigned wy = v.rows.weight[std::size_t(r)];
            const std::uint32_t* upper = scaled(y);
            if (wy == 0)
                storeRow(line, upper, s.width); // inside the blocks
            else
                blendRows(line, upper, scaled(y + 1), s.width, wy); // at their edge
        }
    }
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

// Shown columns [c0, c1) of page row y scaled across, into out[c0, c1).
void scaleSpan(const std::uint8_t* page, const std::array<std::uint32_t, 256>& lut,
               const ScaleAxis& columns, int y, int c0, int c1, std::uint32_t* out) {
    const std::uint8_t* row = page + std::ptrdiff_t(y) * kPageWidth;
    for (int c = c0; c < c1; ++c) {
        const int x = columns.from[std::size_t(c)];
        // The last column is only ever read at weight 0.
        out[c] = blendPixels(lut[row[x]], lut[row[std::min(x + 1, kPageWidth - 1)]],
                             columns.weight[std::size_t(c)]);
    }
}

// Draws shown columns [c0, c1) of shown rows [firstRow, endRow) from the
// page, each page row scaled across once into one of marks.rows and kept
// while the rows below still blend with it.
void scaleRun(const std::uint8_t* page, const std::array<std::uint32_t, 256>& lut,
              const ScaledView& v, ScaleMarks& marks, int firstRow, int endRow, int c0, int c1) {
    const Rect& s = v.shown;
    int held[2] = {-1, -1}; // the page row each of marks.rows holds across [c0, c1)
    auto across = [&](int y) -> const std::uint32_t* {
        for (int i = 0; i < 2; ++i)
            if (held[i] == y)
                return marks.rows[std::size_t(i)].data();
        const int i = held[0] < held[1] ? 0 : 1;
        scaleSpan(page, lut, v.columns, y, c0, c1, marks.rows[std::size_t(i)].data());
        held[i] = y;
        return marks.rows[std::size_t(i)].data();
    };
    for (int r = firstRow; r < endRow; ++r) {
        std::uint32_t* line = v.pixels + std::ptrdiff_t(s.y + r) * v.pitchPixels + s.x;
        const int y = v.rows.from[std::size_t(r)];
        const unsigned wy = v.rows.weight[std::size_t(r)];
        const std::uint32_t* upper = across(y);
        if (wy == 0)
            std::copy(upper + c0, upper + c1, line + c0);
        else
            blendRows(line + c0, upper + c0, across(y + 1) + c0, c1 - c0, wy);
    }
}

} // namespace

void scaleMarked(const std::uint8_t* page, const std::array<std::uint32_t, 256>& lut,
                 const ScaledView& v, ScaleMarks& marks, std::vector<Rect>& rects) {
    rects.clear();
    if (marks.bits.empty())
        return;
    const Rect& s = v.shown;
    for (auto& row : marks.rows)
        row.resize(std::size_t(s.width));
    for (int band = 0; band < kPageHeight; band += kMarkBandRows) {
        const int bandEnd = std::min(band + kMarkBandRows, kPageHeight);
        std::uint64_t* words = &marks.bits[std::size_t(band) * kMarkWords];
        std::array<std::uint64_t, kMarkWords> any{};
        for (int y = band; y < bandEnd; ++y)
            for (int i = 0; i < kMarkWords; ++i)
                any[std::size_t(i)] |= words[std::size_t((y - band) * kMarkWords + i)];
        if (std::all_of(any.begin(), any.end(), [](std::uint64_t w) { return w == 0; }))
            continue;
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
            scaleRun(page, lut, v, marks, firstRow, endRow, c0, c1);
            // Runs a page column apart whose shown columns touch are one rectangle.
            if (rects.size() > bandStart && rects.back().x + rects.back().width == s.x + c0)
                rects.back().width += c1 - c0;
            else
                rects.push_back(Rect{s.x + c0, s.y + firstRow, c1 - c0, endRow - firstRow});
        }
    }
}

} // namespace digitloom
