// digitloom-render's videos, decoded back with libavformat and libavcodec and
// compared pixel by pixel with the page of the pattern code in this process.
// Decoding and comparing every pixel takes 15-40 s under the sanitizers, in
// the test's own loops more than in the tool, so this has a program of its
// own (the render-long label); the sanitized builds encode both formats in
// the shorter video tests.
#include "kit.h"

#include "pattern/pattern.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>

namespace rendertest {
namespace {

using namespace digitloom;

// How far a decoded picture's colours lie from the page's, over every pixel,
// in 8-bit steps.
struct ColourError {
    double mean = 0;                    // of |decoded - page| over the three channels
    int p999 = 0;                       // 99.9% of those differences are this or less
    double greenBias = 0, blueBias = 0; // mean of decoded - page
};

// Each video pixel shows the page pixel whose scale x scale block holds it.
ColourError compare(const DecodedVideo& video, std::size_t picture, const Page& page, int scale) {
    std::array<Rgb, 256> colours;
    for (std::size_t c = 0; c < colours.size(); ++c)
        colours[c] = colourWordToRgb(page.palette[c]);
    std::array<std::uint64_t, 256> histogram{};
    std::uint64_t sum = 0;
    std::int64_t green = 0, blue = 0;
    const std::vector<Rgb>& shown = video.pictures[picture];
    for (int y = 0; y < video.height; ++y)
        for (int x = 0; x < video.width; ++x) {
            const Rgb want =
                colours[page.pixels[std::size_t((y / scale) * kPageWidth + x / scale)]];
            const Rgb got = shown[std::size_t(y * video.width + x)];
            for (const int d :
                 {std::abs(want.r - got.r), std::abs(want.g - got.g), std::abs(want.b - got.b)}) {
                ++histogram[std::size_t(d)];
                sum += std::uint64_t(d);
            }
            green += got.g - want.g;
            blue += got.b - want.b;
        }
    const std::uint64_t pixels = std::uint64_t(video.width) * std::uint64_t(video.height);
    ColourError e;
    e.mean = double(sum) / double(3 * pixels);
    e.greenBias = double(green) / double(pixels);
    e.blueBias = double(blue) / double(pixels);
    std::uint64_t atMost = 0;
    for (std::size_t d = 0; d < histogram.size(); ++d) {
        atMost += histogram[d];
        if (atMost * 1000 >= 3 * pixels * 999) {
            e.p999 = int(d);
            break;
        }
    }
    return e;
}

struct VideoCase {
    const char* name;
    std::vector<std::string> extra; // further arguments
    std::int64_t from, to;
    const char* container; // the demuxer's first name
    const char* codec;
    const char* profile;
    const char* pixelFormat;
    int scale; // the page's scale in the video
};

// The first two clips, frames 272-308, take in the ramp's first four turns
// (near 282, 290, 299 and 307), which recolour the whole page, and the
// segments painted meanwhile: ten pictures, 0.2 s. The scaled ones are a
// picture each.
//
// Tolerance, for each picture. 8-bit Y'CbCr alone puts every palette colour
// within 1 step of itself; the rest is the encoders' loss at their settings,
// which here measures a mean |difference| of 1.2-3.2 steps (VP9) and 2.7-3.8
// (H.264), and a 99.9th percentile of at most 32 and 27 steps. A picture of
// a frame one step (4 frames) off has a 99.9th percentile of 80-90, one frame
// off 31-51. Coding loss is as often up as down, so the mean signed error of
// green and blue stays within 1.2 steps; red is 0 in every colour, so its
// errors can only be upwards, and it is left out of that. A colour matrix
// other than the BT.709 the streams are tagged with moves green by 4 steps;
// the wrong range, every colour by 10 or more.
constexpr double kMaxMean = 4.5;
constexpr int kMaxP999 = 40;
constexpr double kMaxBias = 2.0;

TEST(RenderVideo, DecodesToThePagesOfItsFrames) {
    const VideoCase cases[] = {
        {"clip.webm", {}, 272, 308, "matroska", "vp9", "Profile 1", "yuv444p", 1},
        {"clip.mp4", {}, 272, 308, "mov", "h264", "High", "yuv420p", 2},
        {"twice.webm", {"--scale", "2"}, 300, 300, "matroska", "vp9", "Profile 1", "yuv444p", 2},
        // An MP4's scale is even: 3 becomes 4.
        {"thrice.MP4", {"--scale", "3"}, 300, 300, "mov", "h264", "High", "yuv420p", 4},
    };
    for (const VideoCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        const auto path = dir.path / c.name;
        std::vector<std::string> args = {
            "--video", path, "--from", std::to_string(c.from), "--to", std::to_string(c.to)};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const Finished run = runTool(args);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(entriesOf(dir.path), std::vector<std::string>{c.name});

        const DecodedVideo video = decodeVideo(path);
        ASSERT_TRUE(video.ok) << video.error;
        EXPECT_EQ(video.container.rfind(c.container, 0), 0u) << video.container;
        EXPECT_EQ(video.codec, c.codec);
        EXPECT_EQ(video.profile, c.profile);
        EXPECT_EQ(video.pixelFormat, c.pixelFormat);
        EXPECT_EQ(video.colourSpace, "bt709");
        EXPECT_EQ(video.colourRange, "tv");
        EXPECT_EQ(video.width, kPageWidth * c.scale);
        EXPECT_EQ(video.height, kPageHeight * c.scale);
        EXPECT_EQ(video.rateNum, 50 * video.rateDen) << video.rateNum << "/" << video.rateDen;
        const std::size_t pictures = std::size_t((c.to - c.from) / 4 + 1);
        ASSERT_EQ(video.pictures.size(), pictures);
        for (std::size_t i = 0; i < pictures; ++i)
            EXPECT_NEAR(video.seconds[i] - video.seconds[0], 0.02 * double(i), 1e-6) << i;

        PatternRun pattern;
        for (std::size_t i = 0; i < pictures; ++i) {
            SCOPED_TRACE("picture " + std::to_string(i));
            runTo(pattern, c.from + 4 * std::int64_t(i));
            const ColourError e = compare(video, i, *pattern.page, c.scale);
            EXPECT_LE(e.mean, kMaxMean);
            EXPECT_LE(e.p999, kMaxP999);
            EXPECT_LE(std::abs(e.greenBias), kMaxBias);
            EXPECT_LE(std::abs(e.blueBias), kMaxBias);
        }

        // In an MP4 the index comes first, so that playing can start at once.
        if (c.codec == std::string("h264")) {
            const std::string bytes = readFile(path);
            EXPECT_LT(bytes.find("moov"), bytes.find("mdat"));
        }
    }
}

} // namespace
} // namespace rendertest
