/*
 * Looks up formats by name or extension, and gives their names and descriptions for messages, all
 * from kFormats.
 */
#include "render/formats.h"

#include <cctype>

namespace digitloom {

std::optional<FileFormat> formatNamed(const std::string& name) {
    std::string lower = name;
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const FormatFacts& n : kFormats)
        if (lower == n.name)
            return n.format;
    return std::nullopt;
}

std::optional<FileFormat> formatOfExtension(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t dot = path.rfind('.');
    // Refuses a dot in a folder's name, as in "a.b/clip", and one that opens the file name, as in
    // "out/.webm". "clip." passes here, but formatNamed matches no empty name.
    if (dot == std::string::npos || dot <= nameStart)
        return std::nullopt;
    return formatNamed(path.substr(dot + 1));
}

const char* formatName(FileFormat format) {
    return factsOf(format).name;
}

const char* formatDescription(FileFormat format) {
    return factsOf(format).description;
}

std::string formatList(FormatList which, const char* prefix) {
    std::string list;
    std::size_t left = 0;
    for (const FormatFacts& f : kFormats)
        left += which == FormatList::All || f.codec != nullptr;
    for (const FormatFacts& f : kFormats) {
        if (which != FormatList::All && f.codec == nullptr)
            continue;
        list += prefix;
        list += f.name;
        if (which == FormatList::VideosWithCodecs)
            list += std::string(" (") + f.codec + ")";
        --left;
        // `left` is now the number of names still to come: with four it goes 3, 2, 1, 0, giving ",
        // ", ", ", " or " and nothing.
        list += left > 1 ? ", " : left == 1 ? " or " : "";
    }
    return list;
}

} // namespace digitloom
