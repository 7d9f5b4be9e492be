// The vector forms of the scaling's inner loops, for raster/scale_kernels.cpp
// alone, which chooses among them by the set a processor has and finishes
// what they leave with its forms one pixel at a time. Each does what the
// kernel of the same purpose in raster/scale_kernels.h says, for as many
// pixels (or levels, or indices) from the start as its step divides, and
// returns how many it did. On x86-64, where SSE2 is always there, the AVX2
// and SSSE3 forms are built for their set alone and are called only where
// the processor has it; in WebAssembly built with its 128-bit vectors (the
// web page's digitloom-simd.wasm), the level forms in those.
#pragma once

#include "raster/scale_kernels.h"

#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <immintrin.h>

namespace digitloom {

// blendAcross, eight shown columns a step from eight page pixels in a row
// (through ScaleAxis::shuffle).
__attribute__((target("avx2"))) std::size_t
shuffleAcrossEight(const std::uint32_t* p, const std::uint16_t* from, const std::uint8_t* weight,
                   const std::uint8_t* shuffle, std::size_t n, std::uint32_t* out);

// The same, four shown columns a step.
__attribute__((target("ssse3"))) std::size_t
shuffleAcrossFour(const std::uint32_t* p, const std::uint16_t* from, const std::uint8_t* weight,
                  const std::uint8_t* shuffle, std::size_t n, std::uint32_t* out);

// blendAcross for any columns, from column c on, each pixel loaded on its own;
// returns the column it reached.
std::size_t gatherAcross(const std::uint32_t* p, const std::uint16_t* from,
                         const std::uint8_t* weight, std::size_t c, std::size_t n,
                         std::uint32_t* out);

// blendDown, streamed: `to` aligned to 32 bytes (eight) or 16 (four).
__attribute__((target("avx2"))) int blendDownEight(std::uint32_t* to, const std::uint32_t* upper,
                                                   const std::uint32_t* lower, int n, unsigned wy);
int blendDownFour(std::uint32_t* to, const std::uint32_t* upper, const std::uint32_t* lower, int n,
                  unsigned wy);

// levelsAcross, sixteen levels to a lane (through ScaleAxis::levelShuffle).
__attribute__((target("avx2"))) std::size_t
shuffleLevels(const std::uint8_t* p, const std::uint16_t* from, const std::uint8_t* weight,
              const std::uint8_t* shuffle, std::size_t n, std::uint8_t* out);

// lookUpLevels of indices below 64 from a 64-entry table, 32 a step; where
// allBelow is given, it is cleared if an index is not below 64.
__attribute__((target("avx2"))) std::size_t lookUpSixtyFour(const std::uint8_t* table,
                                                            const std::uint8_t* indices,
                                                            std::size_t n, std::uint8_t* out,
                                                            bool* allBelow = nullptr);

// levelsDown, 32 levels a step into `to` aligned to 32 bytes, streamed; with
// `lines`, sixteen more where they are left (levelsDownLines).
__attribute__((target("avx2"))) int
levelsDownThirtyTwo(std::uint32_t* to, const std::uint8_t* upper, const std::uint8_t* lower, int n,
                    unsigned wy, LevelColours form, bool lines = false);

// The largest of the indices, sixteen a step; `done` says how many it read.
std::uint8_t largestBySixteen(const std::uint8_t* indices, std::size_t n, std::size_t& done);

// copyRow, streamed, four pixels a step into `to` aligned to 16 bytes.
int streamRow(std::uint32_t* to, const std::uint32_t* from, int n);

} // namespace digitloom

#endif

#if defined(__wasm_simd128__)

namespace digitloom {

// levelsAcross, sixteen levels a step (through ScaleAxis::levelShuffle).
std::size_t shuffleLevelsBySixteen(const std::uint8_t* p, const std::uint16_t* from,
                                   const std::uint8_t* weight, const std::uint8_t* shuffle,
                                   std::size_t n, std::uint8_t* out);

// lookUpLevels of indices below 64 from a 64-entry table, sixteen a step;
// where allBelow is given, it is cleared if an index is not below 64.
std::size_t lookUpSixtyFourBySixteen(const std::uint8_t* table, const std::uint8_t* indices,
                                     std::size_t n, std::uint8_t* out, bool* allBelow = nullptr);

// levelsDown, sixteen levels a step.
int levelsDownBySixteen(std::uint32_t* to, const std::uint8_t* upper, const std::uint8_t* lower,
                        int n, unsigned wy, LevelColours form);

// The largest of the indices, sixteen a step; `done` says how many it read.
std::uint8_t largestBySixteen(const std::uint8_t* indices, std::size_t n, std::size_t& done);

} // namespace digitloom

#endif
