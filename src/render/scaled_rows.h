// Page rows scaled up by a whole factor, for the encoders: each index repeated
// `scale` times across, and the row written `scale` times down.
#pragma once

#include "page/page.h"

#include <cstdint>
#include <vector>

namespace digitloom {

// Row y of the page with each index repeated `scale` times, into `row`
// (800 x scale indices).
void scaleRow(const Page& page, int y, int scale, std::vector<std::uint8_t>& row);

} // namespace digitloom
