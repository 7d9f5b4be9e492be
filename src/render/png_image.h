// The page as an indexed PNG (colour type 3, 8 bits a pixel): the pixels are
// the page's palette indices and the PLTE holds all 256 palette entries as the
// window shows them (colourWordToRgb).
#pragma once

#include "page/page.h"
#include "render/fault.h"
#include "render/scaled_rows.h"

#include <cstdint>
#include <vector>

namespace digitloom {

// The whole PNG file, encoded in memory into png, each page pixel a
// scale x scale block. Running out of memory is the one fault possible.
Fault encodePng(const Page& page, int scale, std::vector<std::uint8_t>& png);

} // namespace digitloom
