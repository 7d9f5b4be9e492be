// The arithmetic and the readings of digitloom-render's command line that the
// files alone cannot show: how steps round, and which spellings
// give which request. Faults in the arguments are covered with the tool
// itself (tool_test.cpp), where the files it leaves can be checked too.
#include "render/moments.h"
#include "render/options.h"
#include "render/sequence.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

namespace digitloom {
namespace {

// A frame lasts 5 ms, so the delay is every / 2 hundredths of a second, held between 2 and 65535.
TEST(GifDelay, IsTheStepIn10msUnitsAHalfToEvenAtLeast20ms) {
    struct Case {
        std::int64_t every;
        int centiseconds;
    };
    // 5 gives 2.5 and 9 gives 4.5, which go down to the even 2 and 4, while 7 gives 3.5 and goes
    // up to 4. 131070 lands exactly on 65535 and 131072 is the first even step past it. The last
    // two rows check that a huge step is capped before it is narrowed to int.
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

// Covers both spellings of a value, as the next argument and after an equals sign. Each outcome is
// asserted first, because the request means something only when it is Run.
TEST(ParseArguments, ReadsEachWayOfAskingForAFile) {
    const ParseResult png = parseArguments({"--png", "a.png", "--frame=300"});
    ASSERT_EQ(png.outcome, CommandOutcome::Run) << png.error;
    EXPECT_EQ(png.request.format, FileFormat::Png);
    EXPECT_FALSE(png.request.sequence);
    EXPECT_EQ(png.request.path, "a.png");
    EXPECT_EQ(png.request.frame, 300);

    // A bare number after --at is in seconds: 12.5 s at 200 frames a second is frame 2500.
    const ParseResult at = parseArguments({"--at=12.5", "--png=b.png"});
    ASSERT_EQ(at.outcome, CommandOutcome::Run) << at.error;
    EXPECT_EQ(at.request.frame, 2500);
    EXPECT_EQ(at.request.path, "b.png");

    // A range may start and end on the same frame. The default step of 4 frames is 20 ms, the
    // shortest delay gifDelayCentiseconds gives.
    const ParseResult gif = parseArguments({"--gif", "c.gif", "--from", "7", "--to", "7"});
    ASSERT_EQ(gif.outcome, CommandOutcome::Run) << gif.error;
    EXPECT_EQ(gif.request.format, FileFormat::Gif);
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
    // Without --scale the factor is 1.
    EXPECT_EQ(parseArguments({"--png", "a.png", "--frame", "1"}).request.scale, 1);

    // A sequence keeps its argument in the same path field as a single file; the sequence flag
    // tells the two apart, since both have the format Png.
    const ParseResult seq =
        parseArguments({"--sequence", "shots", "--from", "10", "--to", "30", "--every=5"});
    ASSERT_EQ(seq.outcome, CommandOutcome::Run) << seq.error;
    EXPECT_TRUE(seq.request.sequence);
    EXPECT_EQ(seq.request.format, FileFormat::Png);
    EXPECT_EQ(seq.request.path, "shots");
    EXPECT_EQ(seq.request.from, 10);
    EXPECT_EQ(seq.request.to, 30);
    EXPECT_EQ(seq.request.every, 5);
    // A sequence takes every frame by default, unlike a GIF, which takes every fourth.
    EXPECT_EQ(parseArguments({"--sequence", "s", "--from", "1", "--to", "2"}).request.every, 1);
}

// The extension alone chooses the format, in any case; a video always plays
// in real time, a picture every 4 frames.
TEST(ParseArguments, ReadsAVideoAndItsFormatFromTheExtension) {
    struct Case {
        const char* path;
        FileFormat format;
    };
    // Only the last extension counts, so a.b.WebM is WebM, and the path is passed on exactly as it
    // was spelled.
    const Case cases[] = {
        {"clip.webm", FileFormat::WebM},
        {"out/clip.MP4", FileFormat::Mp4},
        {"a.b.WebM", FileFormat::WebM},
        {"./x.mp4", FileFormat::Mp4},
    };
    for (const Case& c : cases) {
        const ParseResult video = parseArguments({"--video", c.path, "--from", "8", "--to", "20"});
        ASSERT_EQ(video.outcome, CommandOutcome::Run) << c.path << ": " << video.error;
        EXPECT_FALSE(video.request.sequence);
        EXPECT_EQ(video.request.path, c.path);
        EXPECT_EQ(video.request.format, c.format) << c.path;
        EXPECT_EQ(video.request.from, 8);
        EXPECT_EQ(video.request.to, 20);
        EXPECT_EQ(video.request.every, 4);
    }
    // A name that is nothing but .webm or .mp4 has no extension, a trailing slash leaves no file
    // name, and a dot in a folder's name does not count. Standard output, written as -, has no
    // extension to go by and needs --format.
    for (const char* path : {"clip.mkv", "clip", "-", ".webm", "dir/.mp4", "clip.webm/", "x.mp4.gz",
                             "dir.webm/clip"}) {
        const ParseResult video = parseArguments({"--video", path, "--from", "0", "--to", "1"});
        EXPECT_EQ(video.outcome, CommandOutcome::Error) << path;
        // For paths without .webm in them, such as clip.mkv, the text can only come from the
        // message naming an extension it takes.
        EXPECT_NE(video.error.find(".webm"), std::string::npos) << video.error;
    }
}

// The width is that of the last index, count - 1, and at least six digits, so that sorting by name
// gives the order of the frames.
TEST(SequenceName, NumbersInOrderWithAtLeastSixDigits) {
    struct Case {
        std::int64_t index, count;
        const char* name;
    };
    // With 1000000 files the last index is 999999 and six digits do. One more file makes the last
    // index 1000000, so even index 7 is padded to seven digits.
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

// Arguments are read from left to right, and the first help, version or fault decides the outcome.
// That is why a bad --frame wins before --help and goes unnoticed after it.
TEST(ParseArguments, HelpAndVersionWinWhereTheyAreMet) {
    EXPECT_EQ(parseArguments({"--frame", "x", "--help"}).outcome, CommandOutcome::Error);
    EXPECT_EQ(parseArguments({"--help", "--frame", "x"}).outcome, CommandOutcome::Help);
    // The request lacks a frame here, yet --version is still answered, so what is missing may only
    // be checked once all arguments are read.
    EXPECT_EQ(parseArguments({"--png", "a", "--version"}).outcome, CommandOutcome::Version);
    // A flag that takes no value refuses one.
    EXPECT_EQ(parseArguments({"--help=yes"}).outcome, CommandOutcome::Error);
    EXPECT_EQ(parseArguments({"-h"}).outcome, CommandOutcome::Help);
    EXPECT_EQ(parseArguments({"--frame", "1", "-V"}).outcome, CommandOutcome::Version);
}

// The spellings a script would use: one output option with the format from
// the extension or named, times wherever frames are taken, and the flags.
TEST(ParseArguments, ReadsOutputFormatTimesAndFlags) {
    // frame is for stills, from and to for ranges. A row gives 0 for those it does not use, and
    // the request must have left them at 0.
    struct Case {
        std::vector<std::string> args;
        FileFormat format;
        bool sequence;
        std::int64_t frame, from, to;
        ProgressMode progress;
        bool noClobber, force;
    };
    using enum FileFormat;
    const ProgressMode autoMode = ProgressMode::Auto;
    // Times count 200 frames a second: 1:00 is 12000, 250ms is 50, 01:00:00 is 720000, and
    // 0:01.0025 is 200.5, which rounds to the even 200. Short flags can be joined, as in -nqo,
    // where the o takes the next argument, and -oa.gif carries its value along. A named format
    // beats the extension, so x.gif with --format=webm is WebM. --progress after -q gives Lines.
    const Case cases[] = {
        {{"-o", "a.PNG", "--frame", "7"}, Png, false, 7, 0, 0, autoMode, false, false},
        {{"-oa.gif", "--from", "1s", "--to", "1:00"},
         Gif,
         false,
         0,
         200,
         12000,
         autoMode,
         false,
         false},
        {{"-o", "-", "-f", "mp4", "--from", "0", "--to", "250ms"},
         Mp4,
         false,
         0,
         0,
         50,
         autoMode,
         false,
         false},
        {{"--output=x.gif", "--format=webm", "--from", "8", "--to", "8"},
         WebM,
         false,
         0,
         8,
         8,
         autoMode,
         false,
         false},
        {{"--video", "-", "-f", "webm", "--from", "0", "--to", "1"},
         WebM,
         false,
         0,
         0,
         1,
         autoMode,
         false,
         false},
        {{"-nqo", "a.png", "--at", "0:01.0025"},
         Png,
         false,
         200,
         0,
         0,
         ProgressMode::Quiet,
         true,
         false},
        {{"-q", "--progress", "-o", "a.png", "--frame", "01:00:00"},
         Png,
         false,
         720000,
         0,
         0,
         ProgressMode::Lines,
         false,
         false},
        {{"--sequence", "s", "--force", "--from", "0", "--to", "1"},
         Png,
         true,
         0,
         0,
         1,
         autoMode,
         false,
         true},
    };
    // Each row needs at least two arguments, because the messages print args[1].
    for (const Case& c : cases) {
        const ParseResult p = parseArguments(c.args);
        ASSERT_EQ(p.outcome, CommandOutcome::Run) << c.args[1] << ": " << p.error;
        EXPECT_EQ(p.request.format, c.format) << c.args[1];
        EXPECT_EQ(p.request.sequence, c.sequence) << c.args[1];
        EXPECT_EQ(p.request.frame, c.frame) << c.args[1];
        EXPECT_EQ(p.request.from, c.from) << c.args[1];
        EXPECT_EQ(p.request.to, c.to) << c.args[1];
        EXPECT_EQ(p.request.progress, c.progress) << c.args[1];
        EXPECT_EQ(p.request.noClobber, c.noClobber) << c.args[1];
        // The command line's --force arrives in the request as clearSequence.
        EXPECT_EQ(p.request.clearSequence, c.force) << c.args[1];
    }
}

// A time turns into a frame by the rule the still and the web page share:
// exact decimal, a half frame to the even one.
TEST(FrameOfMoment, ReadsFramesAndTimesWithUnitsOrColons) {
    // bareIsSeconds says how to read a number with neither unit nor colon: as seconds when true,
    // otherwise as a frame.
    struct Case {
        const char* text;
        bool bareIsSeconds;
        std::int64_t frame; // -1: refused
    };
    // A bare 300 is frame 300, or 300 s and so frame 60000. A frame number cannot have a fraction,
    // so 2.5 is refused. With colons, 01:02:03.5 is 3723.5 s, frame 744700. The first field may
    // pass 59, as in 90:00, but later ones need two digits and stay below 60. The last frame lies
    // at 5000000000000 s, which the row in hours, minutes and seconds also reaches exactly; one
    // second more is refused.
    const Case cases[] = {
        {"300", false, 300},
        {"300", true, 60000},
        {"2.5s", false, 500},
        {"2.5", false, -1},
        {"0.0025s", false, 0}, // half a frame, to even
        {"7.5ms", false, 2},   // 1.5 frames, to even
        {"1:30", false, 18000},
        {"01:02:03.5", false, 744700},
        {"1:02:03", true, 744600},
        {"90:00", false, 1080000},
        {"1:60", false, -1},
        {"1:5", false, -1},
        {"1:2:3:4", false, -1},
        {":30", false, -1},
        {"1:30s", false, -1},
        {"-1s", false, -1},
        {"s", false, -1},
        {"ms", false, -1},
        {"5000000000000s", false, kLastFrame},
        {"5000000000001s", false, -1},
        {"1388888888:53:20", false, kLastFrame},
    };
    for (const Case& c : cases) {
        std::int64_t frame = -1;
        const bool read = frameOfMoment(c.text, c.bareIsSeconds, frame);
        // Acceptance is checked in every row, the frame only where the text was accepted, so
        // nothing is asked of the output after a refusal.
        EXPECT_EQ(read, c.frame >= 0) << c.text;
        if (read) {
            EXPECT_EQ(frame, c.frame) << c.text;
        }
    }
}

// Escapes only on a terminal that takes them; nothing off a terminal unless
// asked; and the percentage counts from the first frame.
TEST(Progress, StyleAndLine) {
    using enum ProgressStyle;
    // The arguments are the mode asked for, whether the output is a terminal, and the terminal's
    // type. Lines asks for progress even off a terminal, but on one it is still drawn in place.
    EXPECT_EQ(progressStyle(ProgressMode::Auto, true, "xterm"), InPlace);
    EXPECT_EQ(progressStyle(ProgressMode::Auto, true, "dumb"), InPlacePlain);
    EXPECT_EQ(progressStyle(ProgressMode::Auto, true, ""), InPlacePlain);
    EXPECT_EQ(progressStyle(ProgressMode::Auto, false, "xterm"), None);
    EXPECT_EQ(progressStyle(ProgressMode::Lines, false, "xterm"), Lines);
    EXPECT_EQ(progressStyle(ProgressMode::Lines, true, "xterm"), InPlace);
    EXPECT_EQ(progressStyle(ProgressMode::Quiet, true, "xterm"), None);

    // The range is 1500 frames long, so frame 200750 is halfway; counted from frame 0 it would
    // show 99%. The time is passed in, which keeps the expected text exact.
    Progress p;
    p.firstFrame = 200000;
    p.lastFrame = 201500;
    EXPECT_EQ(progressLine(p, 200000, p.start), "digitloom-render: frame 200000 of 201500 (0%)");
    EXPECT_EQ(progressLine(p, 200750, p.start), "digitloom-render: frame 200750 of 201500 (50%)");
    // The time left follows the images, not the frames: 5 of 10 took 3 s, so the other 5 take
    // about 3 s more, although the frame is already at 100%.
    p.images = 10;
    p.imagesDone = 5;
    EXPECT_EQ(progressLine(p, 201500, p.start + std::chrono::seconds(3)),
              "digitloom-render: frame 201500 of 201500 (100%), image 5 of 10, about 3 s left");
}

// The manual's lists of formats are the program's (render/formats.h): the
// names --format takes, and the extensions in the entries of --output and
// --video, so that a format added to the table without its manual shows here.
TEST(Manual, ListsTheProgramsFormats) {
    std::ifstream file(MANUAL_PAGE);
    ASSERT_TRUE(file) << MANUAL_PAGE;
    std::stringstream read;
    read << file.rdbuf();
    const std::string manual = read.str();

    // ".IR png \", \" gif \", \" webm \" or \" mp4 :", the roff of "png, gif, webm or mp4:".
    std::string names = ".IR";
    // The first name follows the macro directly, the last one follows "or", and those between
    // follow a comma, in the order of kFormats.
    for (std::size_t i = 0; i < std::size(kFormats); ++i)
        names += std::string(i == 0                         ? " "
                             : i + 1 == std::size(kFormats) ? " \" or \" "
                                                            : " \", \" ") +
                 kFormats[i].name;
    // The search runs from the option's heading to the colon that ends the list, so a name too
    // many in the manual fails as well as one too few.
    EXPECT_NE(manual.find("\\-\\-format \" \\fIFORMAT\\fP\"\n" + names + " :\n"), std::string::npos)
        << "the manual's --format does not list: " << names;

    // The extensions an entry names, as ".I .png" or ".IR .gif ,".
    auto extensionsIn = [&](const std::string& entry) {
        // An entry reaches to the next .TP, or to the end of the page if none follows. A heading
        // that is not found gives an empty set, which then fails the comparison.
        const std::size_t start = manual.find(entry);
        const std::size_t end = manual.find("\n.TP", start);
        std::set<std::string> found;
        if (start == std::string::npos)
            return found;
        const std::string text = manual.substr(start, end - start);
        // The newline in each macro ties it to the start of a line, so the same letters within a
        // sentence are not taken for one.
        for (const std::string macro : {"\n.I .", "\n.IR ."})
            for (std::size_t at = text.find(macro); at != std::string::npos;
                 at = text.find(macro, at + 1)) {
                // at stands on the newline, so from is the first letter after the dot: ".IR .gif
                // ," yields gif. The set absorbs an extension that is mentioned twice.
                const std::size_t from = at + macro.size();
                const std::size_t to =
                    text.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789", from);
                found.insert(text.substr(from, to - from));
            }
        return found;
    };
    std::set<std::string> all, videos;
    for (const FormatFacts& f : kFormats) {
        all.insert(f.name);
        if (isVideo(f.format))
            videos.insert(f.name);
    }
    // Comparing whole sets catches an extension the manual lists but the program lacks, as well as
    // the reverse.
    EXPECT_EQ(extensionsIn(".BR \\-o \", \" \\-\\-output"), all);
    EXPECT_EQ(extensionsIn(".BI \\-\\-video \" FILE\""), videos);
}

} // namespace
} // namespace digitloom
