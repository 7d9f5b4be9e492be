// What the settings file's reading and replacing share: a descriptor closed
// when it goes away, a failure as one line, and the facts of a file that
// change whenever anything writes to it or puts another file in its place.
#pragma once

#include <filesystem>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace digitloom {

struct Fd {
    int fd = -1;
    explicit Fd(int f) : fd(f) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (fd >= 0)
            close(fd);
    }
};

// "what path: the system's reason".
std::string ioFailure(const char* what, const std::filesystem::path& path, int cause);

// Whether the two are the same file, not written since: identity, size, and
// the times of the last write and the last change.
bool sameFacts(const struct stat& a, const struct stat& b);
bool sameTime(const timespec& a, const timespec& b);

} // namespace digitloom
