/*
 * Makes and removes temporary folders and reads back what programs left in them; a non-empty path
 * marks a ScratchDir as the owner of its folder.
 */
#include "support/scratch.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace testkit {

ScratchDir::ScratchDir(const std::string& prefix) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern =
        std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/" + prefix + ".XXXXXX";
    // mkdtemp fills in the six X's in place, so pattern holds the real name only after this call.
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot make a scratch folder " + pattern);
    path = pattern;
}

ScratchDir::ScratchDir(ScratchDir&& other) noexcept : path(std::move(other.path)) {
    // A moved-from path may keep its text, and the destructor would then delete the folder the new
    // object owns.
    other.path.clear();
}

ScratchDir::~ScratchDir() {
    std::error_code ignored;
    if (!path.empty())
        std::filesystem::remove_all(path, ignored);
}

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> entriesOf(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace testkit
