// Scratch folders for the tests, and reading back what was written in them.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace testkit {

// A fresh folder under TMPDIR (or /tmp), named prefix.XXXXXX, removed with
// everything in it when this goes away, however the test ends.
struct ScratchDir {
    std::filesystem::path path;

    explicit ScratchDir(const std::string& prefix = "digitloom-test");
    ~ScratchDir();
    ScratchDir(ScratchDir&& other) noexcept;
    ScratchDir& operator=(ScratchDir&&) = delete;
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
};

// The whole content of a file (empty when it cannot be read).
std::string readFile(const std::filesystem::path& path);

// The names of the entries in a folder, sorted.
std::vector<std::string> entriesOf(const std::filesystem::path& dir);

} // namespace testkit
