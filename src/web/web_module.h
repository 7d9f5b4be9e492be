// The web page's WebAssembly module: the pattern, the pacer and the
// conversion of the page to RGBA pixels, built from the same sources as the
// desktop program, behind a few C functions for the page's script
// (web/digitloom.js). The script brings the time, the query and the keys,
// and puts the converted rows on a canvas.
//
// Frame counts cross as doubles: every count up to kLastFrame (10^15) is
// exact in one. Pointers are byte offsets into the module's memory.
//
// From the script (export names):
//
//     start();                        // the page as the program starts it
//     paintDue(performance.now());    // at each display refresh: the frames due
//     resume(performance.now());      // after a pause, or to animate on from a still
//     // rows changedTop() ... changedBottom() - 1 of rgbaPixels() are new
#pragma once

#include "page/page.h"

#include <cstdint>

// Each function is exported under the name given (the script's view);
// built natively, for the unit tests, they are plain C functions.
#if defined(__wasm__)
#define DIGITLOOM_EXPORT(name) __attribute__((export_name(name)))
#else
#define DIGITLOOM_EXPORT(name)
#endif

extern "C" {

// A new run: the cleared page with the first ramp, which paintDue or
// showFrame converts.
DIGITLOOM_EXPORT("start") void webStart();

// Paints the frames due on the 5 ms grid at nowMilliseconds (from
// performance.now()) and converts what they changed; returns how many. As in
// the driver, the first frame comes at once and the pacer runs between
// frames: when the page has fallen more than half a second behind, the grid
// moves to the present and one frame is painted instead of a burst.
DIGITLOOM_EXPORT("paintDue") int webPaintDue(double nowMilliseconds);

// The grid restarts at nowMilliseconds: the frame after the one on the page
// is due one period later, as if that frame had just been painted, with no
// frames owed for the time before (a pause, or a still to animate from).
// paintDue goes on from there.
DIGITLOOM_EXPORT("resume") void webResume(double nowMilliseconds);

// The still once `frames` whole frames are painted (0 ... kLastFrame, and no
// fewer than already painted), converted.
DIGITLOOM_EXPORT("showFrame") void webShowFrame(double frames);

// Where the script writes a query value: UTF-8, 64 bytes at most.
DIGITLOOM_EXPORT("queryText") char* webQueryText();

// The frame a query value of `length` bytes in queryText names, or -1 when it
// names none: `seconds` 0 reads a whole number of frames (frame=N), 1 a time
// in seconds at 200 frames a second rounded as digitloom-render rounds it
// (at=SECONDS).
DIGITLOOM_EXPORT("frameOfQuery") double webFrameOfQuery(int seconds, int length);

// The last frame a query may name: 10^15, as for digitloom-render.
DIGITLOOM_EXPORT("lastFrame") double webLastFrame();

// Whole frames painted in this run.
DIGITLOOM_EXPORT("framesPainted") double webFramesPainted();

// The page converted: 800 x 600 pixels row by row, bytes R, G, B, A (255).
DIGITLOOM_EXPORT("rgbaPixels") std::uint32_t* webRgbaPixels();

// The rows the last paintDue or showFrame converted: changedTop() up to but
// not including changedBottom(); none when they are equal.
DIGITLOOM_EXPORT("changedTop") int webChangedTop();
DIGITLOOM_EXPORT("changedBottom") int webChangedBottom();

// The page itself, for the page's tests: 800 x 600 palette indices, row by
// row, and 256 palette colour words.
DIGITLOOM_EXPORT("pageIndices") std::uint8_t* webPageIndices();
DIGITLOOM_EXPORT("pagePalette") digitloom::ColourWord* webPagePalette();

} // extern "C"
