// The digit painter: turns the stream of decimal digits into drawing.
//
// Digits go to five slots in turn. Slots 0-3 move the anchors and the extents
// of a pair of tiny segments; slot 4 moves the ink and stamps the pair into a
// 3 x 3 lattice of 320 x 200 tiles. A drift that changes once a frame shifts
// the whole lattice. Nothing is ever erased.
#pragma once

#include "page/page.h"

#include <cstdint>

namespace digitloom {

// Every field starts at 0 and lives for the whole run.
struct PainterState {
    std::int32_t slot = 0;     // 0-4: the slot that takes the next digit
    std::int32_t anchorAX = 0; // 0-319: segment A's first end within a tile
    std::int32_t anchorAY = 0; // 0-199
    std::int32_t anchorBX = 0; // 0-319: segment B's first end
    std::int32_t anchorBY = 0; // 0-199
    std::int32_t spanX = 0;    // 0-2: extent of both segments
    std::int32_t spanY = 0;    // 0-2
    std::int32_t ink = 0;      // 0-63: palette index of both segments
    std::int32_t driftX = 0;   // 0, 2, 4, 6, 8: horizontal shift of this frame
    std::int32_t driftY = 0;   // 0, -1, ..., -19: vertical shift of this frame
};

// Moves the drift; called once before each frame's first digit.
void beginFrame(PainterState& painter);

// Feeds one digit 0-9. Every fifth digit (the one that reaches slot 4) stamps
// the pair into all nine tiles, 18 segments; returns whether this one did.
bool paintDigit(PainterState& painter, Page& page, int digit);

} // namespace digitloom
