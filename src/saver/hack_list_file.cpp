// The user's settings file read, added to and replaced in one step: the
// file-system half of adding the saver to the daemon's list.
#include "saver/hack_list.h"
#include "saver/safe_replace.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <random>
#include <thread>

#include <unistd.h>

namespace digitloom {
namespace {

namespace fs = std::filesystem;

// The settings dialogs of the daemon (the older one's name too): each reads
// the file once when it opens and writes its own list over it whole.
constexpr const char* kDialogs[] = {"xscreensaver-settings", "xscreensaver-demo"};

// A settings dialog that `uid` runs: its process number, or 0.
long dialogOf(uid_t uid) {
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator("/proc", ec)) {
        const std::string pid = entry.path().filename();
        if (pid.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream status(entry.path() / "status");
        std::string line;
        // "Uid:" and the real, effective, saved and file-system user ids.
        unsigned long real = static_cast<unsigned long>(-1);
        while (std::getline(status, line))
            if (line.rfind("Uid:", 0) == 0) {
                real = std::strtoul(line.c_str() + 4, nullptr, 10);
                break;
            }
        std::string program;
        std::getline(std::ifstream(entry.path() / "cmdline"), program, '\0');
        program = fs::path(program).filename();
        for (const char* dialog : kDialogs)
            if (real == uid && program == dialog)
                return std::stol(pid);
    }
    return 0;
}

// Whose file it is: its owner's, or for a new file, the folder's.
uid_t ownerOf(const fs::path& target, const FileSnapshot& read) {
    if (read.exists)
        return read.status.st_uid;
    struct stat folder {};
    const fs::path parent = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    return stat(parent.c_str(), &folder) == 0 ? folder.st_uid : geteuid();
}

fs::path followLinks(const fs::path& file) {
    std::error_code ec;
    fs::path target = file;
    for (int links = 0; links < 40 && fs::is_symlink(target, ec); ++links) {
        const fs::path link = fs::read_symlink(target, ec);
        target = link.is_absolute() ? link : target.parent_path() / link;
    }
    return target;
}

// Reading and replacing again when the file changed meanwhile: enough for a
// program that rewrites it now and then, bounded for one that never stops.
constexpr int kAttempts = 40;
constexpr auto kSettle = std::chrono::milliseconds(60);

// Whether the mode is still in the file a little after it was put there: a
// program that read the file just before the rename and writes its own text
// over it just after (as a settings dialog does) has taken it out again.
bool stillThere(const fs::path& target, const std::string& mode) {
    std::this_thread::sleep_for(kSettle);
    FileSnapshot now;
    std::string error;
    return readSnapshot(target, now, error) == FileStep::Done && now.exists &&
           addToHackList(now.text, mode).change == HackListChange::Unchanged;
}

} // namespace

HackListOutcome addToHackListFile(const fs::path& file, const std::string& mode,
                                  std::string& error) {
    const fs::path target = followLinks(file);
    // Each wait a little different, so as not to keep step with a writer.
    std::minstd_rand jitter(static_cast<unsigned>(getpid()));
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        if (attempt > 0)
            std::this_thread::sleep_for(kSettle / 3 + kSettle * (jitter() % 100) / 100);
        FileSnapshot read;
        const FileStep step = readSnapshot(target, read, error);
        if (step == FileStep::Failed)
            return HackListOutcome::Failed;
        if (step == FileStep::ChangedMeanwhile || changingNow(read))
            continue;
        const HackListEdit edit = addToHackList(read.text, mode);
        if (edit.change == HackListChange::Unchanged)
            return HackListOutcome::AlreadyThere;
        if (const long dialog = dialogOf(ownerOf(target, read)); dialog != 0) {
            error = "xscreensaver-settings is open (process " + std::to_string(dialog) +
                    ") and writes its own list over " + target.string() +
                    " when it next saves: close it, then run this again";
            return HackListOutcome::Failed;
        }
        const FileStep replaced = replaceIfUnchanged(target, read, edit.text, error);
        if (replaced == FileStep::Failed)
            return HackListOutcome::Failed;
        if (replaced == FileStep::Done && stillThere(target, mode))
            return edit.change == HackListChange::Added ? HackListOutcome::Added
                                                        : HackListOutcome::Named;
    }
    error = target.string() + " kept changing while it was read: run this again when it is still";
    return HackListOutcome::Failed;
}

} // namespace digitloom
