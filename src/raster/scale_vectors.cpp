// The vector forms of the scaling's inner loops (raster/scale_vectors.h):
// SSE2, SSSE3 and AVX2, each function built for its own set, and
// WebAssembly's 128-bit vectors.
#include "raster/scale_vectors.h"

#if defined(__SSE2__)

#include <algorithm>
#include <array>
#include <cstring>

namespace digitloom {

namespace {

// Per component, (a (128 - w) + b w) >> 7 is a + ((b - a) w >> 7) with the
// shift rounding down, as an arithmetic shift does; (b - a) w stays within
// 16 bits signed.
__m128i blendHalf(__m128i a, __m128i b, __m128i weight) {
    return _mm_add_epi16(a, _mm_srai_epi16(_mm_mullo_epi16(_mm_sub_epi16(b, a), weight), 7));
}

// Four pixel pairs blended, each at its own weight (the four weights in the
// low 32 bits of weights, a byte each).
__m128i blendFour(__m128i a, __m128i b, __m128i weights) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i w16 = _mm_unpacklo_epi8(weights, zero);
    const __m128i pairs = _mm_unpacklo_epi16(w16, w16);
    const __m128i low = blendHalf(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero),
                                  _mm_unpacklo_epi32(pairs, pairs)); // pixels 0 and 1
    const __m128i high = blendHalf(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero),
                                   _mm_unpackhi_epi32(pairs, pairs));
    return _mm_packus_epi16(low, high);
}

__m128i load(const std::uint32_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

__m128i load(const std::uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

__m128i fourWeights(const std::uint8_t* weight) {
    std::int32_t w;
    std::memcpy(&w, weight, 4);
    return _mm_cvtsi32_si128(w);
}

// The AVX2 forms work on two 128-bit lanes, each as blendFour does.
__attribute__((target("avx2"))) __m256i blendEightHalf(__m256i a, __m256i b, __m256i weight) {
    return _mm256_add_epi16(
        a, _mm256_srai_epi16(_mm256_mullo_epi16(_mm256_sub_epi16(b, a), weight), 7));
}

__attribute__((target("avx2"))) __m256i blendEight(__m256i a, __m256i b, __m256i weights) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i w16 = _mm256_unpacklo_epi8(weights, zero);
    const __m256i pairs = _mm256_unpacklo_epi16(w16, w16);
    const __m256i low = blendEightHalf(_mm256_unpacklo_epi8(a, zero), _mm256_unpacklo_epi8(b, zero),
                                       _mm256_unpacklo_epi32(pairs, pairs));
    const __m256i high =
        blendEightHalf(_mm256_unpackhi_epi8(a, zero), _mm256_unpackhi_epi8(b, zero),
                       _mm256_unpackhi_epi32(pairs, pairs));
    return _mm256_packus_epi16(low, high);
}

__attribute__((target("avx2"))) __m256i two(__m128i low, __m128i high) {
    return _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
}

} // namespace

// Where every four shown columns take their pixels from four page pixels in
// a row, both neighbours of all four are one load each, put in place by a
// byte shuffle; eight columns a step, as two such fours.
__attribute__((target("avx2"))) std::size_t
shuffleAcrossEight(const std::uint32_t* p, const std::uint16_t* from, const std::uint8_t* weight,
                   const std::uint8_t* shuffle, std::size_t n, std::uint32_t* out) {
    const std::size_t end = n & ~std::size_t{7};
    for (std::size_t c = 0; c < end; c += 8) {
        const std::uint32_t* low = p + from[c];
        const std::uint32_t* high = p + from[c + 4];
        const __m256i order = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(shuffle + c * 4));
        const __m256i a = _mm256_shuffle_epi8(two(load(low), load(high)), order);
        const __m256i b = _mm256_shuffle_epi8(two(load(low + 1), load(high + 1)), order);
        const __m256i w = two(fourWeights(weight + c), fourWeights(weight + c + 4));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + c), blendEight(a, b, w));
    }
    return end;
}

__attribute__((target("ssse3"))) std::size_t
shuffleAcrossFour(const std::uint32_t* p, const std::uint16_t* from, const std::uint8_t* weight,
                  const std::uint8_t* shuffle, std::size_t n, std::uint32_t* out) {
    const std::size_t end = n & ~std::size_t{3};
    for (std::size_t c = 0; c < end; c += 4) {
        const std::uint32_t* first = p + from[c];
        const __m128i order = _mm_loadu_si128(reinterpret_cast<const __m128i*>(shuffle + c * 4));
        const __m128i a = _mm_shuffle_epi8(load(first), order);
        const __m128i b = _mm_shuffle_epi8(load(first + 1), order);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + c),
                         blendFour(a, b, fourWeights(weight + c)));
    }
    return end;
}

// Any columns: each pixel loaded on its own.
std::size_t gatherAcross(const std::uint32_t* p, const std::uint16_t* from,
                         const std::uint8_t* weight, std::size_t c, std::size_t n,
                         std::uint32_t* out) {
    for (; c + 4 <= n; c += 4) {
        const std::uint16_t* f = from + c;
        const __m128i a = _mm_setr_epi32(int(p[f[0]]), int(p[f[1]]), int(p[f[2]]), int(p[f[3]]));
        const __m128i b =
            _mm_setr_epi32(int(p[f[0] + 1]), int(p[f[1] + 1]), int(p[f[2] + 1]), int(p[f[3] + 1]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + c),
                         blendFour(a, b, fourWeights(weight + c)));
    }
    return c;
}

__attribute__((target("avx2"))) int blendDownEight(std::uint32_t* to, const std::uint32_t* upper,
                                                   const std::uint32_t* lower, int n, unsigned wy) {
    const __m256i weights = _mm256_set1_epi8(char(wy));
    int i = 0;
    for (; i + 8 <= n; i += 8)
        _mm256_stream_si256(
            reinterpret_cast<__m256i*>(to + i),
            blendEight(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(upper + i)),
                       _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lower + i)), weights));
    return i;
}

int blendDownFour(std::uint32_t* to, const std::uint32_t* upper, const std::uint32_t* lower, int n,
                  unsigned wy) {
    const __m128i weights = _mm_set1_epi8(char(wy));
    int i = 0;
    for (; i + 4 <= n; i += 4)
        _mm_stream_si128(reinterpret_cast<__m128i*>(to + i),
                         blendFour(load(upper + i), load(lower + i), weights));
    return i;
}

namespace {

// 32 pairs of levels blended, each at its own weight (a byte each), as
// blendEight does its pixels' components.
__attribute__((target("avx2"))) __m256i blendLevelsThirtyTwo(__m256i a, __m256i b,
                                                             __m256i weights) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i low = blendEightHalf(_mm256_unpacklo_epi8(a, zero), _mm256_unpacklo_epi8(b, zero),
                                       _mm256_unpacklo_epi8(weights, zero));
    const __m256i high =
        blendEightHalf(_mm256_unpackhi_epi8(a, zero), _mm256_unpackhi_epi8(b, zero),
                       _mm256_unpackhi_epi8(weights, zero));
    return _mm256_packus_epi16(low, high);
}

} // namespace

// As shuffleAcrossEight, sixteen levels to a lane: every sixteen shown
// columns take their levels from sixteen page columns in a row.
__attribute__((target("avx2"))) std::size_t
shuffleLevels(const std::uint8_t* p, const std::uint16_t* from, const std::uint8_t* weight,
              const std::uint8_t* shuffle, std::size_t n, std::uint8_t* out) {
    const std::size_t end = n & ~std::size_t{31};
    for (std::size_t c = 0; c < end; c += 32) {
        const std::uint8_t* low = p + from[c];
        const std::uint8_t* high = p + from[c + 16];
        const __m256i order = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(shuffle + c));
        const __m256i a = _mm256_shuffle_epi8(two(load(low), load(high)), order);
        const __m256i b = _mm256_shuffle_epi8(two(load(low + 1), load(high + 1)), order);
        const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(weight + c));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + c), blendLevelsThirtyTwo(a, b, w));
    }
    // Sixteen more in one lane: a pass draws whole lines of sixteen pixels.
    if (n - end >= 16) {
        const std::uint8_t* low = p + from[end];
        const __m128i order = load(shuffle + end);
        const __m256i a = _mm256_castsi128_si256(_mm_shuffle_epi8(load(low), order));
        const __m256i b = _mm256_castsi128_si256(_mm_shuffle_epi8(load(low + 1), order));
        const __m256i w = _mm256_castsi128_si256(load(weight + end));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + end),
                         _mm256_castsi256_si128(blendLevelsThirtyTwo(a, b, w)));
        return end + 16;
    }
    return end;
}

// 32 indices below 64 a step: each looked up in all four sixteen-entry
// quarters of the table by a byte shuffle, which reads an index's low four
// bits, and the quarter chosen by its bits 4 and 5, moved to the top bit of
// their byte that the byte blend reads. (A 16-bit shift carries bits from the
// byte below only into the bottom of the byte above.)
__attribute__((target("avx2"))) std::size_t lookUpSixtyFour(const std::uint8_t* table,
                                                            const std::uint8_t* indices,
                                                            std::size_t n, std::uint8_t* out,
                                                            bool* allBelow) {
    __m256i quarter[4];
    for (int q = 0; q < 4; ++q)
        quarter[q] = _mm256_broadcastsi128_si256(load(table + 16 * q));
    const std::size_t end = n & ~std::size_t{31};
    __m256i seen = _mm256_setzero_si256(); // every index's bits, or-ed
    for (std::size_t i = 0; i < end; i += 32) {
        const __m256i index = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(indices + i));
        seen = _mm256_or_si256(seen, index);
        const __m256i bit4 = _mm256_slli_epi16(index, 3), bit5 = _mm256_slli_epi16(index, 2);
        const __m256i low = _mm256_blendv_epi8(_mm256_shuffle_epi8(quarter[0], index),
                                               _mm256_shuffle_epi8(quarter[1], index), bit4);
        const __m256i high = _mm256_blendv_epi8(_mm256_shuffle_epi8(quarter[2], index),
                                                _mm256_shuffle_epi8(quarter[3], index), bit4);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i),
                            _mm256_blendv_epi8(low, high, bit5));
    }
    if (allBelow != nullptr)
        *allBelow = _mm256_testz_si256(seen, _mm256_set1_epi8(char(0xC0))) != 0;
    return end;
}

namespace {

// Levels widened to pixels in a colour form, eight to an instruction.
struct Widening {
    __m256i spread, constant;
};

__attribute__((target("avx2"))) Widening widening(LevelColours form) {
    // The byte order that fills each widened pixel's level components from
    // its lowest byte and zeroes the rest (an index with its top bit set).
    const __m256i lowest = _mm256_setr_epi8(0, 0, 0, 0, 4, 4, 4, 4, 8, 8, 8, 8, 12, 12, 12, 12, //
                                            0, 0, 0, 0, 4, 4, 4, 4, 8, 8, 8, 8, 12, 12, 12, 12);
    const __m256i levelBytes =
        _mm256_cmpeq_epi8(_mm256_set1_epi32(int(form.spread)), _mm256_set1_epi8(1));
    return Widening{_mm256_blendv_epi8(_mm256_set1_epi8(char(0x80)), lowest, levelBytes),
                    _mm256_set1_epi32(int(form.constant))};
}

// Eight levels (the low half of `eight`) streamed out as pixels.
__attribute__((target("avx2"))) void streamEight(std::uint32_t* to, __m128i eight,
                                                 const Widening& w) {
    _mm256_stream_si256(
        reinterpret_cast<__m256i*>(to),
        _mm256_or_si256(_mm256_shuffle_epi8(_mm256_cvtepu8_epi32(eight), w.spread), w.constant));
}

} // namespace

// 32 levels a step, each widened to 32 bits and its byte shuffled into the
// level's components; then sixteen more where `lines` asks for them.
__attribute__((target("avx2"))) int
levelsDownThirtyTwo(std::uint32_t* to, const std::uint8_t* upper, const std::uint8_t* lower, int n,
                    unsigned wy, LevelColours form, bool lines) {
    const Widening widen = widening(form);
    const __m256i weights = _mm256_set1_epi8(char(wy));
    int i = 0;
    for (; i + 32 <= n; i += 32) {
        __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(upper + i));
        if (wy != 0)
            v = blendLevelsThirtyTwo(
                v, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lower + i)), weights);
        const __m128i low = _mm256_castsi256_si128(v), high = _mm256_extracti128_si256(v, 1);
        streamEight(to + i, low, widen);
        streamEight(to + i + 8, _mm_srli_si128(low, 8), widen);
        streamEight(to + i + 16, high, widen);
        streamEight(to + i + 24, _mm_srli_si128(high, 8), widen);
    }
    if (lines && i + 16 <= n) {
        __m256i v = _mm256_castsi128_si256(load(upper + i));
        if (wy != 0)
            v = blendLevelsThirtyTwo(v, _mm256_castsi128_si256(load(lower + i)), weights);
        const __m128i low = _mm256_castsi256_si128(v);
        streamEight(to + i, low, widen);
        streamEight(to + i + 8, _mm_srli_si128(low, 8), widen);
        i += 16;
    }
    return i;
}

std::uint8_t largestBySixteen(const std::uint8_t* indices, std::size_t n, std::size_t& done) {
    __m128i most = _mm_setzero_si128();
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16)
        most = _mm_max_epu8(most, load(indices + i));
    std::array<std::uint8_t, 16> bytes;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes.data()), most);
    done = i;
    return *std::max_element(bytes.begin(), bytes.end());
}

int streamRow(std::uint32_t* to, const std::uint32_t* from, int n) {
    int done = 0;
    for (; n - done >= 4; done += 4)
        _mm_stream_si128(reinterpret_cast<__m128i*>(to + done), load(from + done));
    return done;
}

} // namespace digitloom

#endif

#if defined(__wasm_simd128__)

#include <wasm_simd128.h>

#include <algorithm>
#include <array>

namespace digitloom {

namespace {

v128_t load(const void* p) {
    return wasm_v128_load(p);
}

// Per level, (a (128 - w) + b w) >> 7 is a + ((b - a) w >> 7) with the
// shift rounding down, as an arithmetic shift does; (b - a) w stays within
// 16 bits signed. Eight levels widened to 16 bits.
v128_t blendHalf(v128_t a, v128_t b, v128_t weight) {
    return wasm_i16x8_add(a, wasm_i16x8_shr(wasm_i16x8_mul(wasm_i16x8_sub(b, a), weight), 7));
}

// Sixteen level pairs blended, each at its own weight (a byte each).
v128_t blendSixteen(v128_t a, v128_t b, v128_t weights) {
    const v128_t low = blendHalf(wasm_u16x8_extend_low_u8x16(a), wasm_u16x8_extend_low_u8x16(b),
                                 wasm_u16x8_extend_low_u8x16(weights));
    const v128_t high = blendHalf(wasm_u16x8_extend_high_u8x16(a), wasm_u16x8_extend_high_u8x16(b),
                                  wasm_u16x8_extend_high_u8x16(weights));
    return wasm_u8x16_narrow_i16x8(low, high);
}

} // namespace

// Every sixteen shown columns take their levels from sixteen page columns
// in a row: both neighbours of all sixteen are one load each, put in place
// by a byte swizzle.
std::size_t shuffleLevelsBySixteen(const std::uint8_t* p, const std::uint16_t* from,
                                   const std::uint8_t* weight, const std::uint8_t* shuffle,
                                   std::size_t n, std::uint8_t* out) {
    const std::size_t end = n & ~std::size_t{15};
    for (std::size_t c = 0; c < end; c += 16) {
        const std::uint8_t* first = p + from[c];
        const v128_t order = load(shuffle + c);
        const v128_t a = wasm_i8x16_swizzle(load(first), order);
        const v128_t b = wasm_i8x16_swizzle(load(first + 1), order);
        wasm_v128_store(out + c, blendSixteen(a, b, load(weight + c)));
    }
    return end;
}

// Each index looked up in all four sixteen-entry quarters of the table: a
// swizzle gives 0 for a lane index of 16 or more, which the index less the
// quarter's first entry is, wrapped to a byte, in every quarter but its own.
std::size_t lookUpSixtyFourBySixteen(const std::uint8_t* table, const std::uint8_t* indices,
                                     std::size_t n, std::uint8_t* out, bool* allBelow) {
    std::array<v128_t, 4> quarter;
    for (std::size_t q = 0; q < 4; ++q)
        quarter[q] = load(table + 16 * q);
    const v128_t sixteen = wasm_u8x16_splat(16);
    const std::size_t end = n & ~std::size_t{15};
    v128_t seen = wasm_u8x16_splat(0); // every index's bits, or-ed
    for (std::size_t i = 0; i < end; i += 16) {
        v128_t index = load(indices + i);
        seen = wasm_v128_or(seen, index);
        v128_t level = wasm_i8x16_swizzle(quarter[0], index);
        for (std::size_t q = 1; q < 4; ++q) {
            index = wasm_i8x16_sub(index, sixteen);
            level = wasm_v128_or(level, wasm_i8x16_swizzle(quarter[q], index));
        }
        wasm_v128_store(out + i, level);
    }
    if (allBelow != nullptr)
        *allBelow = !wasm_v128_any_true(wasm_v128_and(seen, wasm_u8x16_splat(0xC0)));
    return end;
}

int levelsDownBySixteen(std::uint32_t* to, const std::uint8_t* upper, const std::uint8_t* lower,
                        int n, unsigned wy, LevelColours form) {
    // Per four pixels, the swizzle that fills each one's level components
    // from its level's byte and zeroes the rest (lane index 255): pixel j of
    // the four takes byte 4 q + j for the q-th four of sixteen.
    std::array<std::uint8_t, 16> widen{};
    for (int byte = 0; byte < 16; ++byte)
        widen[std::size_t(byte)] =
            (form.spread >> (8 * (byte & 3)) & 1) != 0 ? std::uint8_t(byte >> 2) : 255;
    const v128_t first = load(widen.data()), four = wasm_u8x16_splat(4);
    const v128_t constant = wasm_u32x4_splat(form.constant);
    const v128_t weights = wasm_u8x16_splat(std::uint8_t(wy));
    int i = 0;
    for (; i + 16 <= n; i += 16) {
        v128_t levels = load(upper + i);
        if (wy != 0)
            levels = blendSixteen(levels, load(lower + i), weights);
        v128_t order = first; // then 4 more a four, the zeroing lanes held at 255
        for (int q = 0; q < 4; ++q) {
            wasm_v128_store(to + i + 4 * q,
                            wasm_v128_or(wasm_i8x16_swizzle(levels, order), constant));
            order = wasm_u8x16_add_sat(order, four);
        }
    }
    return i;
}

std::uint8_t largestBySixteen(const std::uint8_t* indices, std::size_t n, std::size_t& done) {
    v128_t most = wasm_u8x16_splat(0);
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16)
        most = wasm_u8x16_max(most, load(indices + i));
    std::array<std::uint8_t, 16> bytes;
    wasm_v128_store(bytes.data(), most);
    done = i;
    return *std::max_element(bytes.begin(), bytes.end());
}

} // namespace digitloom

#endif
