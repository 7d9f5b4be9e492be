/*
 * Expands one page row into a buffer the caller can reuse: resize sets its length, and every byte
 * is then overwritten.
 */
#include "render/scaled_rows.h"

#include <algorithm>

namespace digitloom {

void scaleRow(const Page& page, int y, int scale, std::vector<std::uint8_t>& row) {
    row.resize(static_cast<std::size_t>(kPageWidth * scale));
    const std::uint8_t* src = page.pixels.data() + std::ptrdiff_t(y) * kPageWidth;
    auto out = row.begin();
    for (int x = 0; x < kPageWidth; ++x)
        out = std::fill_n(out, scale, src[x]);
}

} // namespace digitloom
