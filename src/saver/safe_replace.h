// Replacing a file that the user owns (their settings) in one step, without
// ever losing what another program writes to it meanwhile: the file is read
// whole, the new text goes to a file beside it that already has the old one's
// owner, group, mode and extended attributes, and that file is renamed over
// the old one only if the old one is still exactly what was read. Otherwise
// nothing is replaced and the caller reads again.
#pragma once

#include <filesystem>
#include <string>

#include <sys/stat.h>

namespace digitloom {

// A file as read: whether it was there, its whole text, and the facts that
// change whenever anything writes to it or puts another file in its place.
struct FileSnapshot {
    bool exists = false;
    std::string text;
    struct stat status {};
};

// How a step on the file went: ChangedMeanwhile when another program wrote to
// it under the step's hands, and then nothing was replaced.
enum class FileStep { Done, ChangedMeanwhile, Failed };

// Reads `path` whole (missing: exists is false). Anything but a regular file
// (a folder, a FIFO, a device) fails, and is never waited on. `error` gets
// one line.
FileStep readSnapshot(const std::filesystem::path& path, FileSnapshot& snapshot,
                      std::string& error);

// Whether two readings are of the same file with the same text.
bool sameSnapshot(const FileSnapshot& a, const FileSnapshot& b);

// Whether something wrote to the file so recently that it may be writing
// still (an editor or a script that truncates it and then writes).
bool changingNow(const FileSnapshot& snapshot);

// Puts `text` in place of the file at `path`, last read as `read`, keeping
// its owner, group, mode and extended attributes (a new file: the folder's
// owner and group when run as root, and the mode 0666 less the umask). The
// file beside it never has more permissions than the final one, is removed
// if SIGINT, SIGTERM or SIGHUP comes meanwhile (they wait until it is
// renamed or removed), and has no name at all where the file system allows
// it until the moment of the rename, so that not even a killed run leaves it
// behind. ChangedMeanwhile when the file is no longer `read`. The folder is
// synced after the rename. `error` gets one line.
FileStep replaceIfUnchanged(const std::filesystem::path& path, const FileSnapshot& read,
                            const std::string& text, std::string& error);

} // namespace digitloom
