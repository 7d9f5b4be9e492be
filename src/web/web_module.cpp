// The web page's WebAssembly module: the pattern, the pacer and the
// conversion of the page to RGBA pixels, built from the same sources as the
// desktop program, behind a few C functions for the page's script
// (web/digitloom.js). The script brings the time, the query and the keys,
// and puts the converted rows on a canvas.
//
// Frame counts cross as doubles: every count up to kLastFrame (10^15) is
// exact in one. Pointers are byte offsets into the module's memory.
//
//     start();                        // the page as the program starts it
//     paintDue(performance.now());    // at each display refresh: the frames due
//     // rows changedTop() ... changedBottom() - 1 of rgbaPixels() are new
#include "display/convert.h"
#include "page/page.h"
#include "pattern/pattern.h"
#include "render/options.h"
#include "timing/pacer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>

namespace digitloom {
namespace {

// Frames are paced on a 5 ms grid, as in the desktop program's driver.
constexpr std::uint32_t kGridMilliseconds = 5;

// Canvas pixels: bytes R, G, B, A in memory, so R is the lowest byte of the
// 32-bit pixel on this little-endian machine; always opaque.
constexpr PixelFormat kRgba{{0, 8, 16}, {0, 0, 0}, 0xFF000000u};

// performance.now() counts milliseconds from the page's start. The pacer
// expects a clock that started long before the program, as the system's
// does, so that its first call finds the mark (0.0) far behind and moves it
// to the present; this many seconds are added to every reading.
constexpr double kClockStartSeconds = 1000.0;

// The longest query value the script may pass.
constexpr int kQueryCapacity = 64;

struct WebPage {
    PatternRun run;
    double pacerMark = 0.0; // the pacer's grid point, in clock seconds
    bool animating = false; // the first frame is painted
    PageChanges changes{};  // taken from the page for the next conversion
    std::array<std::uint32_t, 256> lut{};
    // kRgba pixels. Left unset: the first conversion writes every row, as
    // a new page is marked changed all over.
    std::array<std::uint32_t, kPageWidth * kPageHeight> rgba;
    int changedTop = 0, changedBottom = 0; // rows the last conversion wrote: [top, bottom)
};

// The page's one run of the pattern, made by start() and kept while the page
// is open: a module instance has no end to release it at.
WebPage* web = nullptr;
char queryText[kQueryCapacity];

// The clock the pacer reads: the time the script passed to paintDue.
double clockSeconds = 0.0;
double readClock() {
    return clockSeconds;
}
// paintDue calls the pacer only for a frame that is due, so it never waits.
void neverSleep(int) {
    __builtin_trap();
}
constexpr FrameClock kDisplayRefreshClock{readClock, neverSleep};

// Converts what changed on the page since the last conversion: every row
// after a palette change, otherwise the changed blocks.
void convertChanges(WebPage& w) {
    Page& page = *w.run.page;
    takeChanges(page, w.changes);
    if (w.changes.palette)
        lookUpPalette(page.palette, kRgba, w.lut);
    const PageView view{w.rgba.data(), kPageWidth, kPageWidth, kPageHeight, 1, 0, 0};
    w.changedTop = kPageHeight;
    w.changedBottom = 0;
    for (int y = 0; y < kPageHeight; ++y) {
        const std::uint64_t blocks =
            w.changes.palette ? kWholeRow : w.changes.blocks[static_cast<std::size_t>(y)];
        if (blocks == 0)
            continue;
        convertBlocks(page, w.lut, view, y, blocks, ConversionKernel::portable);
        w.changedTop = std::min(w.changedTop, y);
        w.changedBottom = y + 1;
    }
    w.changes = {};
}

// A whole number of frames, 0 ... kLastFrame, in decimal digits only.
double wholeFrames(const std::string& text) {
    if (text.empty())
        return -1;
    std::int64_t n = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return -1;
        n = n * 10 + (c - '0');
        if (n > kLastFrame)
            return -1;
    }
    return static_cast<double>(n);
}

} // namespace
} // namespace digitloom

using namespace digitloom;

extern "C" {

// The cleared page with the first ramp; paintDue or showFrame converts it.
__attribute__((export_name("start"))) void start() {
    if (web == nullptr)
        web = new WebPage;
}

// Paints the frames due on the 5 ms grid at nowMilliseconds (from
// performance.now()) and converts what they changed; returns how many. As in
// the driver, the first frame comes at once and the pacer runs between
// frames: when the page has fallen more than half a second behind, the grid
// moves to the present and one frame is painted instead of a burst.
__attribute__((export_name("paintDue"))) int paintDue(double nowMilliseconds) {
    clockSeconds = nowMilliseconds / 1000.0 + kClockStartSeconds;
    const double period = 1.0 / (1000.0 / kGridMilliseconds); // as the pacer computes it
    std::int64_t due = 0;
    if (!web->animating) {
        web->animating = true;
        due = 1;
    }
    while (std::abs(clockSeconds - web->pacerMark) >= period) {
        paceFrame(web->pacerMark, kGridMilliseconds, kDisplayRefreshClock);
        ++due;
    }
    runTo(web->run, web->run.frames + due);
    convertChanges(*web);
    return static_cast<int>(due);
}

// The still once `frames` whole frames are painted (0 ... kLastFrame, and no
// fewer than already painted), converted.
__attribute__((export_name("showFrame"))) void showFrame(double frames) {
    runTo(web->run, static_cast<std::int64_t>(frames));
    convertChanges(*web);
}

// Where the script writes a query value (UTF-8, kQueryCapacity bytes at most).
__attribute__((export_name("queryText"))) char* queryTextBuffer() {
    return queryText;
}

// The frame a query value of `length` bytes in queryText names, or -1 when it
// names none: `seconds` 0 reads a whole number of frames (frame=N), 1 a time
// in seconds at 200 frames a second rounded as digitloom-render rounds it
// (at=SECONDS).
__attribute__((export_name("frameOfQuery"))) double frameOfQuery(int seconds, int length) {
    if (length < 0 || length > kQueryCapacity)
        return -1;
    const std::string text(queryText, static_cast<std::size_t>(length));
    if (seconds == 0)
        return wholeFrames(text);
    std::int64_t frame = 0;
    return frameAtSeconds(text, frame) ? static_cast<double>(frame) : -1;
}

__attribute__((export_name("lastFrame"))) double lastFrame() {
    return static_cast<double>(kLastFrame);
}

__attribute__((export_name("framesPainted"))) double framesPainted() {
    return static_cast<double>(web->run.frames);
}

__attribute__((export_name("rgbaPixels"))) std::uint32_t* rgbaPixels() {
    return web->rgba.data();
}

__attribute__((export_name("changedTop"))) int changedTop() {
    return web->changedTop;
}

__attribute__((export_name("changedBottom"))) int changedBottom() {
    return web->changedBottom;
}

// The page itself, for the page's tests: 800 x 600 palette indices, row by
// row, and 256 palette colour words.
__attribute__((export_name("pageIndices"))) std::uint8_t* pageIndices() {
    return web->run.page->pixels.data();
}

__attribute__((export_name("pagePalette"))) ColourWord* pagePalette() {
    return web->run.page->palette.data();
}

} // extern "C"
