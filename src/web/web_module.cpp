#include "web/web_module.h"

#include "pattern/pattern.h"
#include "raster/convert.h"
#include "raster/layout.h"
#include "raster/scaled.h"
#include "timing/frames.h"
#include "timing/pacer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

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

// The picture at the canvas's size where that lies between whole factors
// of the page (or below it): scaled here as the desktop window scales it
// (raster/scaled.h), whole after a palette change or a new size and only
// the shown pixels of changed page pixels between, so that the script sends
// the browser only the rectangles that changed.
struct ScaledPicture {
    ScalePlan plan{};
    std::vector<std::uint32_t> pixels; // kRgba, plan.width x plan.height
    ScaledView view{};
    ScaleMarks marks;
    ScaleRows scratch;
    std::vector<std::uint8_t> drawn; // the page as last drawn, for markPlots
    std::vector<Rect> rects;         // what the last conversion drew
};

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
    bool wholeNext = false;                // convert all of it next time (a new size)
    std::unique_ptr<ScaledPicture> scaled; // set while the canvas shows a smooth plan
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

// Draws what changed into the scaled picture: all of it after a palette
// change or a new size, otherwise the shown pixels of the pixels plotted
// (or, where the plots do not tell all, of the changed blocks).
void scaleChanges(WebPage& w, bool whole) {
    ScaledPicture& s = *w.scaled;
    const Page& page = *w.run.page;
    if (whole) {
        scaleWhole(page.pixels.data(), w.lut, s.view, s.scratch);
        s.drawn.assign(page.pixels.begin(), page.pixels.end());
        s.marks.bits.clear();
        s.rects.assign(1, s.view.shown);
        finishConversion();
        return;
    }
    if (w.changes.plotsLost) {
        for (int y = 0; y < kPageHeight; ++y)
            for (int block = 0; block < 64; ++block)
                if ((w.changes.blocks[std::size_t(y)] >> block & 1) != 0) {
                    const int x0 = block << kBlockShift;
                    const int x1 = std::min(kPageWidth, x0 + (1 << kBlockShift));
                    const std::size_t row = std::size_t(y) * kPageWidth;
                    std::copy(page.pixels.begin() + std::ptrdiff_t(row) + x0,
                              page.pixels.begin() + std::ptrdiff_t(row) + x1,
                              s.drawn.begin() + std::ptrdiff_t(row) + x0);
                    markChanged(s.marks, s.view, x0, x1, y);
                }
    } else {
        markPlots(w.changes, s.view, s.drawn.data(), s.marks);
    }
    scaleMarked(page.pixels.data(), w.lut, s.view, s.marks, s.rects, s.scratch);
    finishConversion();
}

// Converts what changed on the page since the last conversion: every row
// after a palette change or a new size, otherwise the changed blocks. While
// the canvas shows a smooth plan, into the scaled picture instead; the
// page's own pixels are then converted only when asked for (convertPage).
void convertChanges(WebPage& w) {
    Page& page = *w.run.page;
    takeChanges(page, w.changes);
    const bool whole = w.changes.palette || w.wholeNext;
    w.wholeNext = false;
    if (whole)
        lookUpPalette(page.palette, kRgba, w.lut);
    if (w.scaled) {
        w.changedTop = w.changedBottom = 0;
        scaleChanges(w, whole);
        clearChanges(w.changes);
        return;
    }
    const PageView view{w.rgba.data(), kPageWidth, kPageWidth, kPageHeight, 1, 0, 0};
    w.changedTop = kPageHeight;
    w.changedBottom = 0;
    for (int y = 0; y < kPageHeight; ++y) {
        const std::uint64_t blocks =
            whole ? kWholeRow : w.changes.blocks[static_cast<std::size_t>(y)];
        if (blocks == 0)
            continue;
        convertBlocks(page, w.lut, view, y, blocks, ConversionKernel::portable);
        w.changedTop = std::min(w.changedTop, y);
        w.changedBottom = y + 1;
    }
    clearChanges(w.changes);
}

// fit's answer, for the script to read.
std::array<std::int32_t, 4> fitted;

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

int webFramesPerSecond() {
    return kFramesPerSecond;
}

double webStillFrame() {
    return static_cast<double>(kStillFrame);
}

std::int32_t* webFit(int width, int height) {
    const Rect shown = planScale(width, height, false).shown;
    fitted = {shown.x, shown.y, shown.width, shown.height};
    return fitted.data();
}

int webShowAt(int width, int height) {
    ScalePlan plan = planScale(width, height, false);
    web->wholeNext = true;
    if (!plan.smooth) {
        web->scaled.reset();
    } else {
        if (!web->scaled)
            web->scaled = std::make_unique<ScaledPicture>();
        ScaledPicture& s = *web->scaled;
        // The canvas is the shown picture alone.
        plan.width = plan.shown.width;
        plan.height = plan.shown.height;
        plan.shown.x = plan.shown.y = 0;
        s.plan = plan;
        s.pixels.assign(std::size_t(plan.width) * std::size_t(plan.height), 0);
        s.view = scaledView(DestinationArea{s.pixels.data(), plan.width, plan.width, plan.height,
                                            kRgba, false, &s.plan},
                            s.plan);
    }
    convertChanges(*web);
    return web->scaled ? 1 : 0;
}

std::uint32_t* webShownPixels() {
    return web->scaled ? web->scaled->pixels.data() : nullptr;
}

int webChangedRectCount() {
    return web->scaled ? static_cast<int>(web->scaled->rects.size()) : 0;
}

Rect* webChangedRects() {
    return web->scaled ? web->scaled->rects.data() : nullptr;
}

std::uint32_t* webConvertPage() {
    if (web->scaled) {
        const Page& page = *web->run.page;
        for (std::size_t i = 0; i < page.pixels.size(); ++i)
            web->rgba[i] = web->lut[page.pixels[i]];
    }
    return web->rgba.data();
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
