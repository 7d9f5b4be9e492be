// The web page's module, built natively: the frames it paints at each
// display refresh, the rows it converts and their colours, the query
// values it reads, where it fits the picture, and the picture it scales
// between whole factors.
#include "web/web_module.h"

#include "pattern/pattern.h"
#include "raster/layout.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace digitloom {
namespace {

// The colour the canvas shows for a palette word, as bytes R, G, B, A.
std::uint32_t canvasPixel(ColourWord word) {
    const Rgb c = colourWordToRgb(word);
    return std::uint32_t{c.r} | std::uint32_t{c.g} << 8 | std::uint32_t{c.b} << 16 | 0xFF000000u;
}

bool samePage(const Page& page) {
    return std::memcmp(webPageIndices(), page.pixels.data(), page.pixels.size()) == 0 &&
           std::memcmp(webPagePalette(), page.palette.data(), sizeof page.palette) == 0;
}

TEST(WebModule, PaintsTheFramesDueAtEachRefreshAndMovesOnWhenFarBehind) {
    struct Step {
        double milliseconds; // performance.now() at the refresh
        int painted;
        const char* why;
    };
    // Times stay clear of the grid points themselves: there, which side a
    // reading falls on is a matter of rounding.
    const Step steps[] = {
        {100.0, 2, "the first frame at once; the pacer finds the grid far behind and sets it"},
        {104.7, 0, "less than a period on"},
        {105.3, 1, "one grid point passed"},
        {121.7, 3, "a display refresh later: grid points 110, 115 and 120 ms"},
        {121.7, 0, "the same time again"},
        {520.3, 80, "0.4 s behind: caught up frame by frame, 125 ... 520 ms"},
        {1020.6, 1, "more than 0.5 s behind: one frame, and the grid moves to now"},
        {1025.9, 1, "the grid runs on from there"},
    };
    webStart();
    int total = 0;
    for (const Step& s : steps) {
        EXPECT_EQ(webPaintDue(s.milliseconds), s.painted) << s.why;
        total += s.painted;
        EXPECT_EQ(webFramesPainted(), total) << s.why;
    }
    PatternRun run;
    runTo(run, total);
    EXPECT_TRUE(samePage(*run.page)) << "the page after " << total << " frames";
}

TEST(WebModule, ResumesOnTheGridFromNowWithNoFramesOwed) {
    struct Step {
        double resumeAt; // performance.now() of a resume; 0 for none
        double milliseconds;
        int painted;
        const char* why;
    };
    const Step steps[] = {
        {1000.0, 1004.7, 0, "from a still: the next frame a period after the resume"},
        {0, 1005.3, 1, "one grid point passed"},
        {0, 1021.7, 3, "then on the grid: 1010, 1015 and 1020 ms"},
        {1321.7, 1321.7, 0, "after a pause of 0.3 s: nothing owed for it"},
        {0, 1338.4, 3, "then on a grid from the resume: 1326.7, 1331.7 and 1336.7 ms"},
        {9000.0, 9005.3, 1, "after a pause of 7.7 s, still no burst"},
    };
    webStart();
    webShowFrame(500);
    int total = 500;
    for (const Step& s : steps) {
        if (s.resumeAt > 0)
            webResume(s.resumeAt);
        EXPECT_EQ(webPaintDue(s.milliseconds), s.painted) << s.why;
        total += s.painted;
        EXPECT_EQ(webFramesPainted(), total) << s.why;
    }
    PatternRun run;
    runTo(run, total);
    EXPECT_TRUE(samePage(*run.page)) << "the page after " << total << " frames";
}

// Every pixel of the converted page is its index's palette colour.
void expectConverted(const char* when) {
    const std::uint32_t* rgba = webRgbaPixels();
    const std::uint8_t* indices = webPageIndices();
    const ColourWord* palette = webPagePalette();
    for (int i = 0; i < kPageWidth * kPageHeight; ++i) {
        ASSERT_EQ(rgba[i], canvasPixel(palette[indices[i]]))
            << when << ": x " << i % kPageWidth << ", y " << i / kPageWidth;
    }
}

TEST(WebModule, ConvertsEverythingFirstThenChangedRowsAndEveryRowAfterAPaletteTurn) {
    webStart();
    webShowFrame(300);
    EXPECT_EQ(webChangedTop(), 0);
    EXPECT_EQ(webChangedBottom(), kPageHeight);
    expectConverted("frame 300, the first conversion");

    // Frame 301 turns no palette entry and frame 307 does (its 48th value is
    // the 36,768th of the run). Rows outside the range converted keep what
    // was there, here a marker no conversion makes.
    constexpr std::uint32_t kUntouched = 0x00ABCDEF;
    struct Case {
        double frame;
        bool paletteTurns;
    };
    for (const Case c : {Case{301, false}, Case{307, true}}) {
        const std::vector<std::uint8_t> before(webPageIndices(),
                                               webPageIndices() + kPageWidth * kPageHeight);
        std::uint32_t* rgba = webRgbaPixels();
        std::fill(rgba, rgba + kPageWidth * kPageHeight, kUntouched);
        webShowFrame(c.frame);
        const int top = webChangedTop(), bottom = webChangedBottom();
        if (c.paletteTurns) {
            EXPECT_EQ(top, 0);
            EXPECT_EQ(bottom, kPageHeight);
            expectConverted("after the palette turned");
            continue;
        }
        for (int y = 0; y < kPageHeight; ++y) {
            bool changed = false, converted = false;
            for (int x = 0; x < kPageWidth; ++x) {
                const int i = y * kPageWidth + x;
                const bool differs = webPageIndices()[i] != before[static_cast<std::size_t>(i)];
                changed |= differs;
                converted |= rgba[i] != kUntouched;
                if (differs) {
                    ASSERT_EQ(rgba[i], canvasPixel(webPagePalette()[webPageIndices()[i]]))
                        << "x " << x << ", y " << y;
                }
            }
            EXPECT_EQ(converted, changed) << "row " << y;
            if (changed) {
                EXPECT_LE(top, y);
                EXPECT_LT(y, bottom);
            }
        }
        EXPECT_LT(top, bottom) << "frame 301 draws";
    }
}

TEST(WebModule, QueryValuesNameFramesOrNone) {
    struct Case {
        const char* text;
        int seconds;  // 0: frame=N, 1: at=SECONDS
        double frame; // -1: names none
    };
    const Case cases[] = {
        {"0", 0, 0},
        {"282", 0, 282},
        {"1000000000000000", 0, 1e15},
        {"1000000000000001", 0, -1},
        {"99999999999999999999999999", 0, -1},
        {"", 0, -1},
        {"-1", 0, -1},
        {"+1", 0, -1},
        {"1.5", 0, -1},
        {" 1", 0, -1},
        {"2.5", 1, 500},
        {".25", 1, 50},
        {"0.0025", 1, 0}, // half a frame: to the even one
        {"0.0075", 1, 2},
        {"5000000000000", 1, 1e15},
        {"5000000000000.01", 1, -1},
        {"1e3", 1, -1},
        {"-2", 1, -1},
        {".", 1, -1},
    };
    for (const Case& c : cases) {
        const std::size_t n = std::strlen(c.text);
        std::memcpy(webQueryText(), c.text, n);
        EXPECT_EQ(webFrameOfQuery(c.seconds, static_cast<int>(n)), c.frame)
            << (c.seconds ? "at=" : "frame=") << c.text;
    }
    EXPECT_EQ(webFrameOfQuery(0, 65), -1) << "longer than the query buffer";
    EXPECT_EQ(webLastFrame(), 1e15);
}

// The page's fit is the desktop window's (planScale), rounding and all.
TEST(WebModule, FitsThePictureAsTheDesktopWindowDoes) {
    const int sizes[][2] = {{800, 600},   {1920, 1080}, {1366, 2000}, {1366, 768}, {1024, 768},
                            {1170, 2532}, {2532, 1170}, {640, 400},   {1, 1},      {3840, 2160}};
    for (const auto& [width, height] : sizes) {
        const std::int32_t* fit = webFit(width, height);
        const Rect shown = planScale(width, height, false).shown;
        EXPECT_EQ((Rect{fit[0], fit[1], fit[2], fit[3]}), shown) << width << " x " << height;
    }
    const std::int32_t* tall = webFit(1366, 2000); // 1366 x 1024.5: to the nearest pixel
    EXPECT_EQ((Rect{tall[0], tall[1], tall[2], tall[3]}), (Rect{0, 487, 1366, 1025}));
}

// Between whole factors the module scales: a whole picture after a new size
// and after a palette turn, the changed rectangles between; the picture
// always as a whole scaling of the page would draw it.
TEST(WebModule, ScalesBetweenWholeFactorsSendingOnlyWhatChanged) {
    webStart();
    webShowFrame(3000);
    EXPECT_EQ(webShowAt(1600, 1200), 0); // a whole factor: the script enlarges
    EXPECT_EQ(webShownPixels(), nullptr);
    ASSERT_EQ(webShowAt(1920, 1080), 1);
    ASSERT_EQ(webChangedRectCount(), 1);
    EXPECT_EQ(*webChangedRects(), (Rect{0, 0, 1440, 1080}));
    int partial = 0, whole = 0;
    for (double frames = 3001; frames <= 3040; ++frames) {
        webShowFrame(frames);
        const Rect* rects = webChangedRects();
        const int count = webChangedRectCount();
        const bool all = count == 1 && rects[0] == Rect{0, 0, 1440, 1080};
        (all ? whole : partial) += 1;
        std::vector<std::uint32_t> shown(webShownPixels(), webShownPixels() + 1440 * 1080);
        webShowAt(1920, 1080); // the same picture, drawn whole
        ASSERT_EQ(std::memcmp(shown.data(), webShownPixels(), shown.size() * 4), 0)
            << "after " << frames << " frames";
    }
    EXPECT_GE(whole, 4);    // the ramp turns every 8 or 9 frames
    EXPECT_GE(partial, 30); // and between, only rectangles
    // The page's own pixels for a PNG, converted when asked.
    const std::uint32_t* rgba = webConvertPage();
    const std::uint8_t* indices = webPageIndices();
    for (int i = 0; i < kPageWidth * kPageHeight; i += 997)
        ASSERT_EQ(rgba[i], canvasPixel(webPagePalette()[indices[i]])) << i;
}

} // namespace
} // namespace digitloom
