// The scaling's inner loops: the level colours, the forms one pixel at a
// time, and the choice among the vector forms (raster/scale_vectors.h) by
// the set a processor has.
#include "raster/scale_kernels.h"

#include "raster/scale_vectors.h"

#include <algorithm>

namespace digitloom {

// Tests whether the first count colours can all be written as level * spread | constant, so that
// blending can work on one byte per pixel. It returns false at the first colour that doesn't fit,
// with form set and levels filled only up to there. Entries of levels from count on are left as
// they were.
bool levelColours(const std::array<std::uint32_t, 256>& lut, int count, LevelColours& form,
                  std::array<std::uint8_t, 256>& levels) {
    const std::size_t n = std::size_t(std::clamp(count, 0, 256));
    std::uint32_t differ = 0;
    for (std::size_t i = 0; i < n; ++i)
        differ |= lut[i] ^ lut[0];
    // The components that differ anywhere are the level's; its value is read
    // from the lowest of them.
    form.spread = 0;
    int shift = 0;
    // Going from the top byte down leaves shift at the lowest differing byte. Colours 0x000000 and
    // 0x001010 differ in bytes 0 and 1, which gives spread 0x0101 and shift 0. If no colour
    // differs, spread stays 0 and constant carries the whole colour.
    for (int byte = 3; byte >= 0; --byte)
        if ((differ >> (8 * byte) & 255) != 0) {
            form.spread |= std::uint32_t{1} << (8 * byte);
            shift = 8 * byte;
        }
    // spread * 255 masks the varying bytes in full, so constant keeps just the bytes that all
    // these colours share.
    form.constant = lut[0] & ~(form.spread * 255);
    for (std::size_t i = 0; i < n; ++i) {
        const auto level = std::uint8_t(lut[i] >> shift);
        // Bytes that vary but not together fail here: 0x000405 beside 0x000000 reads level 5 and
        // would be rebuilt as 0x000505. A level is at most 255, so the product never carries from
        // one byte into the next.
        if (lut[i] != (level * form.spread | form.constant))
            return false;
        levels[i] = level;
    }
    return true;
}

namespace {

// Like the other one-by-one forms that take a start index, this finishes what a vector loop left
// over. The maximum found so far is passed in, so the result covers the whole row.
std::uint8_t largestOneByOne(const std::uint8_t* indices, std::size_t i, std::size_t n,
                             std::uint8_t largest) {
    for (; i < n; ++i)
        largest = std::max(largest, indices[i]);
    return largest;
}

void lookUpOneByOne(const std::array<std::uint8_t, 256>& levels, const std::uint8_t* indices,
                    std::size_t i, std::size_t n, std::uint8_t* out) {
    for (; i < n; ++i)
        out[i] = levels[indices[i]];
}

// Each output blends two neighbouring levels, so p must be readable one element past the largest
// value in from.
void levelsAcrossOneByOne(const std::uint8_t* p, const std::uint16_t* from,
                          const std::uint8_t* weight, std::size_t c, std::size_t n,
                          std::uint8_t* out) {
    for (; c < n; ++c)
        out[c] = blendLevels(p[from[c]], p[from[c] + 1], weight[c]);
}

void levelsDownOneByOne(std::uint32_t* to, const std::uint8_t* upper, const std::uint8_t* lower,
                        int n, unsigned wy, LevelColours form) {
    for (int i = 0; i < n; ++i) {
        // At weight 0 the upper level is taken as it is and lower isn't read.
        const unsigned level = wy == 0 ? upper[i] : blendLevels(upper[i], lower[i], wy);
        to[i] = level * form.spread | form.constant;
    }
}

} // namespace

#if defined(__SSE2__)

// The widest set is asked for first. Sse2 needs no test, since this branch is compiled only where
// the compiler may already use it. The functions below compare sets with >=, so the enumerators
// must stay ordered from narrow to wide.
VectorSet widestVectorSet() {
    __builtin_cpu_init(); // when asked before the program's own start-up has run it
    if (__builtin_cpu_supports("avx2"))
        return VectorSet::Avx2;
    if (__builtin_cpu_supports("ssse3"))
        return VectorSet::Ssse3;
    return VectorSet::Sse2;
}

std::uint8_t largestIndex(VectorSet set, const std::uint8_t* indices, std::size_t n) {
    std::size_t i = 0;
    std::uint8_t largest = 0;
    if (set >= VectorSet::Sse2)
        largest = largestBySixteen(indices, n, i);
    return largestOneByOne(indices, i, n, largest);
}

// Looks up the whole row and also reports whether every index was below 64. The answer comes after
// out has been written, so a caller must check it before relying on the 64-entry lookup.
bool lookUpSixtyFourLevels(VectorSet set, const std::array<std::uint8_t, 256>& levels,
                           const std::uint8_t* indices, std::size_t n, std::uint8_t* out) {
    std::size_t i = 0;
    bool below = true;
    if (set >= VectorSet::Avx2)
        i = lookUpSixtyFour(levels.data(), indices, n, out, &below);
    // Checks the indices that the vector loop didn't reach, which is the whole row where that loop
    // didn't run.
    for (std::size_t j = i; j < n; ++j)
        below &= indices[j] < 64;
    lookUpOneByOne(levels, indices, i, n, out);
    return below;
}

void lookUpLevels(VectorSet set, const std::array<std::uint8_t, 256>& levels, int count,
                  const std::uint8_t* indices, std::size_t n, std::uint8_t* out) {
    std::size_t i = 0;
    // The vector lookup covers 64 entries, so a larger palette goes one by one. Indices aren't
    // checked here: the caller must make sure that they stay below count.
    if (set >= VectorSet::Avx2 && count <= 64)
        i = lookUpSixtyFour(levels.data(), indices, n, out);
    lookUpOneByOne(levels, indices, i, n, out);
}

void levelsAcross(VectorSet set, const std::uint8_t* levels, const std::uint16_t* from,
                  const std::uint8_t* weight, const std::uint8_t* shuffle, std::size_t n,
                  std::uint8_t* out) {
    std::size_t c = 0;
    // Without a shuffle table c stays 0 and the whole row is blended one by one.
    if (shuffle != nullptr && set >= VectorSet::Avx2)
        c = shuffleLevels(levels, from, weight, shuffle, n, out);
    levelsAcrossOneByOne(levels, from, weight, c, n, out);
}

void levelsDown(VectorSet set, std::uint32_t* to, const std::uint8_t* upper,
                const std::uint8_t* lower, int n, unsigned wy, LevelColours form) {
    // Long rows are first brought to a 32-byte boundary of the destination. An address 20 bytes
    // past one needs (32 - 20) / 4 = 3 single pixels. The head is at most 7 pixels, so the length
    // test also guarantees that it fits in the row.
    if (set >= VectorSet::Avx2 && n >= 256) {
        const int head = int((32 - (reinterpret_cast<std::uintptr_t>(to) & 31)) & 31) / 4;
        levelsDownOneByOne(to, upper, lower, head, wy, form);
        const int done =
            head + levelsDownThirtyTwo(to + head, upper + head, lower + head, n - head, wy, form);
        to += done, upper += done, lower += done, n -= done;
    }
    levelsDownOneByOne(to, upper, lower, n, wy, form);
}

// Unlike levelsDown, this has no minimum length and no aligning head: the vector loop gets the row
// from its first pixel, and what it doesn't finish is done one by one.
void levelsDownLines(VectorSet set, std::uint32_t* to, const std::uint8_t* upper,
                     const std::uint8_t* lower, int n, unsigned wy, LevelColours form) {
    int done = 0;
    if (set >= VectorSet::Avx2)
        done = levelsDownThirtyTwo(to, upper, lower, n, wy, form, true);
    levelsDownOneByOne(to + done, upper + done, lower + done, n - done, wy, form);
}

void blendAcross(VectorSet set, const std::uint32_t* p, const std::uint16_t* from,
                 const std::uint8_t* weight, const std::uint8_t* shuffle, std::size_t n,
                 std::uint32_t* out) {
    // c is the next column still to do, handed from one loop to the next: the shuffling form if
    // there is a table for it, then gatherAcross from wherever that stopped, then single pixels.
    // Each form must return the column it reached, or columns would be skipped or done twice.
    std::size_t c = 0;
    if (shuffle != nullptr && set >= VectorSet::Avx2)
        c = shuffleAcrossEight(p, from, weight, shuffle, n, out);
    else if (shuffle != nullptr && set >= VectorSet::Ssse3)
        c = shuffleAcrossFour(p, from, weight, shuffle, n, out);
    if (set >= VectorSet::Sse2)
        c = gatherAcross(p, from, weight, c, n, out);
    for (; c < n; ++c)
        out[c] = blendPixels(p[from[c]], p[from[c] + 1], weight[c]);
}

void blendDown(VectorSet set, std::uint32_t* to, const std::uint32_t* upper,
               const std::uint32_t* lower, int n, unsigned wy) {
    if (set >= VectorSet::Sse2 && n >= 256) {
        // The mask matches the register width, 32 bytes for the eight-pixel form and 16 for the
        // four-pixel one. The loop moves a pixel at a time, so it ends only if the destination is
        // aligned to 4 bytes.
        const std::size_t align = set >= VectorSet::Avx2 ? 31 : 15;
        for (; (reinterpret_cast<std::uintptr_t>(to) & align) != 0; --n)
            *to++ = blendPixels(*upper++, *lower++, wy);
        const int done = set >= VectorSet::Avx2 ? blendDownEight(to, upper, lower, n, wy)
                                                : blendDownFour(to, upper, lower, n, wy);
        // All three pointers move on together, so the loop below sees only the remainder, or the
        // whole row where the vector part was passed over.
        to += done, upper += done, lower += done, n -= done;
    }
    for (int i = 0; i < n; ++i)
        to[i] = blendPixels(upper[i], lower[i], wy);
}

void copyRow(std::uint32_t* to, const std::uint32_t* from, int n) {
    if (n >= 256) {
        // Only the destination is aligned, so from may have any offset when streamRow takes over.
        // At most 3 pixels are copied here.
        for (; (reinterpret_cast<std::uintptr_t>(to) & 15) != 0; --n)
            *to++ = *from++;
        const int done = streamRow(to, from, n);
        to += done, from += done, n -= done;
    }
    std::copy_n(from, n, to);
}

#else

VectorSet widestVectorSet() {
#if defined(__wasm_simd128__)
    return VectorSet::Simd128;
#else
    return VectorSet::None;
#endif
}

// The set and the shuffle table are ignored in this branch: whole-pixel blending is done one by
// one even with WebAssembly's vectors, which serve only the level forms.
void blendAcross(VectorSet, const std::uint32_t* p, const std::uint16_t* from,
                 const std::uint8_t* weight, const std::uint8_t*, std::size_t n,
                 std::uint32_t* out) {
    for (std::size_t c = 0; c < n; ++c)
        out[c] = blendPixels(p[from[c]], p[from[c] + 1], weight[c]);
}

void blendDown(VectorSet, std::uint32_t* to, const std::uint32_t* upper, const std::uint32_t* lower,
               int n, unsigned wy) {
    for (int i = 0; i < n; ++i)
        to[i] = blendPixels(upper[i], lower[i], wy);
}

void copyRow(std::uint32_t* to, const std::uint32_t* from, int n) {
    std::copy_n(from, n, to);
}

// Built with WebAssembly's vectors, and asked for them, the level forms take
// as much as their step divides and the forms one by one the rest.

std::uint8_t largestIndex([[maybe_unused]] VectorSet set, const std::uint8_t* indices,
                          std::size_t n) {
    std::size_t i = 0;
    std::uint8_t largest = 0;
#if defined(__wasm_simd128__)
    // The sets are tested for equality here, because Simd128 is the only vector set this branch
    // has loops for.
    if (set == VectorSet::Simd128)
        largest = largestBySixteen(indices, n, i);
#endif
    return largestOneByOne(indices, i, n, largest);
}

bool lookUpSixtyFourLevels([[maybe_unused]] VectorSet set,
                           const std::array<std::uint8_t, 256>& levels, const std::uint8_t* indices,
                           std::size_t n, std::uint8_t* out) {
    std::size_t i = 0;
    bool below = true;
#if defined(__wasm_simd128__)
    if (set == VectorSet::Simd128)
        i = lookUpSixtyFourBySixteen(levels.data(), indices, n, out, &below);
#endif
    lookUpOneByOne(levels, indices, i, n, out);
    // The leftover indices are scanned only if the vector part stayed below 64. An empty remainder
    // gives a maximum of 0, so it passes.
    return below && largestOneByOne(indices, i, n, 0) < 64;
}

void lookUpLevels([[maybe_unused]] VectorSet set, const std::array<std::uint8_t, 256>& levels,
                  [[maybe_unused]] int count, const std::uint8_t* indices, std::size_t n,
                  std::uint8_t* out) {
    std::size_t i = 0;
#if defined(__wasm_simd128__)
    if (set == VectorSet::Simd128 && count <= 64)
        i = lookUpSixtyFourBySixteen(levels.data(), indices, n, out);
#endif
    lookUpOneByOne(levels, indices, i, n, out);
}

void levelsAcross([[maybe_unused]] VectorSet set, const std::uint8_t* levels,
                  const std::uint16_t* from, const std::uint8_t* weight,
                  [[maybe_unused]] const std::uint8_t* shuffle, std::size_t n, std::uint8_t* out) {
    std::size_t c = 0;
#if defined(__wasm_simd128__)
    if (set == VectorSet::Simd128 && shuffle != nullptr)
        c = shuffleLevelsBySixteen(levels, from, weight, shuffle, n, out);
#endif
    levelsAcrossOneByOne(levels, from, weight, c, n, out);
}

void levelsDown([[maybe_unused]] VectorSet set, std::uint32_t* to, const std::uint8_t* upper,
                const std::uint8_t* lower, int n, unsigned wy, LevelColours form) {
    // Stays 0 without the vector loop, so the call below then does the whole row. Neither row
    // length nor alignment is considered here.
    int done = 0;
#if defined(__wasm_simd128__)
    if (set == VectorSet::Simd128)
        done = levelsDownBySixteen(to, upper, lower, n, wy, form);
#endif
    levelsDownOneByOne(to + done, upper + done, lower + done, n - done, wy, form);
}

// There is no separate form for lines in this branch, so both entry points give the same pixels by
// the same route.
void levelsDownLines(VectorSet set, std::uint32_t* to, const std::uint8_t* upper,
                     const std::uint8_t* lower, int n, unsigned wy, LevelColours form) {
    levelsDown(set, to, upper, lower, n, wy, form);
}

#endif

} // namespace digitloom
