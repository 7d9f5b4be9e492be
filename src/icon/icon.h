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

inline constexpr std::int64_t kIconFrame = kStillFrame;      // 10 s in
inline constexpr int kIconCentreX = 232, kIconCentreY = 348; // in page pixels

// The sizes the desktop's icon theme (hicolor) looks for, in pixels. Up to
// kLargestCut an icon is a square of the page 1:1; a larger one is that
// square with each pixel a whole block, as full screen shows the page at
// whole factors.
inline constexpr int kIconSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};
inline constexpr int kLargestCut = 64;

struct IconPicture {
    int size = 0;            // the width, in pixels
    std::vector<Rgb> pixels; // row by row: size x size for an icon
};

// The page the icon is cut from: the picture once kIconFrame frames are painted.
std::unique_ptr<Page> iconPage();

// The icon at size pixels (one of kIconSizes, or any even size up to
// kLargestCut), in the colours the window shows.
IconPicture iconPicture(const Page& page, int size);

// The square of `cut` page pixels (even) about the icon's centre, each pixel
// a block of size / cut (a whole number) pixels.
IconPicture iconPictureCut(const Page& page, int size, int cut);

// The web page's icons (web/digitloom.webmanifest): name, size, the cut.
// Each is the icon's 64-pixel cut at a whole factor, but for the Apple touch
// icon, 180 pixels, a 60-pixel cut at 3; the maskable one has a margin of
// lattice around it, so that the 64-pixel cut fills the 80% a mask keeps.
struct WebIcon {
    const char* name;
    int size, cut;
};
inline constexpr WebIcon kWebIcons[] = {{"digitloom-192.png", 192, 64},
                                        {"digitloom-512.png", 512, 64},
                                        {"digitloom-maskable.png", 480, 80},
                                        {"digitloom-apple-touch-icon.png", 180, 60}};

} // namespace digitloom
