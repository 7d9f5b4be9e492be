// The kinds of file digitloom-render writes, named as its command line names
// them: by a file's extension or outright (--format).
#pragma once

#include <optional>
#include <string>

namespace digitloom {

enum class FileFormat { Png, Gif, WebM, Mp4 };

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

} // namespace digitloom
