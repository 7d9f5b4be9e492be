// Test kit for digitloom-render: running the tool with its output captured,
// and decoding the files it writes with the same libraries a viewer would
// use. Processes and scratch folders come from tests/support.
#pragma once

#include "page/page.h"
#include "support/process.h"
#include "support/scratch.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace rendertest {

using testkit::entriesOf;
using testkit::Finished;
using testkit::readFile;
using testkit::ScratchDir;

// Runs the digitloom-render built beside these tests with args and waits for
// it. A fileSizeLimit of 0 or more is set as its RLIMIT_FSIZE, in bytes,
// which makes its writes past it fail.
inline Finished runTool(const std::vector<std::string>& args, long fileSizeLimit = -1) {
    testkit::Launch launch{.argv = {DIGITLOOM_RENDER_BINARY}, .fileSizeLimit = fileSizeLimit};
    launch.argv.insert(launch.argv.end(), args.begin(), args.end());
    return testkit::run(launch);
}

// The same, run in the folder dir.
inline Finished runToolIn(const std::filesystem::path& dir, const std::vector<std::string>& args) {
    testkit::Launch launch{.argv = {"/bin/sh", "-c", "cd \"$0\" && exec \"$@\"", dir.string(),
                                    DIGITLOOM_RENDER_BINARY}};
    launch.argv.insert(launch.argv.end(), args.begin(), args.end());
    return testkit::run(launch);
}

// What a run wrote on stderr less its progress lines, which a run that takes
// over a second writes first (more often under the sanitizers).
inline std::string withoutProgress(const std::string& err) {
    std::string kept;
    for (std::size_t start = 0; start < err.size();) {
        const std::size_t end = std::min(err.find('\n', start), err.size() - 1) + 1;
        const std::string line = err.substr(start, end - start);
        if (line.rfind("digitloom-render: frame ", 0) != 0)
            kept += line;
        start = end;
    }
    return kept;
}

// A PNG as stored: its header fields and, for a paletted 8-bit image, the
// indices row by row and the PLTE entries. ok is false when libpng refused it.
struct StoredPng {
    bool ok = false;
    std::uint32_t width = 0, height = 0;
    int colourType = -1, bitDepth = 0;
    std::vector<std::uint8_t> indices;
    std::vector<digitloom::Rgb> palette;
};
StoredPng readPng(const std::filesystem::path& path);

// A video as a player decodes it, with libavformat and libavcodec: what its
// one stream says it is, and each picture in RGB. The pictures are converted
// from the stored Y'CbCr by the BT.709 limited-range equations in floating
// point, each pixel taking the chroma sample whose area holds it (no
// interpolation), so that they show what was stored. ok is false, with
// FFmpeg's reason in error, when it cannot be read.
struct DecodedVideo {
    bool ok = false;
    std::string error;
    std::string container;   // the demuxer's name list, "matroska,webm" or "mov,mp4,..."
    std::string codec;       // "vp9", "h264"
    std::string profile;     // "Profile 1", "High"
    std::string pixelFormat; // "yuv444p", "yuv420p"
    std::string colourSpace, colourRange; // "bt709", "tv"
    int width = 0, height = 0;
    int rateNum = 0, rateDen = 1;                      // the stream's average frame rate
    std::vector<double> seconds;                       // each picture's time
    std::vector<std::vector<digitloom::Rgb>> pictures; // row-major, width x height
};
DecodedVideo decodeVideo(const std::filesystem::path& path);

} // namespace rendertest
