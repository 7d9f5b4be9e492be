// Animated GIFs of the page, written image by image as the frames are painted.
//
// The file holds a logical screen the size of the page whose global colour
// table is the palette of the first image, a NETSCAPE2.0 application
// extension asking viewers to loop forever, and then for each image a graphic
// control extension with its delay and an image drawn over the last one
// (no disposal). The first image is the whole page. Each later one is the
// smallest rectangle that holds every pixel whose colour on screen changed
// (a new index, or an index whose colour changed), with the pixels that did
// not change transparent, and a colour table of its own only when the palette
// differs from the global one. Decoded, each image shows exactly the page.
#pragma once

#include "page/page.h"
#include "render/fault.h"
#include "render/output.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct GifFileType;

namespace digitloom {

struct GifClip {
    GifFileType* gif = nullptr;
    int delayCentiseconds = 2;              // after each image, in the format's 10 ms units
    int scale = 1;                          // each page pixel a scale x scale block
    bool started = false;                   // the screen and the first image are written
    std::array<Rgb, 256> globalColours{};   // the global colour table
    std::array<Rgb, 256> shownColours{};    // the palette the last image was shown in
    std::vector<std::uint8_t> shownIndices; // the page's indices at the last image

    GifClip() = default;
    GifClip(const GifClip&) = delete;
    GifClip& operator=(const GifClip&) = delete;
    ~GifClip(); // releases the encoder if closeGifClip was not reached
};

// Starts the GIF on out; the screen is written with the first image. After
// a fault the clip takes nothing more: the caller gives up on it.
Fault openGifClip(GifClip& clip, PendingFile& out, int delayCentiseconds, int scale = 1);

// Adds the page as it stands: what changed since the last image.
Fault addGifImage(GifClip& clip, const Page& page);

// Writes the trailer and releases the encoder.
Fault closeGifClip(GifClip& clip);

} // namespace digitloom
