// Where digitloom-render writes, without ever clobbering what the path names:
//
// - A new path or an ordinary file: the bytes go to a temporary file beside
//   it (same folder, so the final rename stays on one file system and is
//   atomic), and only a complete file is renamed over it, with the mode the
//   old file had. The temporary file is removed on every other way out.
// - A symbolic link is followed (through any chain of them), and its target
//   is written as above; the link stays.
// - Anything else (a device, a FIFO, a terminal) is written straight
//   through, and its errors are reported.
// - "-" is standard output, written straight through, refused when it is a
//   terminal.
#pragma once

#include "render/fault.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace digitloom {

struct PendingFile {
    std::string path;     // what the bytes end up in: the file or device itself, links followed
    std::string tempPath; // the file being written, ".NAME.XXXXXX" beside path; empty when straight
    std::FILE* file = nullptr;
    bool ownsFile = true;   // false for standard output, which stays open
    int writeError = 0;     // errno of the first failed write; 0 while all went well
    bool noClobber = false; // an existing file is never replaced
    bool committed = false;

    PendingFile() = default;
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;
    ~PendingFile(); // closes, and removes the temporary file unless committed
};

// Opens path for writing as above. A fault when it cannot be written: its
// folder is missing or closed to us, it is a folder, or it is "-" and
// standard output is a terminal. With noClobber, also when it names an
// existing file (links followed), and the commit then never replaces a file
// that has appeared since.
Fault openPending(PendingFile& out, const std::string& path, bool noClobber = false);

// Appends bytes. A failed write is noted in writeError, every later one is
// skipped, and the commit reports the first failure.
void writePending(PendingFile& out, const void* bytes, std::size_t count);

// For formats that go back to fill in what they learn at the end: whether
// the write position can be moved (the temporary file, and devices that
// allow it; not a pipe, a FIFO or a terminal).
bool pendingSeekable(const PendingFile& out);

// Moves the write position as lseek does (whence SEEK_SET, SEEK_CUR or
// SEEK_END) and returns it, in bytes from the start; -1 when it cannot be
// moved or an earlier write failed. A failed move fails the commit as a
// failed write does.
std::int64_t seekPending(PendingFile& out, std::int64_t offset, int whence);

// Hands the bytes written so far to the system, so that the file read anew
// by its path holds them. A failure is noted as a failed write is.
void flushPending(PendingFile& out);

// Flushes the bytes out. A temporary file is synced to disk, closed and
// renamed over path; on failure it is removed and path is left as it was,
// and the fault names the first failed write, if any.
Fault commitPending(PendingFile& out);

} // namespace digitloom
