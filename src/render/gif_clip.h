// Animated GIFs of the page, written image by image as the frames are painted.
//
// The file holds a logical screen the size of the page with no global colour
// table, a NETSCAPE2.0 application extension asking viewers to loop forever,
// and then for each image a graphic control extension with its delay and a
// full-page image carrying its own 256-entry colour table: the palette
// rotates, so no single table would do.
#pragma once

#include "page/page.h"
#include "render/output.h"
#include "render/scaled_rows.h"

#include <string>

struct GifFileType;

namespace digitloom {

struct GifClip {
    GifFileType* gif = nullptr;
    int delayCentiseconds = 2; // after each image, in the format's 10 ms units
    int scale = 1;             // each page pixel a scale x scale block
    int error = 0;             // giflib's code for the first failure, 0 if none

    GifClip() = default;
    GifClip(const GifClip&) = delete;
    GifClip& operator=(const GifClip&) = delete;
    ~GifClip(); // releases the encoder if closeGifClip was not reached
};

// Writes the header and the loop extension to out.
bool openGifClip(GifClip& clip, PendingFile& out, int delayCentiseconds, int scale = 1);

// Adds the page as it stands, colour table included.
bool addGifImage(GifClip& clip, const Page& page);

// Writes the trailer and releases the encoder.
bool closeGifClip(GifClip& clip);

// giflib's description of clip.error.
std::string gifErrorText(const GifClip& clip);

} // namespace digitloom
