// The command line of digitloom-render: what to render and where, read from
// the arguments with no side effects, and the arithmetic that turns times
// into frames and frame steps into GIF delays.
#pragma once

#include "cli/command_line.h"
#include "render/formats.h"
#include "render/progress.h"
#include "timing/frames.h"

#include <cstdint>
#include <string>
#include <vector>

namespace digitloom {

// A video shows every 4th frame, 50 a second: the animation in real time.
inline constexpr int kVideoEvery = 4;
inline constexpr int kVideoFramesPerSecond = kFramesPerSecond / kVideoEvery;

// Pictures are scaled up by whole factors, each page pixel a scale x scale
// block: 8 makes 6400 x 4800.
inline constexpr int kMaxScale = 8;

// One run of the tool: a file of one format (formats.h), or a sequence of
// PNGs. A PNG is the page once `frame` whole frames have been painted (0 is
// the cleared page with the first ramp). A GIF holds one image for each of
// the frames from, from + every, ... up to `to` inclusive, a sequence is a
// PNG for each of them in a folder, and a video a picture for each (every is
// then always kVideoEvery).
struct RenderRequest {
    FileFormat format = FileFormat::Png;
    bool sequence = false; // PNGs into the folder `path`
    std::string path;      // the file to write, or the sequence's folder
    int scale = 1;
    std::int64_t frame = 0;
    std::int64_t from = 0, to = 0, every = 1;
    ProgressMode progress = ProgressMode::Auto;
    bool noClobber = false;     // never replace an existing file
    bool clearSequence = false; // remove another run's numbered images first
};

using ParseResult = ParsedCommand<RenderRequest>;

// Reads the arguments after the program name, as cli/command_line.h does.
// --help and --version (-h, -V) win as soon as they are met; otherwise the
// first fault met is reported.
ParseResult parseArguments(const std::vector<std::string>& args);

// The delay after each GIF image, in the format's 10 ms units, for an image
// every `every` frames: every frames' time rounded to 10 ms steps (a half step to
// the even one), at least 20 ms, and at most the format's 655.35 s.
int gifDelayCentiseconds(std::int64_t every);

// The help text, which lists the options that parseArguments reads, and the
// version with its copyright and licence, each ending in a newline.
std::string helpText();
std::string versionText();

} // namespace digitloom
