#include "render/output.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace digitloom {
namespace {

std::string cannotWrite(const std::string& path, int error) {
    return "cannot write '" + path + "': " + std::strerror(error);
}

// The mode a newly created file gets from open(): 0666 less the umask. mkstemp
// makes its file 0600, which would hide the output from other users.
mode_t newFileMode() {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

void discard(PendingFile& out) {
    if (out.file) {
        std::fclose(out.file);
        out.file = nullptr;
    }
    if (!out.tempPath.empty()) {
        unlink(out.tempPath.c_str());
        out.tempPath.clear();
    }
}

} // namespace

PendingFile::~PendingFile() {
    if (!committed)
        discard(*this);
}

bool openPending(PendingFile& out, const std::string& path, std::string& message) {
    struct stat st;
    if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        message = cannotWrite(path, EISDIR);
        return false;
    }
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::string pattern = folder + "." + name + ".XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    const int fd = mkstemp(buffer.data());
    if (fd < 0) {
        message = cannotWrite(path, errno);
        return false;
    }
    out.path = path;
    out.tempPath = buffer.data();
    out.file = fdopen(fd, "wb");
    if (!out.file || fchmod(fd, newFileMode()) != 0) {
        message = cannotWrite(path, errno);
        if (!out.file)
            close(fd);
        discard(out);
        return false;
    }
    return true;
}

bool writePending(PendingFile& out, const void* bytes, std::size_t count) {
    if (out.writeError != 0)
        return false;
    errno = 0;
    if (std::fwrite(bytes, 1, count, out.file) != count) {
        out.writeError = errno != 0 ? errno : EIO;
        return false;
    }
    return true;
}

bool commitPending(PendingFile& out, std::string& message) {
    if (out.writeError == 0 && std::fflush(out.file) != 0)
        out.writeError = errno;
    if (out.writeError == 0 && fsync(fileno(out.file)) != 0)
        out.writeError = errno;
    if (std::fclose(out.file) != 0 && out.writeError == 0)
        out.writeError = errno;
    out.file = nullptr;
    if (out.writeError == 0 && std::rename(out.tempPath.c_str(), out.path.c_str()) != 0)
        out.writeError = errno;
    if (out.writeError != 0) {
        message = cannotWrite(out.path, out.writeError);
        discard(out);
        return false;
    }
    out.committed = true;
    return true;
}

} // namespace digitloom
