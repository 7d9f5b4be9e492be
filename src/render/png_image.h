// The page as an indexed PNG (colour type 3, 8 bits a pixel): the pixels are
// the page's palette indices and the PLTE holds all 256 palette entries as the
// window shows them (colourWordToRgb).
#pragma once

#include "page/page.h"

#include <cstdint>
#include <vector>

namespace digitloom {

// The whole PNG file, encoded in memory; empty if libpng ran out of memory.
std::vector<std::uint8_t> encodePng(const Page& page);

} // namespace digitloom
