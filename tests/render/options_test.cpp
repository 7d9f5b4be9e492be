// The arithmetic and the readings of digitloom-render's command line that the
// files alone cannot show: how steps round, and which spellings
// give which request. Faults in the arguments are covered with the tool
// itself (tool_test.cpp), where the files it leaves can be checked too.
#include "render/options.h"

#include <gtest/gtest.h>

namespace digitloom {
namespace {

TEST(GifDelay, IsTheStepIn10msUnitsAHalfToEvenAtLeast20ms) {
    struct Case {
        std::int64_t every;
        int centiseconds;
    };
    const Case cases[] = {
        {1, 2},
        {2, 2},
        {4, 2},
        {5, 2}, // 25 ms: a half, to even
        {6, 3},
        {7, 4},
        {9, 4},
        {10, 5},
        {100, 50},
        {131070, 65535},
        {131072, 65535},
        {2147483647, 65535},
        {kLastFrame, 65535},
    };
    for (const Case& c : cases)
        EXPECT_EQ(gifDelayCentiseconds(c.every), c.centiseconds) << "every " << c.every;
}

TEST(ParseArguments, ReadsEachWayOfAskingForAFile) {
    const ParseResult png = parseArguments({"--png", "a.png", "--frame=300"});
    ASSERT_EQ(png.outcome, CommandOutcome::Run) << png.error;
    EXPECT_EQ(png.request.output, RenderOutput::Png);
    EXPECT_EQ(png.request.path, "a.png");
    EXPECT_EQ(png.request.frame, 300);

    const ParseResult at = parseArguments({"--at=12.5", "--png=b.png"});
    ASSERT_EQ(at.outcome, CommandOutcome::Run) << at.error;
    EXPECT_EQ(at.request.frame, 2500);
    EXPECT_EQ(at.request.path, "b.png");

    const ParseResult gif = parseArguments({"--gif", "c.gif", "--from", "7", "--to", "7"});
    ASSERT_EQ(gif.outcome, CommandOutcome::Run) << gif.error;
    EXPECT_EQ(gif.request.output, RenderOutput::Gif);
    EXPECT_EQ(gif.request.path, "c.gif");
    EXPECT_EQ(gif.request.from, 7);
    EXPECT_EQ(gif.request.to, 7);
    EXPECT_EQ(gif.request.every, 4) << "a GIF plays in real time by default";

    // A value is always the next argument, even one that looks like an option.
    const ParseResult dash = parseArguments({"--frame", "1", "--png", "--every"});
    ASSERT_EQ(dash.outcome, CommandOutcome::Run) << dash.error;
    EXPECT_EQ(dash.request.path, "--every");
}

TEST(ParseArguments, ReadsScaleAndSequence) {
    const ParseResult png = parseArguments({"--png", "a.png", "--frame", "1", "--scale", "8"});
    ASSERT_EQ(png.outcome, CommandOutcome::Run) << png.error;
    EXPECT_EQ(png.request.scale, 8);
    EXPECT_EQ(parseArguments({"--png", "a.png", "--frame", "1"}).request.scale, 1);

    const ParseResult seq =
        parseArguments({"--sequence", "shots", "--from", "10", "--to", "30", "--every=5"});
    ASSERT_EQ(seq.outcome, CommandOutcome::Run) << seq.error;
    EXPECT_EQ(seq.request.output, RenderOutput::Sequence);
    EXPECT_EQ(seq.request.path, "shots");
    EXPECT_EQ(seq.request.from, 10);
    EXPECT_EQ(seq.request.to, 30);
    EXPECT_EQ(seq.request.every, 5);
    EXPECT_EQ(parseArguments({"--sequence", "s", "--from", "1", "--to", "2"}).request.every, 1);
}

// The extension alone chooses the format, in any case; a video always plays
// in real time, a picture every 4 frames.
TEST(ParseArguments, ReadsAVideoAndItsFormatFromTheExtension) {
    struct Case {
        const char* path;
        VideoFormat format;
    };
    const Case cases[] = {
        {"clip.webm", VideoFormat::WebM},
        {"out/clip.MP4", VideoFormat::Mp4},
        {"a.b.WebM", VideoFormat::WebM},
        {"./x.mp4", VideoFormat::Mp4},
    };
    for (const Case& c : cases) {
        const ParseResult video = parseArguments({"--video", c.path, "--from", "8", "--to", "20"});
        ASSERT_EQ(video.outcome, CommandOutcome::Run) << c.path << ": " << video.error;
        EXPECT_EQ(video.request.output, RenderOutput::Video);
        EXPECT_EQ(video.request.path, c.path);
        EXPECT_EQ(video.request.videoFormat, c.format) << c.path;
        EXPECT_EQ(video.request.from, 8);
        EXPECT_EQ(video.request.to, 20);
        EXPECT_EQ(video.request.every, 4);
    }
    for (const char* path : {"clip.mkv", "clip", "-", ".webm", "dir/.mp4", "clip.webm/", "x.mp4.gz",
                             "dir.webm/clip"}) {
        const ParseResult video = parseArguments({"--video", path, "--from", "0", "--to", "1"});
        EXPECT_EQ(video.outcome, CommandOutcome::Error) << path;
        EXPECT_NE(video.error.find(".webm"), std::string::npos) << video.error;
    }
}

TEST(SequenceName, NumbersInOrderWithAtLeastSixDigits) {
    struct Case {
        std::int64_t index, count;
        const char* name;
    };
    const Case cases[] = {
        {0, 1, "digitloom-000000.png"},
        {41, 100, "digitloom-000041.png"},
        {999999, 1000000, "digitloom-999999.png"},
        {7, 1000001, "digitloom-0000007.png"},
        {1000000, 1000001, "digitloom-1000000.png"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sequenceName(c.index, c.count), c.name) << c.index << " of " << c.count;
}

TEST(ParseArguments, HelpAndVersionWinWhereTheyAreMet) {
    EXPECT_EQ(parseArguments({"--frame", "x", "--help"}).outcome, CommandOutcome::Error);
    EXPECT_EQ(parseArguments({"--help", "--frame", "x"}).outcome, CommandOutcome::Help);
    EXPECT_EQ(parseArguments({"--png", "a", "--version"}).outcome, CommandOutcome::Version);
    EXPECT_EQ(parseArguments({"--help=yes"}).outcome, CommandOutcome::Error);
    EXPECT_EQ(parseArguments({"-h"}).outcome, CommandOutcome::Help);
    EXPECT_EQ(parseArguments({"--frame", "1", "-V"}).outcome, CommandOutcome::Version);
}

} // namespace
} // namespace digitloom
