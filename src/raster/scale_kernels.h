// The inner loops of smooth scaling (raster/scaled.h), once for each set of
// vector instructions a processor may have, each with blendPixels' results
// pixel for pixel: a page row blended across to the shown width, and two such
// rows blended down into a destination row. The set is a parameter, so that
// the tests run every set the processor has against the others.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace digitloom {

// Per channel, a weighted (in 128ths of b) mean of two pixels whose
// components are 8 bits at byte boundaries, rounded down. Where a sample
// lies between four page pixels, the two above and the two below are blended
// across and those two results down; the server rounds down only once, so
// such pixels can be one step of 255 below its.
inline std::uint32_t blendPixels(std::uint32_t a, std::uint32_t b, unsigned weight) {
    const unsigned keep = 128 - weight;
    const std::uint32_t evens = ((a & 0xFF00FF) * keep + (b & 0xFF00FF) * weight) >> 7;
    const std::uint32_t odds = ((a >> 8 & 0xFF00FF) * keep + (b >> 8 & 0xFF00FF) * weight) >> 7;
    return (evens & 0xFF00FF) | (odds & 0xFF00FF) << 8;
}

// Sse2 ... Avx2 on x86-64; Simd128 in WebAssembly built with its 128-bit
// vectors, which has the level forms alone.
enum class VectorSet : std::uint8_t { None, Sse2, Ssse3, Avx2, Simd128 };

// The widest set this processor runs (on x86-64), or the build's
// (WebAssembly); None where neither has vectors.
VectorSet widestVectorSet();

// How many pixels past the last one it uses blendAcross may read: four
// shown columns' next neighbours are loaded four at a time.
inline constexpr int kAcrossSlack = 4;

// out[c] for c < n: pagePixels[from[c]] blended with the pixel after it at
// weight[c] (in 128ths). shuffle is ScaleAxis::shuffle's data, or null where
// it is empty.
void blendAcross(VectorSet set, const std::uint32_t* pagePixels, const std::uint16_t* from,
                 const std::uint8_t* weight, const std::uint8_t* shuffle, std::size_t n,
                 std::uint32_t* out);

// Long rows go out with streaming stores, as in the conversion
// (raster/convert.h): the X server reads them from another core. Call
// finishConversion() before the destination is handed on.

// to[i] for i < n: upper[i] blended with lower[i] at wy (in 128ths).
void blendDown(VectorSet set, std::uint32_t* to, const std::uint32_t* upper,
               const std::uint32_t* lower, int n, unsigned wy);

// to[i] = from[i] for i < n.
void copyRow(std::uint32_t* to, const std::uint32_t* from, int n);

// Colours that are all one level in the same components, the others the
// same in every colour (the ramp's teal: no red, blue equal to green). Per
// component, blending two such colours is blending their levels, so they
// can be scaled a byte a pixel, four times as many to an instruction, and
// widened to pixels only as they are stored.
struct LevelColours {
    std::uint32_t spread = 0;   // 1 in the lowest bit of each component the level fills
    std::uint32_t constant = 0; // the other components
};

// Whether entries 0 ... count - 1 of lut are each level * form.spread |
// form.constant, with each one's level in levels. (A page drawn in part of
// the palette shows only those entries: the ramp's are 0-63.)
bool levelColours(const std::array<std::uint32_t, 256>& lut, int count, LevelColours& form,
                  std::array<std::uint8_t, 256>& levels);

// The largest of n indices.
std::uint8_t largestIndex(VectorSet set, const std::uint8_t* indices, std::size_t n);

// out[i] = levels[indices[i]] for i < n, where every index is below count.
void lookUpLevels(VectorSet set, const std::array<std::uint8_t, 256>& levels, int count,
                  const std::uint8_t* indices, std::size_t n, std::uint8_t* out);

// lookUpLevels with a count of 64, for indices not known to be below it:
// whether they all are (where one is not, out is not to be used).
bool lookUpSixtyFourLevels(VectorSet set, const std::array<std::uint8_t, 256>& levels,
                           const std::uint8_t* indices, std::size_t n, std::uint8_t* out);

// The same per component mean as blendPixels, of two levels.
inline std::uint8_t blendLevels(unsigned a, unsigned b, unsigned weight) {
    return std::uint8_t((a * (128 - weight) + b * weight) >> 7);
}

// How many levels past the last one it uses levelsAcross may read: sixteen
// shown columns' next neighbours are loaded sixteen at a time.
inline constexpr int kLevelSlack = 16;

// blendAcross for levels: out[c] for c < n. shuffle is
// ScaleAxis::levelShuffle's data, or null where it is empty.
void levelsAcross(VectorSet set, const std::uint8_t* levels, const std::uint16_t* from,
                  const std::uint8_t* weight, const std::uint8_t* shuffle, std::size_t n,
                  std::uint8_t* out);

// to[i] for i < n: the pixel of upper[i] blended with lower[i] at wy (in
// 128ths; lower is not read at 0), streamed.
void levelsDown(VectorSet set, std::uint32_t* to, const std::uint8_t* upper,
                const std::uint8_t* lower, int n, unsigned wy, LevelColours form);

// levelsDown for whole lines of a pass: with AVX2, every pixel of `to`
// streamed where n is a multiple of 16 and `to` starts a 64-byte line, so
// that no line is read before it is written.
void levelsDownLines(VectorSet set, std::uint32_t* to, const std::uint8_t* upper,
                     const std::uint8_t* lower, int n, unsigned wy, LevelColours form);

} // namespace digitloom
