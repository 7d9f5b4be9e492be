// Output files that appear whole or not at all. The bytes go to a temporary
// file beside the target (same folder, so the final rename stays on one file
// system and is atomic); only a complete file is renamed over the target, and
// the temporary file is removed on every other way out.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

namespace digitloom {

struct PendingFile {
    std::string path;     // where the file appears once complete
    std::string tempPath; // the file being written: ".NAME.XXXXXX" beside it
    std::FILE* file = nullptr;
    int writeError = 0; // errno of the first failed write; 0 while all went well
    bool committed = false;

    PendingFile() = default;
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;
    ~PendingFile(); // closes and removes the temporary file unless committed
};

// Creates the temporary file for path. False, with a one-line message, when
// path cannot be written: its folder is missing or closed to us, or path is a
// folder itself.
bool openPending(PendingFile& out, const std::string& path, std::string& message);

// Appends bytes. After a failed write every later one fails too, and the
// commit reports the first failure.
bool writePending(PendingFile& out, const void* bytes, std::size_t count);

// Flushes the bytes to disk, closes the file and renames it over path. On
// failure the temporary file is removed and path is left as it was.
bool commitPending(PendingFile& out, std::string& message);

} // namespace digitloom
