/*
 * Names the images of a numbered sequence and readies the folder they go into. The folder check
 * parses each entry's name back to an index, then rebuilds the name from that index, which tells
 * the images this run would overwrite from strays. Both refusals come before the first removal, so
 * a refused folder keeps its images.
 */
#include "render/sequence.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace digitloom {
namespace {

constexpr std::size_t kMinDigits = 6;

// The index a numbered image's name holds, as some run of any length may
// have written it; -1 for any other name, and the largest index for a
// number too long to hold.
std::int64_t indexOfName(const std::string& name) {
    const std::string prefix = "digitloom-", suffix = ".png";
    // The length test also keeps the digit count below from wrapping.
    if (name.size() < prefix.size() + kMinDigits + suffix.size() || !name.starts_with(prefix) ||
        !name.ends_with(suffix))
        return -1;
    const std::string digits =
        name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return -1;
    // Eighteen digits fit in 64 bits; stoll could throw on a longer run.
    return digits.size() > 18 ? INT64_MAX : std::stoll(digits);
}

} // namespace

std::string sequenceName(std::int64_t index, std::int64_t count) {
    std::string number = std::to_string(index);
    // The last index sets the width: a count of 1000001 ends at 1000000, so index 5 becomes
    // 0000005.
    const std::size_t digits = std::max(kMinDigits, std::to_string(count - 1).size());
    // The min keeps the unsigned subtraction from wrapping when index has more digits than the
    // last one.
    number.insert(0, digits - std::min(digits, number.size()), '0');
    return "digitloom-" + number + ".png";
}

Fault prepareSequenceFolder(const std::string& folder, std::int64_t count, bool clear,
                            bool noClobber) {
    if (mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST)
        return Fault("cannot make the folder '" + folder + "': " + std::strerror(errno));
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return Fault("cannot read the folder '" + folder + "': " + std::strerror(errno));
    std::vector<std::string> stray;
    std::int64_t overwritten = 0;
    for (const dirent* entry; (entry = readdir(dir)) != nullptr;) {
        const std::string name = entry->d_name;
        const std::int64_t index = indexOfName(name);
        if (index < 0)
            continue;
        // The index alone is not enough: with a count of 1000, digitloom-0000005.png parses as 5
        // but would be written as digitloom-000005.png, so it is a stray.
        if (index < count && name == sequenceName(index, count))
            ++overwritten;
        else
            stray.push_back(name);
    }
    closedir(dir);
    if (noClobber && overwritten > 0)
        return Fault("not replacing the " + std::to_string(overwritten) + " numbered images in '" +
                     folder + "' that this run would write");
    if (!stray.empty() && !clear)
        return Fault("'" + folder + "' holds " + std::to_string(stray.size()) +
                     " numbered images that this run would not replace, from another run: "
                     "give --force to remove them first, or another folder");
    // Stops at the first failure; strays removed before it stay gone.
    for (const std::string& name : stray)
        if (unlink((folder + "/" + name).c_str()) != 0)
            return Fault("cannot remove '" + folder + "/" + name + "': " + std::strerror(errno));
    return {};
}

} // namespace digitloom
