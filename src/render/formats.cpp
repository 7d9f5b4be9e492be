#include "render/formats.h"

#include <cctype>

namespace digitloom {
namespace {

struct Named {
    FileFormat format;
    const char* name;
    const char* description;
};

constexpr Named kFormats[] = {
    {FileFormat::Png, "png", "a PNG"},
    {FileFormat::Gif, "gif", "a GIF"},
    {FileFormat::WebM, "webm", "a WebM video"},
    {FileFormat::Mp4, "mp4", "an MP4 video"},
};

} // namespace

std::optional<FileFormat> formatNamed(const std::string& name) {
    std::string lower = name;
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const Named& n : kFormats)
        if (lower == n.name)
            return n.format;
    return std::nullopt;
}

std::optional<FileFormat> formatOfExtension(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t dot = path.rfind('.');
    if (dot == std::string::npos || dot <= nameStart)
        return std::nullopt;
    return formatNamed(path.substr(dot + 1));
}

const char* formatName(FileFormat format) {
    return kFormats[static_cast<int>(format)].name;
}

const char* formatDescription(FileFormat format) {
    return kFormats[static_cast<int>(format)].description;
}

} // namespace digitloom
