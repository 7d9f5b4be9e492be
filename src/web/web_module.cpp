#include "web/web_module.h"

#include "pattern/pattern.h"
#include "raster/convert.h"
#include "timing/frames.h"
#include "timing/pacer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string_view>

namespace digitloom {
namespace {

// Canvas pixels: bytes R, G, B, A in memory, so R is the lowest byte of the
// 32-bit pixel on this little-endian machine; always opaque.
constexpr PixelFormat kRgba{{0, 8, 16}, {0, 0, 0}, 0xFF000000u};

// performance.now() counts milliseconds from the start of the page (or of
// its worker). The pacer expects a clock that started long before the
// program, as the system's does, so that its first call finds the mark (0.0)
// far behind and moves it to the present; this many seconds are added to
// every reading.
constexpr double kClockStartSeconds = 1000.0;

// The longest query value the script may pass, in bytes.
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

// The page's run of the pattern, made by start().
std::unique_ptr<WebPage> web;
char queryText[kQueryCapacity];

// The clock the pacer reads: the time the script passed to paintDue.
double clockSeconds = 0.0;
double readClock() {
    return clockSeconds;
}
// The clock's seconds at a performance.now() reading.
double clockOf(double nowMilliseconds) {
    return nowMilliseconds / 1000.0 + kClockStartSeconds;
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
    clearChanges(w.changes);
}

} // namespace
} // namespace digitloom

using namespace digitloom;

void webStart() {
    web.reset(new WebPage); // not WebPage(): that would first zero rgba, 1.9 MB
}

int webPaintDue(double nowMilliseconds) {
    clockSeconds = clockOf(nowMilliseconds);
    std::int64_t due = 0;
    if (!web->animating) {
        web->animating = true;
        due = 1;
    }
    while (frameDue(web->pacerMark, clockSeconds, kFrameMilliseconds)) {
        paceFrame(web->pacerMark, kFrameMilliseconds, kDisplayRefreshClock);
        ++due;
    }
    runTo(web->run, web->run.frames + due);
    convertChanges(*web);
    return static_cast<int>(due);
}

void webResume(double nowMilliseconds) {
    web->pacerMark = clockOf(nowMilliseconds);
    web->animating = true;
}

void webShowFrame(double frames) {
    runTo(web->run, static_cast<std::int64_t>(frames));
    convertChanges(*web);
}

char* webQueryText() {
    return queryText;
}

double webFrameOfQuery(int seconds, int length) {
    if (length < 0 || length > kQueryCapacity)
        return -1;
    const std::string_view text(queryText, static_cast<std::size_t>(length));
    std::int64_t frame = 0;
    const bool named =
        seconds == 0 ? parseWholeNumber(text, kLastFrame, frame) : frameAtSeconds(text, frame);
    return named ? static_cast<double>(frame) : -1;
}

double webLastFrame() {
    return static_cast<double>(kLastFrame);
}

double webFramesPainted() {
    return static_cast<double>(web->run.frames);
}

std::uint32_t* webRgbaPixels() {
    return web->rgba.data();
}

int webChangedTop() {
    return web->changedTop;
}

int webChangedBottom() {
    return web->changedBottom;
}

std::uint8_t* webPageIndices() {
    return web->run.page->pixels.data();
}

ColourWord* webPagePalette() {
    return web->run.page->palette.data();
}
