#include "render/output.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace digitloom {
namespace {

Fault cannotWrite(const std::string& path, int error) {
    return Fault("cannot write '" + path + "': " + std::strerror(error));
}

// The mode a newly created file gets from open(): 0666 less the umask. mkstemp
// makes its file 0600, which would hide the output from other users.
mode_t newFileMode() {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

Fault notReplacing(const std::string& path) {
    return Fault("not replacing '" + path + "', which exists");
}

// Puts the temporary file in place. Without clobbering, atomically only
// where an existing file stays: renameat2 refuses one, and where the file
// system lacks that, link does.
int putInPlace(const PendingFile& out) {
    if (!out.noClobber)
        return std::rename(out.tempPath.c_str(), out.path.c_str()) == 0 ? 0 : errno;
    if (renameat2(AT_FDCWD, out.tempPath.c_str(), AT_FDCWD, out.path.c_str(), RENAME_NOREPLACE) ==
        0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    if (link(out.tempPath.c_str(), out.path.c_str()) != 0)
        return errno;
    unlink(out.tempPath.c_str());
    return 0;
}

void discard(PendingFile& out) {
    if (out.file && out.ownsFile)
        std::fclose(out.file);
    out.file = nullptr;
    if (!out.tempPath.empty()) {
        unlink(out.tempPath.c_str());
        out.tempPath.clear();
    }
}

// The path that the links at `path` lead to, in as many steps as it takes; a
// missing last target is fine (it is created). False, with errno set, for a
// loop of links.
bool followLinks(const std::string& path, std::string& target) {
    target = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return true;
        std::vector<char> link(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
        const ssize_t n = readlink(target.c_str(), link.data(), link.size());
        if (n < 0 || static_cast<std::size_t>(n) >= link.size())
            return true; // changed under us: let the open that follows report it
        const std::string next(link.data(), static_cast<std::size_t>(n));
        const std::size_t slash = target.rfind('/');
        target = next[0] == '/' || slash == std::string::npos ? next
                                                              : target.substr(0, slash + 1) + next;
    }
    errno = ELOOP;
    return false;
}

// Creates the temporary file ".NAME.XXXXXX" beside out.path, of the given
// mode. `asked` is the path as given, for the message.
Fault openBeside(PendingFile& out, mode_t mode, const std::string& asked) {
    const std::size_t slash = out.path.rfind('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const std::string pattern =
        out.path.substr(0, nameStart) + "." + out.path.substr(nameStart) + ".XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    const int fd = mkstemp(buffer.data());
    if (fd < 0)
        return cannotWrite(asked, errno);
    out.tempPath = buffer.data();
    out.file = fdopen(fd, "wb");
    if (!out.file || fchmod(fd, mode) != 0) {
        Fault fault = cannotWrite(asked, errno);
        if (!out.file)
            close(fd);
        discard(out);
        return fault;
    }
    return {};
}

} // namespace

PendingFile::~PendingFile() {
    if (!committed)
        discard(*this);
}

Fault openPending(PendingFile& out, const std::string& path, bool noClobber) {
    if (path == "-") {
        if (isatty(STDOUT_FILENO))
            return Fault("cannot write '-': standard output is a terminal");
        out.path = path;
        out.file = stdout;
        out.ownsFile = false;
        return {};
    }
    std::string target;
    if (!followLinks(path, target))
        return cannotWrite(path, errno);
    struct stat st;
    const bool exists = stat(target.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode))
        return cannotWrite(path, EISDIR);
    if (noClobber && exists && S_ISREG(st.st_mode))
        return notReplacing(path);
    out.path = target;
    out.noClobber = noClobber;
    if (exists && !S_ISREG(st.st_mode)) {
        out.file = std::fopen(target.c_str(), "wb");
        return out.file ? Fault() : cannotWrite(path, errno);
    }
    return openBeside(out, exists ? st.st_mode & 07777 : newFileMode(), path);
}

void writePending(PendingFile& out, const void* bytes, std::size_t count) {
    if (out.writeError != 0)
        return;
    errno = 0;
    if (std::fwrite(bytes, 1, count, out.file) != count)
        out.writeError = errno != 0 ? errno : EIO;
}

bool pendingSeekable(const PendingFile& out) {
    return out.file && lseek(fileno(out.file), 0, SEEK_CUR) >= 0;
}

std::int64_t seekPending(PendingFile& out, std::int64_t offset, int whence) {
    if (out.writeError != 0)
        return -1;
    if (fseeko(out.file, static_cast<off_t>(offset), whence) != 0) {
        out.writeError = errno;
        return -1;
    }
    const off_t position = ftello(out.file);
    if (position < 0) {
        out.writeError = errno;
        return -1;
    }
    return position;
}

void flushPending(PendingFile& out) {
    if (out.writeError == 0 && std::fflush(out.file) != 0)
        out.writeError = errno != 0 ? errno : EIO;
}

Fault commitPending(PendingFile& out) {
    if (out.writeError == 0 && std::fflush(out.file) != 0)
        out.writeError = errno;
    if (out.tempPath.empty()) { // written straight through
        if (out.ownsFile && std::fclose(out.file) != 0 && out.writeError == 0)
            out.writeError = errno;
        out.file = nullptr;
        out.committed = true;
        return out.writeError == 0 ? Fault() : cannotWrite(out.path, out.writeError);
    }
    if (out.writeError == 0 && fsync(fileno(out.file)) != 0)
        out.writeError = errno;
    if (std::fclose(out.file) != 0 && out.writeError == 0)
        out.writeError = errno;
    out.file = nullptr;
    if (out.writeError == 0)
        out.writeError = putInPlace(out);
    if (out.writeError != 0) {
        Fault fault = out.noClobber && out.writeError == EEXIST
                          ? notReplacing(out.path)
                          : cannotWrite(out.path, out.writeError);
        discard(out);
        return fault;
    }
    out.committed = true;
    return {};
}

} // namespace digitloom
