// The user's settings file read, added to and replaced in one step: the
// file-system half of adding the saver to the daemon's list.
#include "saver/hack_list.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace digitloom {
namespace {

// Replaces target by a file holding text, with the given permissions (or
// the new file's, less the umask), written beside it and renamed over it.
bool replaceFile(const std::filesystem::path& target, const std::string& text,
                 std::optional<mode_t> mode, std::string& error) {
    namespace fs = std::filesystem;
    // A name of its own beside the file, so that the rename stays on one file
    // system and replaces the file in one step.
    fs::path temporary;
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        temporary = target;
        temporary += ".digitloom-" + std::to_string(getpid()) + "-" + std::to_string(attempt);
        fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0) {
        error = "cannot write beside " + target.string() + ": " + std::strerror(errno);
        return false;
    }
    bool written = !mode || fchmod(fd, *mode) == 0;
    for (std::size_t done = 0; written && done < text.size();) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        written = n > 0;
        if (written)
            done += static_cast<std::size_t>(n);
    }
    written = written && fsync(fd) == 0;
    const int savedErrno = errno;
    written = close(fd) == 0 && written;
    if (!written || rename(temporary.c_str(), target.c_str()) != 0) {
        const int cause = written ? errno : savedErrno;
        unlink(temporary.c_str());
        error = "cannot write " + target.string() + ": " + std::strerror(cause);
        return false;
    }
    return true;
}

} // namespace

HackListOutcome addToHackListFile(const std::filesystem::path& file, const std::string& command,
                                  std::string& error) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path target = file;
    for (int links = 0; links < 40 && fs::is_symlink(target, ec); ++links) {
        const fs::path link = fs::read_symlink(target, ec);
        target = link.is_absolute() ? link : target.parent_path() / link;
    }
    std::string text;
    mode_t mode = 0666; // for a new file, less the umask
    struct stat st {};
    if (stat(target.c_str(), &st) == 0) {
        std::ifstream in(target, std::ios::binary);
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (!in.good() && !in.eof()) {
            error = "cannot read " + target.string();
            return HackListOutcome::Failed;
        }
        mode = st.st_mode & 07777;
    } else if (errno != ENOENT) {
        error = "cannot read " + target.string() + ": " + std::strerror(errno);
        return HackListOutcome::Failed;
    }

    const HackListEdit edit = addToHackList(text, command);
    if (!edit.added)
        return HackListOutcome::AlreadyThere;

    if (!replaceFile(target, edit.text, st.st_mode == 0 ? std::nullopt : std::optional(mode),
                     error))
        return HackListOutcome::Failed;
    return HackListOutcome::Added;
}

} // namespace digitloom
