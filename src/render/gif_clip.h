// Animated GIFs of the page, written image by image as the frames are painted.
//
// The file holds a logical screen the size of the page, a NETSCAPE2.0
// application extension asking viewers to loop forever, and then for each
// image a graphic control extension with its delay and an image drawn over
// the last one (no disposal). The first image is the whole page. Each later
// one is the smallest rectangle that holds every pixel whose colour on screen
// changed (a new index, or an index whose colour changed); the pixels in it
// that did not change are transparent, through an entry of the table that
// the image draws with no pixel, when there is one.
//
// The colours are what makes a GIF small: the clip's images show few of the
// palette's 256 (the painter uses 64 entries, and the mirrored ramp gives
// them 32 colours). So the global colour table holds just the colours the
// whole clip shows, given when it is opened, and the codes start at the
// fewest bits that can name them. An image showing a colour outside it, if
// any, carries a table of its own of just the colours it shows. Decoded,
// each image shows exactly the page.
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
    std::vector<Rgb> globalColours;         // the global colour table, 2 to 256 entries
    std::array<Rgb, 256> shownColours{};    // the palette the last image was shown in
    std::vector<std::uint8_t> shownIndices; // the page's indices at the last image

    GifClip() = default;
    GifClip(const GifClip&) = delete;
    GifClip& operator=(const GifClip&) = delete;
    ~GifClip(); // releases the encoder if closeGifClip was not reached
};

// The colours a set of pages shows: add each page in turn.
struct ShownColours {
    std::vector<Rgb> colours; // in the order first shown
};
void addShownColours(ShownColours& shown, const Page& page);

// Starts the GIF on out, with the colours the clip will show (or any
// others: what a page shows beyond them gets tables of its own); the screen
// is written with the first image. After a fault the clip takes nothing
// more: the caller gives up on it.
Fault openGifClip(GifClip& clip, PendingFile& out, int delayCentiseconds, int scale,
                  const ShownColours& colours);

// Adds the page as it stands: what changed since the last image.
Fault addGifImage(GifClip& clip, const Page& page);

// Writes the trailer and releases the encoder.
Fault closeGifClip(GifClip& clip);

} // namespace digitloom
