#include "saver/safe_replace.h"
#include "saver/file_handle.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <stdio.h> // renameat2
#include <sys/xattr.h>

namespace digitloom {
namespace {

namespace fs = std::filesystem;

bool writeAll(int fd, const std::string& text) {
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// SIGINT, SIGTERM and SIGHUP held back while it lives: one that comes
// meanwhile takes effect (ends the program, as it would have) once the file
// beside the user's has been renamed or removed.
struct EndSignalsHeld {
    sigset_t old{};
    EndSignalsHeld() {
        sigset_t held;
        sigemptyset(&held);
        for (const int s : {SIGINT, SIGTERM, SIGHUP})
            sigaddset(&held, s);
        pthread_sigmask(SIG_BLOCK, &held, &old);
    }
    EndSignalsHeld(const EndSignalsHeld&) = delete;
    EndSignalsHeld& operator=(const EndSignalsHeld&) = delete;
    ~EndSignalsHeld() { pthread_sigmask(SIG_SETMASK, &old, nullptr); }
};

// The new file beside the user's. Without a name (O_TMPFILE) where the file
// system allows it, else under a name of its own; removed unless renamed.
struct Beside {
    fs::path folder;
    Fd fd{-1};
    fs::path name; // empty while it has none
    bool renamed = false;
    Beside() = default;
    Beside(const Beside&) = delete;
    Beside& operator=(const Beside&) = delete;
    ~Beside() {
        if (!name.empty() && !renamed)
            unlink(name.c_str());
    }
};

// Gives the file beside a name of its own next to the target, through `make`,
// which creates or links it there and fails with EEXIST where the name is
// taken.
template <typename Make>
bool nameBeside(Beside& beside, const fs::path& target, Make make, std::string& error) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path name = target;
        name += ".digitloom-" + std::to_string(getpid()) + "-" + std::to_string(attempt);
        if (make(name)) {
            beside.name = std::move(name);
            return true;
        }
        if (errno != EEXIST)
            break;
    }
    error = ioFailure("cannot write beside", target, errno);
    return false;
}

bool create(Beside& beside, const fs::path& target, mode_t mode, std::string& error) {
    beside.folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    beside.fd.fd = open(beside.folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
    if (beside.fd.fd >= 0)
        return true;
    // Not every file system has unnamed files: a name of its own, then.
    return nameBeside(
        beside, target,
        [&](const fs::path& name) {
            beside.fd.fd =
                open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
            return beside.fd.fd >= 0;
        },
        error);
}

// The old file's extended attributes (its ACL and security label among them)
// on the new one.
bool copyAttributes(int from, int to) {
    ssize_t size = flistxattr(from, nullptr, 0);
    if (size < 0)
        return errno == ENOTSUP;
    std::vector<char> names(static_cast<std::size_t>(size));
    size = flistxattr(from, names.data(), names.size());
    if (size < 0)
        return false;
    std::vector<char> value;
    for (ssize_t at = 0; at < size; at += static_cast<ssize_t>(std::strlen(&names[at])) + 1) {
        const char* name = &names[static_cast<std::size_t>(at)];
        const ssize_t length = fgetxattr(from, name, nullptr, 0);
        if (length < 0)
            return false;
        value.resize(static_cast<std::size_t>(length));
        if (fgetxattr(from, name, value.data(), value.size()) != length ||
            fsetxattr(to, name, value.data(), value.size(), 0) != 0)
            return false;
    }
    return true;
}

// Who owns the new file, and its mode: the old file's; for a new one, the
// folder's owner and group when run as root (a user's own file stays
// theirs), and the mode open() gives, less the umask.
bool takeOldFacts(const Beside& beside, const fs::path& target, const FileSnapshot& read,
                  std::string& error) {
    struct stat owner = read.status;
    if (!read.exists && (geteuid() != 0 || stat(beside.folder.c_str(), &owner) != 0))
        return true;
    if ((owner.st_uid != geteuid() || owner.st_gid != getegid()) &&
        fchown(beside.fd.fd, owner.st_uid, owner.st_gid) != 0) {
        error = ioFailure("cannot keep the owner and group of", target, errno);
        return false;
    }
    if (!read.exists)
        return true;
    if (fchmod(beside.fd.fd, read.status.st_mode & 07777) != 0) {
        error = ioFailure("cannot keep the mode of", target, errno);
        return false;
    }
    Fd old(open(target.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (old.fd < 0 || !copyAttributes(old.fd, beside.fd.fd)) {
        error = ioFailure("cannot keep the extended attributes of", target, errno);
        return false;
    }
    return true;
}

// Gives an unnamed file a name beside the target, for the rename.
bool name(Beside& beside, const fs::path& target, std::string& error) {
    if (!beside.name.empty())
        return true;
    const std::string self = "/proc/self/fd/" + std::to_string(beside.fd.fd);
    return nameBeside(
        beside, target,
        [&](const fs::path& name) {
            return linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
        },
        error);
}

// Whether what a rename took away is the file as it was read: the same file,
// not written since (a rename changes its ctime, not its mtime).
bool isFileRead(const fs::path& taken, const FileSnapshot& read) {
    struct stat st {};
    return lstat(taken.c_str(), &st) == 0 && st.st_dev == read.status.st_dev &&
           st.st_ino == read.status.st_ino && st.st_size == read.status.st_size &&
           sameTime(st.st_mtim, read.status.st_mtim);
}

// Renames the new file over the old one, in a way that can tell whether
// another program put a file there since the last look: the two are
// exchanged, so the old one can be looked at under the new one's name, and
// exchanged back if it is not the file read. With no file before, the rename
// fails if one has appeared. (File systems that exchange nothing get a plain
// rename, right after the last look.)
FileStep swapIn(Beside& beside, const fs::path& path, const FileSnapshot& read,
                std::string& error) {
    const unsigned how = read.exists ? RENAME_EXCHANGE : RENAME_NOREPLACE;
    if (renameat2(AT_FDCWD, beside.name.c_str(), AT_FDCWD, path.c_str(), how) != 0) {
        if (errno == EEXIST || (read.exists && errno == ENOENT))
            return FileStep::ChangedMeanwhile;
        if (errno != EINVAL && errno != ENOSYS) {
            error = ioFailure("cannot write", path, errno);
            return FileStep::Failed;
        }
        if (rename(beside.name.c_str(), path.c_str()) != 0) {
            error = ioFailure("cannot write", path, errno);
            return FileStep::Failed;
        }
        beside.renamed = true;
        return FileStep::Done;
    }
    if (!read.exists) {
        beside.renamed = true;
        return FileStep::Done;
    }
    // The old file now has the new one's name, and goes with it.
    if (isFileRead(beside.name, read))
        return FileStep::Done;
    if (renameat2(AT_FDCWD, beside.name.c_str(), AT_FDCWD, path.c_str(), RENAME_EXCHANGE) != 0) {
        // Theirs cannot go back: it stays beside, under a name of its own.
        error = "another program wrote " + path.string() + " meanwhile; its file is " +
                beside.name.string();
        beside.renamed = true;
        return FileStep::Failed;
    }
    return FileStep::ChangedMeanwhile;
}

} // namespace

FileStep replaceIfUnchanged(const fs::path& path, const FileSnapshot& read, const std::string& text,
                            std::string& error) {
    const mode_t mode = read.exists ? read.status.st_mode & 07777 : 0666;
    const EndSignalsHeld held;
    Beside beside;
    if (!create(beside, path, mode, error) || !takeOldFacts(beside, path, read, error))
        return FileStep::Failed;
    if (!writeAll(beside.fd.fd, text) || fsync(beside.fd.fd) != 0) {
        error = ioFailure("cannot write", path, errno);
        return FileStep::Failed;
    }
    if (!name(beside, path, error))
        return FileStep::Failed;
    // The last look before the rename: whatever wrote the file since it was
    // read keeps its change, and the caller reads it again.
    FileSnapshot now;
    std::string unreadable;
    if (readSnapshot(path, now, unreadable) != FileStep::Done || !sameSnapshot(read, now))
        return FileStep::ChangedMeanwhile;
    if (const FileStep step = swapIn(beside, path, read, error); step != FileStep::Done)
        return step;
    Fd folder(open(beside.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.fd < 0 || fsync(folder.fd) != 0) {
        error = ioFailure("wrote, but cannot sync the folder of", path, errno);
        return FileStep::Failed;
    }
    return FileStep::Done;
}

} // namespace digitloom
