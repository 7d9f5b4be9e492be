/*
 * Reads a file whole together with its stat facts, and tells whether it held still meanwhile.
 * readSnapshot takes the facts on both sides of the read and reports a change if they differ;
 * sameSnapshot compares two such readings, and changingNow flags one whose file was written
 * moments ago. A missing file is not a failure: it gives Done with the snapshot freshly reset.
 */
#include "saver/file_handle.h"
#include "saver/safe_replace.h"

#include <cerrno>
#include <cstring>
#include <ctime>

#include <fcntl.h>

namespace digitloom {
namespace {

namespace fs = std::filesystem;

const char* kindOf(mode_t mode) {
    return S_ISDIR(mode)                    ? "a folder"
           : S_ISFIFO(mode)                 ? "a FIFO"
           : S_ISCHR(mode) || S_ISBLK(mode) ? "a device"
           : S_ISSOCK(mode)                 ? "a socket"
                                            : "not a regular file";
}

bool readAll(int fd, std::string& text) {
    char buffer[16384];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        // A signal arriving before any data came is no failure, so the read is tried again.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        text.append(buffer, static_cast<std::size_t>(n));
    }
}

} // namespace

std::string ioFailure(const char* what, const fs::path& path, int cause) {
    return std::string(what) + " " + path.string() + ": " + std::strerror(cause);
}

bool sameTime(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool sameFacts(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           sameTime(a.st_mtim, b.st_mtim) && sameTime(a.st_ctim, b.st_ctim);
}

FileStep readSnapshot(const fs::path& path, FileSnapshot& snapshot, std::string& error) {
    // Reset first, because readAll appends to the text.
    snapshot = FileSnapshot{};
    if (stat(path.c_str(), &snapshot.status) != 0) {
        if (errno == ENOENT)
            return FileStep::Done;
        error = ioFailure("cannot read", path, errno);
        return FileStep::Failed;
    }
    // Not opened at all unless a regular file: opening a FIFO waits for a
    // writer, and opening a device may do something.
    if (!S_ISREG(snapshot.status.st_mode)) {
        error = path.string() + " is " + kindOf(snapshot.status.st_mode) + ", not a settings file";
        return FileStep::Failed;
    }
    // The path may name something else by now than at the stat above: with O_NONBLOCK a FIFO opens
    // without waiting for a writer, and O_NOCTTY keeps a terminal from becoming the controlling
    // one.
    Fd fd(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat before {
    }, after{};
    // The chain stops at the first call that fails, so errno still holds its cause. The first
    // fstat must precede the read, or a write during it could go unnoticed.
    if (fd.fd < 0 || fstat(fd.fd, &before) != 0 || !readAll(fd.fd, snapshot.text) ||
        fstat(fd.fd, &after) != 0) {
        error = ioFailure("cannot read", path, errno);
        return FileStep::Failed;
    }
    // Judged on the open descriptor, so it holds for the file actually read.
    if (!S_ISREG(before.st_mode)) {
        error = path.string() + " is " + kindOf(before.st_mode) + ", not a settings file";
        return FileStep::Failed;
    }
    snapshot.exists = true;
    snapshot.status = after;
    // Read whole only if nothing wrote to it meanwhile and all of it came.
    return sameFacts(before, after) && snapshot.text.size() == std::size_t(after.st_size)
               ? FileStep::Done
               : FileStep::ChangedMeanwhile;
}

bool sameSnapshot(const FileSnapshot& a, const FileSnapshot& b) {
    if (a.exists != b.exists)
        return false;
    // The text is compared too, as two writes within one clock tick can leave equal sizes and
    // times. Two missing files are the same.
    return !a.exists || (sameFacts(a.status, b.status) && a.text == b.text);
}

bool changingNow(const FileSnapshot& snapshot) {
    if (!snapshot.exists)
        return false;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const timespec& changed = snapshot.status.st_mtim;
    // The nanosecond part may be negative: written at 10.995 s and seen at 11.005 s gives 1000 -
    // 990 = 10 ms, which counts as changing. A write time well in the future gives a negative age
    // and does not.
    const long long ageMs =
        (now.tv_sec - changed.tv_sec) * 1000LL + (now.tv_nsec - changed.tv_nsec) / 1'000'000;
    // A writer that truncates and then writes takes well under this; a file
    // written this recently is read again a little later.
    return ageMs >= 0 && ageMs < 20;
}

} // namespace digitloom
