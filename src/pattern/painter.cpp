#include "pattern/painter.h"

namespace digitloom {
namespace {

constexpr int kTileWidth = 320, kTileHeight = 200;
constexpr int kLastTileX = 2 * kTileWidth, kLastTileY = 2 * kTileHeight; // inclusive

// Segment B takes the vertical drift on x and the horizontal drift on y: the
// reverse of segment A. Both reach spanX right and spanY down from their
// first end. Tiles at the right and bottom reach past the page, and drift can
// take a segment above or left of it; drawLine clips both.
void stampPair(const PainterState& p, Page& page) {
    const int ax = p.driftX + p.anchorAX, ay = p.driftY + p.anchorAY;
    const int bx = p.driftY + p.anchorBX, by = p.driftX + p.anchorBY;
    for (int tx = 0; tx <= kLastTileX; tx += kTileWidth) {
        for (int ty = 0; ty <= kLastTileY; ty += kTileHeight) {
            drawLine(page, tx + ax, ty + ay, tx + ax + p.spanX, ty + ay + p.spanY, p.ink);
            drawLine(page, tx + bx, ty + by, tx + bx + p.spanX, ty + by + p.spanY, p.ink);
        }
    }
}

} // namespace

// C++'s % truncates toward zero, which is the remainder wanted here: driftY
// runs 0, -1, ..., -19, 0, ...
void beginFrame(PainterState& p) {
    p.driftY = (p.driftY - 1) % 20;
    p.driftX = (p.driftX + 2) % 10;
}

bool paintDigit(PainterState& p, Page& page, int d) {
    const bool stamps = p.slot == 4;
    switch (p.slot) {
    case 0:
        p.anchorAX = (p.anchorAX + d) % kTileWidth;
        p.anchorBY = (p.anchorBY + d) % kTileHeight;
        break;
    case 1:
        p.anchorAY = (p.anchorAY + d) % kTileHeight;
        p.anchorBX = (p.anchorBX + d) % kTileWidth;
        break;
    case 2:
        p.spanX = (p.spanX + d) % 3;
        break;
    case 3:
        p.spanY = (p.spanY + d) % 3;
        break;
    default:
        p.ink = (p.ink + d) % 64;
        stampPair(p, page);
        break;
    }
    p.slot = (p.slot + 1) % 5;
    return stamps;
}

} // namespace digitloom
