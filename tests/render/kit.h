// Test kit for digitloom-render: running a program to completion with its
// output captured, scratch folders, and decoding the files the tool writes
// with the same libraries a viewer would use.
#pragma once

#include "page/page.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace rendertest {

struct Finished {
    int status = -1; // the exit status, or 128 + the signal that ended it
    std::string out, err;
};

// Runs program with args and waits for it. A fileSizeLimit of 0 or more is
// set as the child's RLIMIT_FSIZE, in bytes, which makes its writes past it
// fail.
Finished runProgram(const std::string& program, const std::vector<std::string>& args,
                    long fileSizeLimit = -1);

// Runs the digitloom-render built beside these tests.
inline Finished runTool(const std::vector<std::string>& args, long fileSizeLimit = -1) {
    return runProgram(DIGITLOOM_RENDER_BINARY, args, fileSizeLimit);
}

// A fresh folder under TMPDIR (or /tmp), removed with everything in it.
struct ScratchDir {
    std::filesystem::path path;
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
};

// The names of the entries in a folder, sorted.
std::vector<std::string> entriesOf(const std::filesystem::path& dir);

std::string readFile(const std::filesystem::path& path);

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

} // namespace rendertest
