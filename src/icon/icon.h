// The program's icon: a square cut 1:1 from its own picture ten seconds in,
// where a dark knot of the lattice meets its bright rim, so that the
// one- to three-pixel segments show at icon sizes as they do in the window
// (a scaled-down page would blur them into a flat teal square). The icon
// theme's sizes, the scalable icon and the window's own icon are all made
// from it at build time, by make_icons.
#pragma once

#include "page/page.h"
#include "timing/frames.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace digitloom {

inline constexpr std::int64_t kIconFrame = 10 * kFramesPerSecond; // 10 s in
inline constexpr int kIconCentreX = 232, kIconCentreY = 348;      // in page pixels

// The sizes the desktop's icon theme (hicolor) looks for, in pixels. Up to
// kLargestCut an icon is a square of the page 1:1; a larger one is that
// square with each pixel a whole block, as full screen shows the page at
// whole factors.
inline constexpr int kIconSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};
inline constexpr int kLargestCut = 64;

struct IconPicture {
    int size = 0;
    std::vector<Rgb> pixels; // size x size, row by row
};

// The page the icon is cut from: the picture once kIconFrame frames are painted.
std::unique_ptr<Page> iconPage();

// The icon at size pixels (one of kIconSizes, or any even size up to
// kLargestCut), in the colours the window shows.
IconPicture iconPicture(const Page& page, int size);

} // namespace digitloom
