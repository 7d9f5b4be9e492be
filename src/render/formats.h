// The kinds of file digitloom-render writes, named as its command line names
// them: by a file's extension or outright (--format). kFormats is their one
// home: the enum, the help, the messages, the bash completion and the manual's
// lists follow it (tests/render/ hold the completion and the manual to it).
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace digitloom {

enum class FileFormat { Png, Gif, WebM, Mp4 };

struct FormatFacts {
    FileFormat format;
    const char* name;        // as --format takes it, and the extension after the dot
    const char* description; // for messages: "a WebM video"
    const char* codec;       // a video's codec; null for the other formats
};

// In the order of FileFormat, whose value is a format's place here.
inline constexpr FormatFacts kFormats[] = {
    {FileFormat::Png, "png", "a PNG", nullptr},
    {FileFormat::Gif, "gif", "a GIF", nullptr},
    {FileFormat::WebM, "webm", "a WebM video", "VP9"},
    {FileFormat::Mp4, "mp4", "an MP4 video", "H.264"},
};
static_assert([] {
    for (std::size_t i = 0; i < std::size(kFormats); ++i)
        if (static_cast<std::size_t>(kFormats[i].format) != i)
            return false;
    return std::size(kFormats) == static_cast<std::size_t>(FileFormat::Mp4) + 1;
}());

constexpr const FormatFacts& factsOf(FileFormat format) {
    return kFormats[static_cast<std::size_t>(format)];
}

// Whether the format is a video, written through libavcodec.
constexpr bool isVideo(FileFormat format) {
    return factsOf(format).codec != nullptr;
}

// The format a file name's extension names (".png", ".gif", ".webm", ".mp4",
// in any case); none for any other name, one with no extension, or one that
// is all extension (".webm", a hidden file).
std::optional<FileFormat> formatOfExtension(const std::string& path);

// The format a name gives outright ("png", "gif", "webm", "mp4", in any
// case); none for any other.
std::optional<FileFormat> formatNamed(const std::string& name);

// The format's name as formatNamed takes it, and what it is, for messages:
// "webm" and "a WebM video".
const char* formatName(FileFormat format);
const char* formatDescription(FileFormat format);

// The formats' names as a list in a sentence, each after `prefix`:
// "png, gif, webm or mp4", or ".webm (VP9) or .mp4 (H.264)" for the videos
// alone with their codecs.
enum class FormatList { All, Videos, VideosWithCodecs };
std::string formatList(FormatList which, const char* prefix);

} // namespace digitloom
