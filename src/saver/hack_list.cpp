#include "saver/hack_list.h"

#include <charconv>
#include <cstring>
#include <optional>
#include <sstream>
#include <vector>

namespace digitloom {
namespace {

// One line of the file as stored: [begin, end) without its newline.
struct StoredLine {
    std::size_t begin = 0, end = 0;
};

// A resource: the stored lines first ... last (joined where a line ends in a
// backslash), its key, and its value with the escapes read.
struct Resource {
    std::size_t first = 0, last = 0;
    std::string key;
    std::string value;
};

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
    return line.end > line.begin && text[line.end - 1] == '\\' && line.end < text.size();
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

// \n, \r and \t are those characters; a backslash before anything else
// stands for that character.
std::string unescaped(const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\' || i + 1 == s.size()) {
            out += s[i];
            continue;
        }
        const char c = s[++i];
        out += c == 'n' ? '\n' : c == 'r' ? '\r' : c == 't' ? '\t' : c;
    }
    return out;
}

bool sameKey(const std::string& a, const char* b) {
    return a.size() == std::strlen(b) && std::equal(a.begin(), a.end(), b, [](char x, char y) {
               return (x >= 'A' && x <= 'Z' ? x - 'A' + 'a' : x) == y;
           });
}

std::vector<Resource> resources(const std::string& text, const std::vector<StoredLine>& lines) {
    std::vector<Resource> found;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        Resource r;
        r.first = i;
        std::string joined;
        for (;; ++i) {
            const StoredLine& line = lines[i];
            const bool more = continues(text, line) && i + 1 < lines.size();
            joined.append(text, line.begin, line.end - line.begin - (more ? 1 : 0));
            if (!more)
                break;
        }
        r.last = i;
        const std::string whole = unescaped(joined);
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
        found.push_back(std::move(r));
    }
    return found;
}

const Resource* lastWithKey(const std::vector<Resource>& all, const char* key) {
    const Resource* found = nullptr;
    for (const Resource& r : all)
        if (sameKey(r.key, key))
            found = &r;
    return found;
}

// The file name of the program a mode runs: `[-] [visual:] ["name"] command`.
std::string programOf(const std::string& mode) {
    std::size_t i = 0;
    auto skipBlanks = [&] {
        while (i < mode.size() && blank(mode[i]))
            ++i;
    };
    skipBlanks();
    if (i < mode.size() && mode[i] == '-') {
        ++i;
        skipBlanks();
    }
    std::size_t j = i;
    while (j < mode.size() && mode[j] != ':' && mode[j] != '"' && !blank(mode[j]))
        ++j;
    if (j < mode.size() && mode[j] == ':') {
        i = j + 1;
        skipBlanks();
    }
    if (i < mode.size() && mode[i] == '"') {
        const std::size_t close = mode.find('"', i + 1);
        i = close == std::string::npos ? mode.size() : close + 1;
        skipBlanks();
    }
    std::size_t end = i;
    while (end < mode.size() && !blank(mode[end]))
        ++end;
    const std::string path = mode.substr(i, end - i);
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::vector<std::string> modesOf(const Resource* programs) {
    std::vector<std::string> modes;
    if (programs == nullptr)
        return modes;
    std::istringstream lines(programs->value);
    for (std::string line; std::getline(lines, line);)
        if (const std::string mode = trimmed(line); !mode.empty())
            modes.push_back(mode);
    return modes;
}

// The daemon reads `selected:` against the file's own list alone, before it
// adds its own modes, and takes a number past that list for none. The number
// just past it would name ours once it is added: it becomes -1, none, as the
// settings dialog writes it.
void keepSelection(std::string& text, const std::vector<StoredLine>& lines,
                   const Resource* selected, std::size_t ownModes) {
    if (selected == nullptr || selected->first != selected->last)
        return;
    const StoredLine& line = lines[selected->first];
    std::size_t at = text.find(':', line.begin) + 1;
    while (at < line.end && blank(text[at]))
        ++at;
    std::size_t end = at;
    while (end < line.end && text[end] >= '0' && text[end] <= '9')
        ++end;
    std::size_t number = 0;
    const auto [stop, error] = std::from_chars(text.data() + at, text.data() + end, number);
    if (error == std::errc{} && stop != text.data() + at &&
        trimmed(text.substr(end, line.end - end)).empty() && number == ownModes)
        text.replace(at, end - at, "-1");
}

// The text that adds command at the end of the list, and where it goes:
// a new programs line at the end of the file when there is none.
std::string insertionFor(const std::string& text, const std::vector<StoredLine>& lines,
                         const Resource* programs, const std::string& command, std::size_t& at) {
    std::string inserted;
    if (programs == nullptr) {
        at = text.size();
        if (!text.empty() && (text.back() != '\n' || continues(text, lines.back())))
            inserted.push_back('\n');
        inserted += "programs:\t" + command + "\n";
    } else {
        // A separating \n unless the list is empty or ends with one already.
        const std::string& value = programs->value;
        std::size_t last = value.size();
        while (last > 0 && (value[last - 1] == ' ' || value[last - 1] == '\t'))
            --last;
        const bool separate = last > 0 && value[last - 1] != '\n' && !trimmed(value).empty();
        const StoredLine& end = lines[programs->last];
        if (programs->last > programs->first &&
            trimmed(text.substr(end.begin, end.end - end.begin)).empty()) {
            // The dialog's layout: a mode a line, each ending in \n and a
            // backslash, and an empty line to end the list.
            at = end.begin;
            inserted = std::string(separate ? "\\n\\\n" : "") + "\t\t\t\t" + command + " \\n\\\n";
        } else {
            at = end.end;
            inserted = std::string(separate ? " \\n" : "") + "\\\n\t\t\t\t" + command;
        }
    }
    return inserted;
}

} // namespace

std::vector<std::string> hackListModes(const std::string& text) {
    return modesOf(lastWithKey(resources(text, storedLines(text)), "programs"));
}

HackListEdit addToHackList(const std::string& text, const std::string& command) {
    HackListEdit edit;
    const std::vector<StoredLine> lines = storedLines(text);
    const std::vector<Resource> all = resources(text, lines);
    const Resource* programs = lastWithKey(all, "programs");
    const std::vector<std::string> modes = modesOf(programs);
    const std::string program = programOf(command);
    for (const std::string& mode : modes)
        if (programOf(mode) == program)
            return edit;

    edit.added = true;
    edit.text = text;
    // The selection first: it lies before or after the list, and the list's
    // insertion is made by position below, from the end backwards.
    std::size_t at = 0;
    const std::string inserted = insertionFor(text, lines, programs, command, at);
    edit.text.insert(at, inserted);
    // The selection's line lies before or after the insertion point; the
    // lines were found in the old text, so one after it moves by the
    // insertion's length.
    const Resource* selected = lastWithKey(all, "selected");
    if (selected != nullptr) {
        std::vector<StoredLine> moved = lines;
        for (StoredLine& line : moved)
            if (line.begin >= at) {
                line.begin += inserted.size();
                line.end += inserted.size();
            }
        keepSelection(edit.text, moved, selected, modes.size());
    }
    return edit;
}

} // namespace digitloom
