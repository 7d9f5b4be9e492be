// The X resource files the screen saver daemon keeps its settings in, read
// as it reads them: `key: value` lines without the leading '*', a backslash
// before the newline continuing a line, `\n`, `\r` and `\t` in a value
// standing for those characters and a backslash before anything else for
// that character, and lines that start with '#', '!' or ';' left out. A line
// ends at its newline: a carriage return before it stays in the line, so in
// a file with CRLF line ends a backslash before it continues nothing. Each
// character of a value knows where it stands in the text, so that the text
// can be edited in place.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace digitloom {

// One line of the file as stored: [begin, end) without its newline (a
// carriage return before it is part of the line, as the daemon reads it).
struct StoredLine {
    std::size_t begin = 0, end = 0;
};

// A resource: the stored lines first ... last (joined where a line ends in a
// backslash), its key, and its value with the escapes read, with where in the
// text each of the value's characters stands.
struct Resource {
    std::size_t first = 0, last = 0;
    std::string key;
    std::string value;
    std::vector<std::size_t> origin;
};

std::vector<StoredLine> storedLines(const std::string& text);
// Whether a line goes on into the next one.
bool continues(const std::string& text, const StoredLine& line);
bool endsInReturn(const std::string& text, const StoredLine& line);

bool blank(char c); // a space, a tab, a carriage return or a newline
std::string trimmed(const std::string& s);

// Every resource of the text, in order.
std::vector<Resource> resources(const std::string& text, const std::vector<StoredLine>& lines);
// The one the daemon takes of those with this key (in any case): the last.
const Resource* lastWithKey(const std::vector<Resource>& all, const char* key);

} // namespace digitloom
