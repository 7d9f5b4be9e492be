// digitloom-render as a user runs it: the files it writes, decoded with libpng
// and giflib and compared with the page of the pattern code in this process,
// and what it does with bad input.
#include "kit.h"

#include "pattern/pattern.h"
#include "render/options.h"
#include "render/sequence.h"
#include "version.h"

#include <gif_lib.h>
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <thread>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

namespace rendertest {
namespace {

using namespace digitloom;
namespace fs = std::filesystem;

struct Pattern {
    PatternRun run;
    const Page& after(std::int64_t frame) {
        runTo(run, frame);
        return *run.page;
    }
};

std::vector<Rgb> shownPalette(const Page& fb) {
    std::vector<Rgb> colours;
    for (ColourWord word : fb.palette)
        colours.push_back(colourWordToRgb(word));
    return colours;
}

std::vector<std::uint8_t> indicesOf(const Page& fb) {
    return {fb.pixels.begin(), fb.pixels.end()};
}

// Frame 0 is the cleared page and the first ramp; by 300 the ramp has turned
// twice, so the palette in the file must be the turned one.
TEST(RenderPng, IsTheIndexedPageAndPaletteOfTheFrame) {
    ScratchDir dir;
    Pattern pattern;
    for (int frame : {0, 300}) {
        const auto path = dir.path / ("frame" + std::to_string(frame) + ".png");
        const Finished run = runTool({"--frame", std::to_string(frame), "--png", path});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, "");

        const StoredPng png = readPng(path);
        ASSERT_TRUE(png.ok);
        EXPECT_EQ(png.width, 800u);
        EXPECT_EQ(png.height, 600u);
        EXPECT_EQ(png.colourType, PNG_COLOR_TYPE_PALETTE);
        EXPECT_EQ(png.bitDepth, 8);
        ASSERT_EQ(png.palette.size(), 256u);

        const Page& fb = pattern.after(frame);
        EXPECT_TRUE(png.indices == indicesOf(fb)) << "page differs at frame " << frame;
        EXPECT_EQ(png.palette, shownPalette(fb)) << "at frame " << frame;
    }
    EXPECT_NE(readPng(dir.path / "frame0.png").palette, readPng(dir.path / "frame300.png").palette);
}

TEST(RenderPng, AtSecondsIsTheSameFileAsItsFrame) {
    ScratchDir dir;
    ASSERT_EQ(runTool({"--frame=300", "--png", dir.path / "frame.png"}).status, 0);
    ASSERT_EQ(runTool({"--at", "1.5", "--png=" + (dir.path / "at.png").string()}).status, 0);
    EXPECT_EQ(readFile(dir.path / "frame.png"), readFile(dir.path / "at.png"));
}

// Frame 10^15 lies a whole number of 8,000-frame periods past frame 8,000,
// so it shows that frame's page, through the ramp as it stands after
// 120 x 10^15 values.
TEST(RenderPng, TheLastFrameIsThePageOfAWholeNumberOfPeriodsEarlier) {
    ScratchDir dir;
    const auto path = dir.path / "last.png";
    const Finished run = runTool({"--frame", std::to_string(kLastFrame), "--png", path});
    ASSERT_EQ(run.status, 0) << run.err;
    const StoredPng png = readPng(path);
    ASSERT_TRUE(png.ok);
    auto straight = std::make_unique<Page>();
    PatternState state;
    startPattern(state, *straight);
    paintFrames(state, *straight, 8000);
    EXPECT_TRUE(png.indices == indicesOf(*straight));
    Pattern far;
    EXPECT_EQ(png.palette, shownPalette(far.after(kLastFrame)));
}

// What the output path names decides how it is written: ordinary files are
// replaced whole (keeping their mode), links are followed and stay links,
// anything else is written straight through, "-" is standard output.
TEST(RenderOutput, EachKindOfTargetIsWrittenWithoutClobberingIt) {
    ScratchDir dir;
    const auto reference = dir.path / "reference.png";
    ASSERT_EQ(runTool({"--frame", "40", "--png", reference}).status, 0);
    const std::string png = readFile(reference);
    ASSERT_FALSE(png.empty());
    const mode_t mask = umask(0);
    umask(mask);
    auto modeOf = [](const fs::path& p) {
        struct stat st {};
        return lstat(p.c_str(), &st) == 0 ? st.st_mode : mode_t(0);
    };

    struct Case {
        const char* kind;
        std::function<bool(const fs::path&)> make; // false: the kind cannot be made here
        int status;
        std::function<void(const fs::path&, const Finished&)> check;
    };
    const std::vector<Case> cases = {
        {"a new path", [](const fs::path&) { return true; }, 0,
         [&](const fs::path& p, const Finished&) {
             EXPECT_EQ(readFile(p), png);
             EXPECT_EQ(modeOf(p) & 07777, 0666 & ~mask);
         }},
        {"an ordinary file of mode 600",
         [](const fs::path& p) {
             std::ofstream(p) << "old";
             return chmod(p.c_str(), 0600) == 0;
         },
         0,
         [&](const fs::path& p, const Finished&) {
             EXPECT_EQ(readFile(p), png);
             EXPECT_EQ(modeOf(p) & 07777, 0600u);
         }},
        {"a link to an ordinary file",
         [](const fs::path& p) {
             std::ofstream(p.string() + ".target") << "old";
             fs::create_symlink(p.filename().string() + ".target", p);
             return true;
         },
         0,
         [&](const fs::path& p, const Finished&) {
             EXPECT_TRUE(S_ISLNK(modeOf(p)));
             EXPECT_EQ(readFile(p.string() + ".target"), png);
         }},
        {"a link to a link to a missing file",
         [](const fs::path& p) {
             fs::create_symlink(p.filename().string() + ".next", p);
             fs::create_symlink(p.parent_path() / "missing.png", p.string() + ".next");
             return true;
         },
         0,
         [&](const fs::path& p, const Finished&) {
             EXPECT_TRUE(S_ISLNK(modeOf(p)));
             EXPECT_TRUE(S_ISLNK(modeOf(p.string() + ".next")));
             EXPECT_EQ(readFile(p.parent_path() / "missing.png"), png);
         }},
        {"a device that is always full", // as /dev/full, made here so no test touches /dev
         [](const fs::path& p) { return mknod(p.c_str(), S_IFCHR | 0666, makedev(1, 7)) == 0; }, 1,
         [&](const fs::path& p, const Finished& run) {
             EXPECT_NE(run.err.find("No space left on device"), std::string::npos) << run.err;
             EXPECT_TRUE(S_ISCHR(modeOf(p)));
         }},
        {"standard output, a file", [](const fs::path&) { return true; }, 0,
         [&](const fs::path& p, const Finished& run) {
             EXPECT_EQ(run.out, png);
             EXPECT_FALSE(fs::exists(p.parent_path() / "-"));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        ScratchDir here;
        const auto target = here.path / "out.png";
        if (!c.make(target))
            continue; // making a device needs root
        const bool toStdout = std::string(c.kind).rfind("standard output", 0) == 0;
        std::vector<std::string> args = {"--frame", "40", "--png",
                                         toStdout ? "-" : target.string()};
        const Finished run = toStdout ? runToolIn(here.path, args) : runTool(args);
        EXPECT_EQ(run.status, c.status) << run.err;
        c.check(target, run);
        for (const auto& name : entriesOf(here.path))
            EXPECT_NE(name.rfind(".out.png.", 0), 0u) << "a temporary file was left: " << name;
    }
}

// A FIFO is written straight through, to whoever reads it.
TEST(RenderOutput, AFifoIsWrittenStraightThrough) {
    ScratchDir dir;
    ASSERT_EQ(runTool({"--frame", "40", "--png", dir.path / "reference.png"}).status, 0);
    const auto fifo = dir.path / "pipe";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string read;
    std::thread reader([&] { read = readFile(fifo); });
    const Finished run = runTool({"--frame", "40", "--png", fifo});
    reader.join();
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(read, readFile(dir.path / "reference.png"));
    struct stat st {};
    ASSERT_EQ(lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// An image is no use on a terminal: "-" is refused there.
TEST(RenderOutput, StandardOutputOnATerminalIsRefused) {
    testkit::Process tool = testkit::Process::startOnTerminal(
        {.argv = {DIGITLOOM_RENDER_BINARY, "--frame", "1", "--png", "-"}});
    const int status = tool.waitExit();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    std::string shown;
    char buffer[256];
    for (ssize_t n; (n = ::read(tool.terminal(), buffer, sizeof buffer)) > 0;)
        shown.append(buffer, static_cast<std::size_t>(n));
    EXPECT_NE(shown.find("standard output is a terminal"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("PNG"), std::string::npos) << "image bytes reached the terminal";
}

// Each page pixel becomes a scale x scale block of the same index.
bool scaledFrom(const std::vector<std::uint8_t>& scaled, const Page& page, int k) {
    if (scaled.size() != page.pixels.size() * std::size_t(k * k))
        return false;
    for (int y = 0; y < kPageHeight * k; ++y)
        for (int x = 0; x < kPageWidth * k; ++x)
            if (scaled[std::size_t(y) * std::size_t(kPageWidth * k) + std::size_t(x)] !=
                page.pixels[std::size_t((y / k) * kPageWidth + x / k)])
                return false;
    return true;
}

TEST(RenderPng, ScaledIsEachPixelAsABlock) {
    ScratchDir dir;
    const auto path = dir.path / "big.png";
    const Finished run = runTool({"--frame", "300", "--png", path, "--scale", "3"});
    ASSERT_EQ(run.status, 0) << run.err;
    const StoredPng png = readPng(path);
    ASSERT_TRUE(png.ok);
    EXPECT_EQ(png.width, 2400u);
    EXPECT_EQ(png.height, 1800u);
    Pattern pattern;
    const Page& page = pattern.after(300);
    EXPECT_TRUE(scaledFrom(png.indices, page, 3));
    EXPECT_EQ(png.palette, shownPalette(page));
}

// A sequence is the PNG of each frame, numbered in order.
TEST(RenderSequence, IsThePngOfEachFrameNumberedInOrder) {
    ScratchDir dir;
    const auto folder = dir.path / "shots";
    const Finished run =
        runTool({"--sequence", folder, "--from", "280", "--to", "300", "--every", "10"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(entriesOf(folder),
              (std::vector<std::string>{"digitloom-000000.png", "digitloom-000001.png",
                                        "digitloom-000002.png"}));
    for (int i = 0; i < 3; ++i) {
        const auto still = dir.path / ("still" + std::to_string(i) + ".png");
        ASSERT_EQ(runTool({"--frame", std::to_string(280 + 10 * i), "--png", still}).status, 0);
        EXPECT_EQ(readFile(folder / sequenceName(i, 3)), readFile(still)) << "image " << i;
    }
}

// Owns what DGifOpenFileName returns.
struct GifCloser {
    void operator()(GifFileType* gif) const { DGifCloseFile(gif, nullptr); }
};
using GifPtr = std::unique_ptr<GifFileType, GifCloser>;

// The whole GIF at path, read with giflib; null, with giflib's reason in
// error, when it cannot be read.
GifPtr readGif(const std::filesystem::path& path, std::string& error) {
    int code = 0;
    GifPtr gif(DGifOpenFileName(path.c_str(), &code));
    if (!gif) {
        error = GifErrorString(code);
        return nullptr;
    }
    if (DGifSlurp(gif.get()) != GIF_OK) {
        error = GifErrorString(gif->Error);
        return nullptr;
    }
    return gif;
}

bool loopsForever(const GifFileType& gif) {
    // giflib files the extensions met before the first image under that image.
    const SavedImage& first = gif.SavedImages[0];
    for (int i = 0; i + 1 < first.ExtensionBlockCount; ++i) {
        const ExtensionBlock& app = first.ExtensionBlocks[i];
        const ExtensionBlock& data = first.ExtensionBlocks[i + 1];
        if (app.Function == APPLICATION_EXT_FUNC_CODE && app.ByteCount == 11 &&
            std::string(reinterpret_cast<char*>(app.Bytes), 11) == "NETSCAPE2.0" &&
            data.Function == CONTINUE_EXT_FUNC_CODE && data.ByteCount == 3)
            return data.Bytes[0] == 1 && data.Bytes[1] == 0 && data.Bytes[2] == 0;
    }
    return false;
}

// A GIF as a viewer shows it: each image drawn over the last (none is
// disposed of), its transparent pixels left alone, its colours from its own
// table or else the global one. Returns the screen after each image.
std::vector<std::vector<Rgb>> decodeScreens(const GifFileType& gif) {
    std::vector<Rgb> screen(std::size_t(gif.SWidth) * std::size_t(gif.SHeight), Rgb{0, 0, 0});
    std::vector<std::vector<Rgb>> screens;
    for (int i = 0; i < gif.ImageCount; ++i) {
        const SavedImage& image = gif.SavedImages[i];
        const GifImageDesc& d = image.ImageDesc;
        const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif.SColorMap;
        GraphicsControlBlock control{};
        control.TransparentColor = NO_TRANSPARENT_COLOR;
        DGifSavedExtensionToGCB(const_cast<GifFileType*>(&gif), i, &control);
        EXPECT_NE(control.DisposalMode, DISPOSE_BACKGROUND) << "image " << i;
        EXPECT_NE(control.DisposalMode, DISPOSE_PREVIOUS) << "image " << i;
        for (int y = 0; y < d.Height; ++y)
            for (int x = 0; x < d.Width; ++x) {
                const int index = image.RasterBits[y * d.Width + x];
                if (index == control.TransparentColor)
                    continue;
                const GifColorType& c = map->Colors[index];
                screen[std::size_t((d.Top + y) * gif.SWidth + d.Left + x)] = {c.Red, c.Green,
                                                                              c.Blue};
            }
        screens.push_back(screen);
    }
    return screens;
}

// The page as the window shows it, pixel by pixel.
std::vector<Rgb> shownPage(const Page& page) {
    std::vector<Rgb> shown;
    for (std::uint8_t index : page.pixels)
        shown.push_back(colourWordToRgb(page.palette[index]));
    return shown;
}

// Frames 280, 290 and 300 straddle the ramp's first turns (near frames 282
// and 290), so every image recolours the page; each must still decode to
// exactly its frame. A step of 10 frames is 50 ms: 5 in the format's 10 ms
// units.
TEST(RenderGif, ThreeImagesWithDelaysLoopAndDecodeToTheirFrames) {
    ScratchDir dir;
    const auto path = dir.path / "clip.gif";
    const Finished run = runTool({"--gif", path, "--from", "280", "--to", "300", "--every", "10"});
    ASSERT_EQ(run.status, 0) << run.err;

    std::string error;
    const GifPtr gif = readGif(path, error);
    ASSERT_TRUE(gif) << error;
    EXPECT_EQ(gif->SWidth, 800);
    EXPECT_EQ(gif->SHeight, 600);
    ASSERT_EQ(gif->ImageCount, 3);
    EXPECT_TRUE(loopsForever(*gif));
    ASSERT_NE(gif->SColorMap, nullptr);

    const std::vector<std::vector<Rgb>> screens = decodeScreens(*gif);
    Pattern pattern;
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE("image " + std::to_string(i));
        GraphicsControlBlock control;
        ASSERT_EQ(DGifSavedExtensionToGCB(gif.get(), i, &control), GIF_OK);
        EXPECT_EQ(control.DelayTime, 5);
        const Page& page = pattern.after(280 + 10 * i);
        EXPECT_TRUE(screens[std::size_t(i)] == shownPage(page));
    }
    // The one table holds the colours the clip shows, at most 32, in as few
    // bits as name them.
    EXPECT_LE(gif->SColorMap->BitsPerPixel, 5);
    EXPECT_EQ(gif->SavedImages[0].ImageDesc.Width, 800) << "the first image is the whole page";
}

// Between turns of the palette, each image holds only what changed: a
// rectangle with the unchanged pixels transparent, and no colour table of its
// own. Frames 200-240 come before the first turn, near frame 282.
TEST(RenderGif, BetweenTurnsImagesHoldOnlyWhatChanged) {
    ScratchDir dir;
    const auto path = dir.path / "calm.gif";
    ASSERT_EQ(runTool({"--gif", path, "--from", "200", "--to", "240", "--every", "4"}).status, 0);
    std::string error;
    const GifPtr gif = readGif(path, error);
    ASSERT_TRUE(gif) << error;
    ASSERT_EQ(gif->ImageCount, 11);
    const std::vector<std::vector<Rgb>> screens = decodeScreens(*gif);
    Pattern pattern;
    for (int i = 0; i < gif->ImageCount; ++i) {
        SCOPED_TRACE("image " + std::to_string(i));
        EXPECT_TRUE(screens[std::size_t(i)] == shownPage(pattern.after(200 + 4 * i)));
        if (i == 0)
            continue;
        GraphicsControlBlock control;
        ASSERT_EQ(DGifSavedExtensionToGCB(gif.get(), i, &control), GIF_OK);
        EXPECT_NE(control.TransparentColor, NO_TRANSPARENT_COLOR);
        EXPECT_EQ(gif->SavedImages[i].ImageDesc.ColorMap, nullptr);
    }
    // The ten images after the first take less than an eighth of what ten
    // whole images would.
    const auto single = dir.path / "single.gif";
    ASSERT_EQ(runTool({"--gif", single, "--from", "200", "--to", "200"}).status, 0);
    const std::size_t whole = readFile(single).size();
    EXPECT_LT(readFile(path).size() - whole, 10 * whole / 8);
}

// gifsicle -O3, the best optimiser at hand, may not shrink our GIFs by more
// than 2%: before the first turn of the palette, and where the images recolour
// the whole page and draw every colour. They still decode to exactly the
// page at every image.
TEST(RenderGif, AsSmallAsGifsicleMakesIt) {
    ScratchDir dir;
    for (const auto& [from, to] : {std::pair{200, 280}, std::pair{1000, 1100}}) {
        SCOPED_TRACE("frames " + std::to_string(from) + "-" + std::to_string(to));
        const auto ours = dir.path / "ours.gif", best = dir.path / "best.gif";
        ASSERT_EQ(runTool({"-o", ours, "--from", std::to_string(from), "--to", std::to_string(to)})
                      .status,
                  0);
        const Finished optimised =
            testkit::run({.argv = {"gifsicle", "-O3", ours.string(), "-o", best.string()}});
        ASSERT_EQ(optimised.status, 0) << "gifsicle: " << optimised.err;
        const double size = double(fs::file_size(ours));
        EXPECT_GE(double(fs::file_size(best)), 0.98 * size);

        std::string error;
        const GifPtr gif = readGif(ours, error);
        ASSERT_TRUE(gif) << error;
        const std::vector<std::vector<Rgb>> screens = decodeScreens(*gif);
        Pattern pattern;
        for (int i = 0; i < gif->ImageCount; ++i)
            ASSERT_TRUE(screens[std::size_t(i)] == shownPage(pattern.after(from + 4 * i)))
                << "image " << i;
    }
}

TEST(RenderGif, ScaledImagesAreEachPixelAsABlock) {
    ScratchDir dir;
    const auto path = dir.path / "big.gif";
    const Finished run = runTool({"--gif", path, "--from", "290", "--to", "290", "--scale", "2"});
    ASSERT_EQ(run.status, 0) << run.err;
    std::string error;
    const GifPtr gif = readGif(path, error);
    ASSERT_TRUE(gif) << error;
    EXPECT_EQ(gif->SWidth, 1600);
    EXPECT_EQ(gif->SHeight, 1200);
    ASSERT_EQ(gif->ImageCount, 1);
    const SavedImage& image = gif->SavedImages[0];
    ASSERT_EQ(image.ImageDesc.Width, 1600);
    ASSERT_EQ(image.ImageDesc.Height, 1200);
    // The indices are the table's, not the page's: compared as colours.
    Pattern pattern;
    const Page& page = pattern.after(290);
    const std::vector<Rgb> shown = shownPage(page);
    const std::vector<Rgb> screen = decodeScreens(*gif)[0];
    bool blocks = true;
    for (int y = 0; y < 1200; ++y)
        for (int x = 0; x < 1600; ++x)
            blocks = blocks && screen[std::size_t(y * 1600 + x)] ==
                                   shown[std::size_t((y / 2) * kPageWidth + x / 2)];
    EXPECT_TRUE(blocks);
}

// Every bad input ends with status 2 and a line on stderr (and one pointing
// to --help), every failure to write with status 1 and one line, and each
// leaves the folder as it found it: no output, no temporary file, and an
// output that was already there unchanged.
TEST(RenderTool, BadInputWritesNothing) {
    struct Case {
        const char* what;
        std::vector<std::string> args; // "@" stands for the scratch folder
        bool existingOutput = false;   // out.png, .gif, .webm and .mp4 are there beforehand
        long fileSizeLimit = -1;
        bool atRunTime = false; // found only when writing, not in the arguments
    };
    const Case cases[] = {
        {"no arguments", {}},
        {"unknown option", {"--frame", "3", "--png", "@/out.png", "--bogus"}},
        {"stray argument", {"--frame", "3", "--png", "@/out.png", "extra"}},
        {"missing value", {"--png", "@/out.png", "--frame"}},
        {"negative frame", {"--frame", "-5", "--png", "@/out.png"}},
        {"non-numeric frame", {"--frame", "12x", "--png", "@/out.png"}},
        {"frame past the last", {"--frame", "1000000000000001", "--png", "@/out.png"}},
        {"time past the last", {"--at", "5000000000000.01", "--png", "@/out.png"}},
        {"negative time", {"--at", "-1", "--png", "@/out.png"}},
        {"time with exponent", {"--at", "1e3", "--png", "@/out.png"}},
        {"frame and time", {"--frame", "3", "--at", "1", "--png", "@/out.png"}},
        {"png without frame", {"--png", "@/out.png"}},
        {"png and gif", {"--frame", "3", "--png", "@/out.png", "--gif", "@/out.gif"}},
        {"png and sequence", {"--frame", "3", "--png", "@/out.png", "--sequence", "@/shots"}},
        {"sequence without to", {"--sequence", "@/shots", "--from", "0"}},
        {"scale zero", {"--frame", "3", "--png", "@/out.png", "--scale", "0"}},
        {"scale past 8", {"--frame", "3", "--png", "@/out.png", "--scale", "9"}},
        {"to before from", {"--gif", "@/out.gif", "--from", "10", "--to", "9"}},
        {"every zero", {"--gif", "@/out.gif", "--from", "0", "--to", "9", "--every", "0"}},
        {"gif without to", {"--gif", "@/out.gif", "--from", "0"}},
        {"video of another format", {"--video", "@/out.avi", "--from", "0", "--to", "8"}},
        {"video with no extension", {"--video", "@/out", "--from", "0", "--to", "8"}},
        {"video to standard output", {"--video", "-", "--from", "0", "--to", "8"}},
        {"png named as a gif", {"--png", "@/out.gif", "--frame", "3"}},
        {"video and format disagree", {"--video", "@/out.webm", "-f", "png", "--frame", "3"}},
        {"output of unknown format", {"-o", "@/out.tiff", "--frame", "3"}},
        {"standard output without format", {"-o", "-", "--frame", "3"}},
        {"unknown format", {"-o", "@/out.png", "-f", "jpeg", "--frame", "3"}},
        {"time past a minute", {"-o", "@/out.gif", "--from", "1:60", "--to", "2:00"}},
        {"force without sequence", {"-o", "@/out.gif", "--from", "0", "--to", "8", "--force"}},
        {"no clobber, output kept", {"-n", "-o", "@/out.png", "--frame", "3"}, true, -1, true},
        {"no clobber gif, output kept",
         {"-o", "@/out.gif", "--from", "0", "--to", "8", "--no-clobber"},
         true,
         -1,
         true},
        {"video with every", {"--video", "@/out.webm", "--from", "0", "--to", "8", "--every", "2"}},
        {"video without from", {"--video", "@/out.mp4", "--to", "8"}},
        {"video and gif",
         {"--video", "@/out.mp4", "--gif", "@/out.gif", "--from", "0", "--to", "8"}},
        {"missing folder", {"--frame", "3", "--png", "@/missing/out.png"}, false, -1, true},
        {"output is a folder", {"--frame", "3", "--png", "@"}, false, -1, true},
        {"bad input, output kept", {"--frame", "x", "--png", "@/out.png"}, true},
        {"png write fails, output kept",
         {"--frame", "300", "--png", "@/out.png"},
         true,
         4096,
         true},
        {"gif write fails, output kept",
         {"--gif", "@/out.gif", "--from", "300", "--to", "310"},
         true,
         100000,
         true},
        {"webm write fails, output kept",
         {"--video", "@/out.webm", "--from", "300", "--to", "308"},
         true,
         100000,
         true},
        {"mp4 write fails, output kept",
         {"--video", "@/out.mp4", "--from", "300", "--to", "308"},
         true,
         100000,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        const std::string old = "what was there before\n";
        const char* outputs[] = {"out.png", "out.gif", "out.webm", "out.mp4"};
        for (const char* name : outputs)
            if (c.existingOutput)
                std::ofstream(dir.path / name) << old;
        const auto before = entriesOf(dir.path);
        std::vector<std::string> args;
        for (std::string a : c.args) {
            if (const auto at = a.find('@'); at != std::string::npos)
                a.replace(at, 1, dir.path.string());
            args.push_back(a);
        }
        const Finished run = runTool(args, c.fileSizeLimit);
        EXPECT_EQ(run.status, c.atRunTime ? 1 : 2) << run.err;
        const std::string said = withoutProgress(run.err);
        const std::string pointer = "Try 'digitloom-render --help' for more information.\n";
        const bool usage = !c.atRunTime;
        EXPECT_EQ(said.rfind("digitloom-render: ", 0), 0u) << run.err;
        EXPECT_EQ(said.ends_with(pointer), usage) << run.err;
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), usage ? 2 : 1) << run.err;
        EXPECT_EQ(entriesOf(dir.path), before);
        for (const char* name : outputs)
            if (c.existingOutput) {
                EXPECT_EQ(readFile(dir.path / name), old) << name;
            }
    }
}

TEST(RenderTool, HelpAndVersionGoToStdout) {
    const Finished help = runTool({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("Usage: digitloom-render ", 0), 0u) << help.out;
    EXPECT_EQ(help.err, "");
    std::istringstream lines(help.out);
    for (std::string line; std::getline(lines, line);)
        EXPECT_LT(line.size(), 80u) << line;
    // GNU's form: the name and version, then the copyright and the licence.
    const Finished version = runTool({"--frame", "3", "--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind(std::string("digitloom-render (digitloom) ") + kVersion + "\n" +
                                    "Copyright (C) ",
                                0),
              0u)
        << version.out;
    EXPECT_NE(version.out.find("License MIT"), std::string::npos) << version.out;
    EXPECT_EQ(runTool({"-h"}).out, help.out);
    EXPECT_EQ(runTool({"-V"}).out, version.out);
}

} // namespace
} // namespace rendertest
