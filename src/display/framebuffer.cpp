#include "display/framebuffer.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define DIGITLOOM_AVX512_KERNEL 1
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace digitloom {
namespace {

constexpr int kMaxX = kPageWidth - 1;
constexpr int kMaxY = kPageHeight - 1;

// Cohen-Sutherland outcode bits.
constexpr int kLeft = 1, kRight = 2, kAbove = 4, kBelow = 8;

int outcode(int x, int y) {
    int code = 0;
    if (x < 0)
        code |= kLeft;
    else if (x > kMaxX)
        code |= kRight;
    if (y < 0)
        code |= kAbove;
    else if (y > kMaxY)
        code |= kBelow;
    return code;
}

// Where the segment from (b1, a1) to (b2, a2) meets the edge b = edge: the
// a coordinate's offset from a1 is (a2 - a1) * (edge - b1) / (b2 - b1),
// multiplied first and then divided with truncation toward zero. Taken in 64
// bits so that far-off ends cannot overflow; the result lies between a1 and
// a2, so it fits again.
int edgeCrossing(int a1, int a2, int b1, int b2, int edge) {
    using Wide = std::int64_t;
    return a1 + static_cast<int>((Wide(a2) - a1) * (Wide(edge) - b1) / (Wide(b2) - b1));
}

// Clips the segment to the page in place. The ends are swapped whenever the
// first one is inside, so the line that is drawn afterwards may run in the
// opposite direction to the one asked for; Bresenham's pixel choice depends on
// that direction, so the swap is part of the picture.
bool clipToPage(int& x1, int& y1, int& x2, int& y2) {
    for (;;) {
        int code1 = outcode(x1, y1);
        int code2 = outcode(x2, y2);
        if ((code1 | code2) == 0)
            return true;
        if ((code1 & code2) != 0)
            return false;
        if (code1 == 0) {
            std::swap(x1, x2);
            std::swap(y1, y2);
            std::swap(code1, code2);
        }
        if (code1 & kLeft) {
            y1 = edgeCrossing(y1, y2, x1, x2, 0);
            x1 = 0;
        } else if (code1 & kRight) {
            y1 = edgeCrossing(y1, y2, x1, x2, kMaxX);
            x1 = kMaxX;
        } else if (code1 & kAbove) {
            x1 = edgeCrossing(x1, x2, y1, y2, 0);
            y1 = 0;
        } else {
            x1 = edgeCrossing(x1, x2, y1, y2, kMaxY);
            y1 = kMaxY;
        }
    }
}

// Bresenham from the first end; x is the major axis on ties.
template <class Plot> void drawClipped(int x1, int y1, int x2, int y2, Plot plot) {
    const int dx = std::abs(x2 - x1), dy = std::abs(y2 - y1);
    const int stepX = x2 < x1 ? -1 : 1, stepY = y2 < y1 ? -1 : 1;
    const bool xMajor = dx >= dy;
    const int major = xMajor ? dx : dy, minor = xMajor ? dy : dx;
    int error = 2 * minor - major;
    int x = x1, y = y1;
    for (int i = 0; i <= major; ++i) {
        plot(x, y);
        if (error >= 0) {
            if (xMajor)
                y += stepY;
            else
                x += stepX;
            error -= 2 * major;
        }
        if (xMajor)
            x += stepX;
        else
            y += stepY;
        error += 2 * minor;
    }
}

} // namespace

Framebuffer::Framebuffer() : palette(defaultPalette()), paletteChanged(true) {
    pixels.fill(0);
    markAllDirty(*this);
}

void markAllDirty(Framebuffer& fb) {
    fb.dirtyBlocks.fill(kWholeRow);
}

void clearScreen(Framebuffer& fb) {
    fb.pixels.fill(0);
    markAllDirty(fb);
}

void setPaletteEntry(Framebuffer& fb, int index, ColourWord word) {
    fb.palette[static_cast<std::size_t>(index & 255)] = word;
    fb.paletteChanged = true;
}

void drawLine(Framebuffer& fb, int x1, int y1, int x2, int y2, int index) {
    const auto ink = static_cast<std::uint8_t>(index & 255);
    auto plot = [&fb, ink](int x, int y) {
        fb.pixels[static_cast<std::size_t>(y * kPageWidth + x)] = ink;
        fb.dirtyBlocks[static_cast<std::size_t>(y)] |= std::uint64_t{1} << (x >> kBlockShift);
    };
    auto onPage = [](int x, int y) {
        return static_cast<unsigned>(x) <= unsigned(kMaxX) &&
               static_cast<unsigned>(y) <= unsigned(kMaxY);
    };

    // Nearly every segment the painter draws is at most two steps long and
    // lies on the page. Bresenham then plots the two ends and, between them,
    // the pixel half way along each axis rounded away from the first end (on
    // a line two steps long the minor axis moves at the first step if it
    // moves at all). On shorter lines that pixel is one of the ends. Written
    // out, the common case has no loop and no branch to mispredict.
    if (onPage(x1, y1) && onPage(x2, y2)) { // on the page, the differences cannot overflow
        const int dx = std::abs(x2 - x1), dy = std::abs(y2 - y1);
        if (dx <= 2 && dy <= 2) {
            const int stepX = x2 < x1 ? -1 : 1, stepY = y2 < y1 ? -1 : 1;
            plot(x1, y1);
            plot(x1 + stepX * ((dx + 1) >> 1), y1 + stepY * ((dy + 1) >> 1));
            plot(x2, y2);
            return;
        }
    }

    if (!clipToPage(x1, y1, x2, y2))
        return;
    drawClipped(x1, y1, x2, y2, plot);
}

Rgb colourWordToRgb(ColourWord word) {
    auto level = [](ColourWord c) { return static_cast<std::uint8_t>((c & 63) * 255 / 63); };
    return {level(word), level(word >> 8), level(word >> 16)};
}

const std::array<ColourWord, 256>& defaultPalette() {
    // The classic 256-colour start-up palette of paletted PC graphics: sixteen
    // text colours, a grey ramp, nine rings of 24 hues (three lightnesses at
    // three brightnesses), and eight blacks.
    static const std::array<ColourWord, 256> palette = [] {
        std::array<ColourWord, 256> p{};
        auto word = [](int r, int g, int b) { return ColourWord(r | g << 8 | b << 16); };
        static constexpr std::uint8_t text[16][3] = {
            {0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},  {42, 0, 0},   {42, 0, 42},
            {42, 21, 0},  {42, 42, 42}, {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
            {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
        static constexpr std::uint8_t greys[16] = {0,  5,  8,  11, 14, 17, 20, 24,
                                                   28, 32, 36, 40, 45, 50, 56, 63};
        // Each ring walks blue -> magenta -> red -> yellow -> green -> cyan in
        // 24 steps between its low level l[0] and its high level l[4].
        static constexpr std::uint8_t rings[9][5] = {
            {0, 16, 31, 47, 63}, {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63},
            {0, 7, 14, 21, 28},  {14, 17, 21, 24, 28}, {20, 22, 24, 26, 28},
            {0, 4, 8, 12, 16},   {8, 10, 12, 14, 16},  {11, 12, 13, 15, 16}};
        int n = 0;
        for (const auto& t : text)
            p[n++] = word(t[0], t[1], t[2]);
        for (int g : greys)
            p[n++] = word(g, g, g);
        for (const auto& l : rings) {
            const int lo = l[0], hi = l[4];
            for (int s = 0; s < 4; ++s) // red rises
                p[n++] = word(l[s], lo, hi);
            for (int s = 4; s > 0; --s) // blue falls
                p[n++] = word(hi, lo, l[s]);
            for (int s = 0; s < 4; ++s) // green rises
                p[n++] = word(hi, l[s], lo);
            for (int s = 4; s > 0; --s) // red falls
                p[n++] = word(l[s], hi, lo);
            for (int s = 0; s < 4; ++s) // blue rises
                p[n++] = word(lo, hi, l[s]);
            for (int s = 4; s > 0; --s) // green falls
                p[n++] = word(lo, l[s], hi);
        }
        return p; // entries 248-255 stay black
    }();
    return palette;
}

namespace {

// The hot loop of every refresh: eight indices per load, and all eight
// lookups made before any store, since a store through dst could otherwise
// alias the table and force the compiler to reload it.
template <class Store>
void convertEights(const std::uint8_t*& src, std::uint32_t*& dst, int& n,
                   const std::uint32_t* table, Store store) {
    for (; n >= 8; n -= 8, src += 8, dst += 8) {
        std::uint64_t v;
        std::memcpy(&v, src, 8);
        store(dst, table[v & 255], table[v >> 8 & 255], table[v >> 16 & 255], table[v >> 24 & 255],
              table[v >> 32 & 255], table[v >> 40 & 255], table[v >> 48 & 255], table[v >> 56]);
    }
}

void convertSpanPortable(const std::uint8_t* src, std::uint32_t* dst, int n,
                         const std::array<std::uint32_t, 256>& lut) {
    const std::uint32_t* table = lut.data();
#if defined(__SSE2__)
    // Long spans (whole rows, as after a palette change) go out with
    // streaming stores: the destination is the window's shared memory, which
    // the X server reads on another core after every pass, and ordinary
    // stores would first fetch each line back from there. Short spans stay
    // in the cache. finishConversion fences the streamed stores once for
    // the whole pass: a fence per row cost more than the conversion itself.
    if (n >= 256) {
        for (; (reinterpret_cast<std::uintptr_t>(dst) & 15) != 0; --n)
            *dst++ = table[*src++];
        convertEights(src, dst, n, table, [](std::uint32_t* d, auto... p) {
            const std::uint32_t q[8] = {p...};
            _mm_stream_si128(reinterpret_cast<__m128i*>(d),
                             _mm_setr_epi32(int(q[0]), int(q[1]), int(q[2]), int(q[3])));
            _mm_stream_si128(reinterpret_cast<__m128i*>(d + 4),
                             _mm_setr_epi32(int(q[4]), int(q[5]), int(q[6]), int(q[7])));
        });
    }
#endif
    convertEights(src, dst, n, table, [](std::uint32_t* d, auto... p) {
        int i = 0;
        ((d[i++] = p), ...);
    });
    for (int i = 0; i < n; ++i)
        dst[i] = table[src[i]];
}

#if defined(DIGITLOOM_AVX512_KERNEL)
// Sixteen pixels per step. The painter only ever uses entries 0-63, and those
// fit in four registers: two two-register permutes look up entries 0-31 and
// 32-63 and bit 5 of the index picks between them, so a step makes no memory
// access but its load and store. Any higher index is fetched from the table
// by a gather; the pattern never needs it, but other pages get the same
// pixels as from the portable loop.
#define DIGITLOOM_WIDE __attribute__((target("avx512f,avx512bw,avx512vl")))

struct WideTable {
    __m512i entries0, entries16, entries32, entries48;
    const std::uint32_t* table;
};

// The pixels of the lanes of src set in lanes; the other lanes are 0.
DIGITLOOM_WIDE inline __m512i lookUpSixteen(const WideTable& t, const std::uint8_t* src,
                                            __mmask16 lanes) {
    const __m512i index = _mm512_maskz_cvtepu8_epi32(lanes, _mm_maskz_loadu_epi8(lanes, src));
    const __m512i low = _mm512_permutex2var_epi32(t.entries0, index, t.entries16);
    const __m512i high = _mm512_permutex2var_epi32(t.entries32, index, t.entries48);
    __m512i pixel =
        _mm512_mask_blend_epi32(_mm512_test_epi32_mask(index, _mm512_set1_epi32(32)), low, high);
    const __mmask16 beyond = _mm512_cmpgt_epu32_mask(index, _mm512_set1_epi32(63));
    if (beyond != 0)
        pixel = _mm512_mask_i32gather_epi32(pixel, beyond, index, t.table, 4);
    return pixel;
}

// Long spans are streamed as in the portable loop: a masked lead-in up to a
// 64-byte boundary, then whole lines. (Streaming short spans as well made no
// difference to the running program.) Span ends are masked stores.
DIGITLOOM_WIDE void convertSpanAvx512(const std::uint8_t* src, std::uint32_t* dst, int n,
                                      const std::array<std::uint32_t, 256>& lut) {
    const std::uint32_t* table = lut.data();
    const WideTable t{_mm512_loadu_si512(table), _mm512_loadu_si512(table + 16),
                      _mm512_loadu_si512(table + 32), _mm512_loadu_si512(table + 48), table};
    auto lanesFor = [](int count) {
        return count >= 16 ? __mmask16(0xFFFF) : __mmask16((1u << count) - 1);
    };
    if (n >= 256) {
        const int lead = int((64 - (reinterpret_cast<std::uintptr_t>(dst) & 63)) & 63) / 4;
        if (lead != 0) {
            _mm512_mask_storeu_epi32(dst, lanesFor(lead), lookUpSixteen(t, src, lanesFor(lead)));
            src += lead, dst += lead, n -= lead;
        }
        for (; n >= 16; n -= 16, src += 16, dst += 16)
            _mm512_stream_si512(reinterpret_cast<__m512i*>(dst), lookUpSixteen(t, src, 0xFFFF));
    }
    for (; n > 0; n -= 16, src += 16, dst += 16)
        _mm512_mask_storeu_epi32(dst, lanesFor(n), lookUpSixteen(t, src, lanesFor(n)));
}
#endif

void convertSpan(const std::uint8_t* src, std::uint32_t* dst, int n,
                 const std::array<std::uint32_t, 256>& lut, ConversionKernel kernel) {
#if defined(DIGITLOOM_AVX512_KERNEL)
    if (kernel == ConversionKernel::avx512) {
        convertSpanAvx512(src, dst, n, lut);
        return;
    }
#endif
    (void)kernel;
    convertSpanPortable(src, dst, n, lut);
}

} // namespace

bool kernelAvailable(ConversionKernel kernel) {
    if (kernel == ConversionKernel::portable)
        return true;
#if defined(DIGITLOOM_AVX512_KERNEL)
    // Also false where the system does not save the wide registers.
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
           __builtin_cpu_supports("avx512vl");
#else
    return false;
#endif
}

void finishConversion() {
#if defined(__SSE2__)
    _mm_sfence();
#endif
}

ConversionKernel fastestKernel() {
    static const ConversionKernel fastest = kernelAvailable(ConversionKernel::avx512)
                                                ? ConversionKernel::avx512
                                                : ConversionKernel::portable;
    return fastest;
}

void convertBlocks(const Framebuffer& fb, const std::array<std::uint32_t, 256>& lut,
                   const PageView& view, int y, std::uint64_t blocks, ConversionKernel kernel) {
    const int k = view.scale;
    const int top = view.offsetY + y * k;
    if (top < 0 || top + k > view.height)
        return;
    // Page columns whose whole block of destination pixels is visible.
    const int colBegin = std::max(0, (-view.offsetX + k - 1) / k);
    const int colEnd = std::min(kPageWidth, (view.width - view.offsetX) / k);
    const std::uint8_t* src = &fb.pixels[static_cast<std::size_t>(y * kPageWidth)];
    std::uint32_t* line = view.pixels + std::ptrdiff_t(top) * view.pitchPixels + view.offsetX;
    // Runs of consecutive changed blocks are converted as one span.
    while (blocks != 0) {
        const int first = std::countr_zero(blocks);
        const int count = std::countr_one(blocks >> first);
        blocks &= ~(((std::uint64_t{1} << count) - 1) << first);
        const int x0 = std::max(first << kBlockShift, colBegin);
        const int x1 = std::min((first + count) << kBlockShift, colEnd);
        if (x0 >= x1)
            continue;
        if (k == 1) {
            convertSpan(src + x0, line + x0, x1 - x0, lut, kernel);
            continue;
        }
        std::uint32_t* out = line + x0 * k;
        for (int x = x0; x < x1; ++x)
            out = std::fill_n(out, k, lut[src[x]]);
        for (int d = 1; d < k; ++d)
            std::copy(line + x0 * k, out, line + std::ptrdiff_t(d) * view.pitchPixels + x0 * k);
    }
}

} // namespace digitloom
