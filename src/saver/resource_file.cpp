/*
 * Reads X resource text into keys and values while remembering where in the text each value
 * character came from, so that a caller can edit the file in place and leave the rest alone. The
 * text is first cut into stored lines; continued lines are then joined, escapes resolved and the
 * result split at its first colon. Each of these steps carries a list of offsets alongside the
 * characters, and the two must stay equally long.
 */
#include "saver/resource_file.h"

#include <algorithm>
#include <cstring>

namespace digitloom {
namespace {

// Lowers ASCII letters of a alone, so b must be given in lower case.
bool sameKey(const std::string& a, const char* b) {
    return a.size() == std::strlen(b) && std::equal(a.begin(), a.end(), b, [](char x, char y) {
               return (x >= 'A' && x <= 'Z' ? x - 'A' + 'a' : x) == y;
           });
}

// The stored lines first ... of a resource joined, each character with where
// it stands; `first` becomes the last line joined.
void joinLines(const std::string& text, const std::vector<StoredLine>& lines, std::size_t& i,
               std::string& joined, std::vector<std::size_t>& origin) {
    for (;; ++i) {
        const StoredLine& line = lines[i];
        // A backslash on the last stored line has nothing to join and stays in the text.
        const bool more = continues(text, line) && i + 1 < lines.size();
        // Leaves out the continuing backslash; the newline is already outside the line. "a",
        // backslash, newline, "b" gives "ab" with origins 0 and 3.
        for (std::size_t at = line.begin; at < line.end - (more ? 1 : 0); ++at) {
            joined += text[at];
            origin.push_back(at);
        }
        if (!more)
            return;
    }
}

// \n, \r and \t are those characters; a backslash before anything else
// stands for that character. Each stands where its backslash does.
void unescape(const std::string& s, const std::vector<std::size_t>& from, std::string& out,
              std::vector<std::size_t>& origin) {
    for (std::size_t i = 0; i < s.size(); ++i) {
        // Recorded before i moves past the backslash, once for each character put out: a,
        // backslash, n, b become three characters with origins 0, 1 and 3.
        origin.push_back(from[i]);
        if (s[i] != '\\' || i + 1 == s.size()) {
            out += s[i];
            continue;
        }
        const char c = s[++i];
        out += c == 'n' ? '\n' : c == 'r' ? '\r' : c == 't' ? '\t' : c;
    }
}

} // namespace

// The ends exclude the newline. An empty line in the middle is kept as an empty range, but a final
// newline starts no further line: "a\n\nb" gives {0,1}, {2,2} and {3,4}.
std::vector<StoredLine> storedLines(const std::string& text) {
    std::vector<StoredLine> lines;
    for (std::size_t begin = 0; begin < text.size();) {
        const std::size_t newline = text.find('\n', begin);
        const std::size_t end = newline == std::string::npos ? text.size() : newline;
        lines.push_back({begin, end});
        begin = end + 1;
    }
    return lines;
}

bool continues(const std::string& text, const StoredLine& line) {
    // The last test requires a newline after the line, so a backslash that ends the whole text
    // continues nothing.
    return line.end > line.begin && text[line.end - 1] == '\\' && line.end < text.size();
}

bool endsInReturn(const std::string& text, const StoredLine& line) {
    return line.end > line.begin && text[line.end - 1] == '\r';
}

bool blank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string trimmed(const std::string& s) {
    std::size_t begin = 0, end = s.size();
    while (begin < end && blank(s[begin]))
        ++begin;
    while (end > begin && blank(s[end - 1]))
        --end;
    return s.substr(begin, end - begin);
}

std::vector<Resource> resources(const std::string& text, const std::vector<StoredLine>& lines) {
    std::vector<Resource> found;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        Resource r;
        r.first = i;
        std::string joined, whole;
        std::vector<std::size_t> joinedOrigin, origin;
        // Moves i to the last line joined, so the loop goes on after the whole resource. Comment
        // lines are joined as well, and one ending in a backslash takes the next line with it.
        joinLines(text, lines, i, joined, joinedOrigin);
        r.last = i;
        unescape(joined, joinedOrigin, whole, origin);
        std::size_t start = 0;
        while (start < whole.size() && blank(whole[start]))
            ++start;
        if (start == whole.size() || whole[start] == '#' || whole[start] == '!' ||
            whole[start] == ';')
            continue;
        const std::size_t colon = whole.find(':', start);
        if (colon == std::string::npos)
            continue;
        r.key = whole.substr(start, colon - start);
        r.value = whole.substr(colon + 1);
        // Cut at the same place as the value, so value[k] stands at text[origin[k]].
        r.origin.assign(origin.begin() + static_cast<std::ptrdiff_t>(colon) + 1, origin.end());
        found.push_back(std::move(r));
    }
    return found;
}

// A later duplicate wins. The pointer leads into all, so it holds as long as that vector lives
// unchanged; it is null when no key matches.
const Resource* lastWithKey(const std::vector<Resource>& all, const char* key) {
    const Resource* found = nullptr;
    for (const Resource& r : all)
        if (sameKey(r.key, key))
            found = &r;
    return found;
}

} // namespace digitloom
