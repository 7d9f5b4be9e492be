// The web page's WebAssembly module: the pattern, the pacer and the
// conversion of the page to RGBA pixels, built from the same sources as the
// desktop program, behind a few C functions for the page's script
// (web/digitloom.js). The script brings the time, the query and the canvas's
// size, and puts the converted rows (or, between whole factors, the changed
// rectangles of the picture scaled here) on a canvas. The frame rate, the
// last frame, the still and the 4:3 fit are the module's to say.
//
// Frame counts cross as doubles: every count up to kLastFrame (10^15) is
// exact in one. Pointers are byte offsets into the module's memory.
//
// From the script (export names):
//
//     start();                        // the page as the program starts it
//     paintDue(performance.now());    // at each display refresh: the frames due
//     resume(performance.now());      // after a pause, or to animate on from a still
//     // rows changedTop() ... changedBottom() - 1 of rgbaPixels() are new, or
//     // where showAt(width, height) said 1, the changedRects() of shownPixels()
#pragma once

#include "page/page.h"
#include "raster/layout.h"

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

// Frames a second on the grid (200), and the still the page opens on when
// less motion is asked for (frame 2000, ten seconds in).
DIGITLOOM_EXPORT("framesPerSecond") int webFramesPerSecond();
DIGITLOOM_EXPORT("stillFrame") double webStillFrame();

// Where the picture goes in a viewport of width x height device pixels, as
// the desktop window places it (planScale): as large as 4:3 allows, centred,
// the limiting side whole and the other rounded to the nearest pixel. Four
// ints: left, top, width, height.
DIGITLOOM_EXPORT("fit") std::int32_t* webFit(int width, int height);

// The viewport is now width x height device pixels and the canvas fit's
// size in it; the page is converted whole at once. Returns 1 where the
// canvas lies between whole factors of the page or below it: the module
// then scales the page to it as the desktop window does in a window of the
// viewport's size, and each conversion leaves changedRects() of
// shownPixels() new; otherwise 0, and rgbaPixels() holds the page for the
// script to enlarge by fit's whole factor.
DIGITLOOM_EXPORT("showAt") int webShowAt(int width, int height);

// The scaled picture: fit's width x height pixels, bytes R, G, B, A; null
// where showAt said 0.
DIGITLOOM_EXPORT("shownPixels") std::uint32_t* webShownPixels();

// The rectangles of it the last conversion drew: changedRectCount() of them,
// each four ints x, y, width, height.
DIGITLOOM_EXPORT("changedRectCount") int webChangedRectCount();
DIGITLOOM_EXPORT("changedRects") digitloom::Rect* webChangedRects();

// rgbaPixels(), converted whole now where the module scales (which
// otherwise leaves it behind), for a PNG of the page.
DIGITLOOM_EXPORT("convertPage") std::uint32_t* webConvertPage();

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
