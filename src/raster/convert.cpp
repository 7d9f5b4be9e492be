#include "raster/convert.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define DIGITLOOM_AVX512_KERNEL 1
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace digitloom {

std::uint32_t mapColour(const PixelFormat& f, Rgb c) {
    const std::uint32_t parts[3] = {c.r, c.g, c.b};
    std::uint32_t pixel = f.opaque;
    for (std::size_t i = 0; i < 3; ++i)
        pixel |= (parts[i] >> f.loss[i]) << f.shift[i];
    return pixel;
}

void lookUpPalette(const std::array<ColourWord, 256>& palette, const PixelFormat& format,
                   std::array<std::uint32_t, 256>& lut) {
    for (std::size_t i = 0; i < lut.size(); ++i)
        lut[i] = mapColour(format, colourWordToRgb(palette[i]));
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

void convertBlocks(const Page& page, const std::array<std::uint32_t, 256>& lut,
                   const PageView& view, int y, std::uint64_t blocks, ConversionKernel kernel) {
    const int k = view.scale;
    const int top = view.offsetY + y * k;
    if (top < 0 || top + k > view.height)
        return;
    // Page columns whose whole block of destination pixels is visible.
    const int colBegin = std::max(0, (-view.offsetX + k - 1) / k);
    const int colEnd = std::min(kPageWidth, (view.width - view.offsetX) / k);
    const std::uint8_t* src = &page.pixels[static_cast<std::size_t>(y * kPageWidth)];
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
