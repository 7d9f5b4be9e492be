#include "saver/hack_list.h"
#include "saver/resource_file.h"

#include <charconv>
#include <optional>
#include <vector>

namespace digitloom {
namespace {

// A mode of the list as the daemon reads it, with where each of its
// characters stands in the text.
struct ListedMode {
    std::string text;
    std::vector<std::size_t> origin;
};

// Where the parts of `[-] [visual:] ["name"] command` lie in a mode.
struct ModeParts {
    bool named = false;
    std::size_t command = 0; // where the command starts
    std::string program;     // its program's file name
};

ModeParts partsOf(const std::string& mode) {
    ModeParts parts;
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
        parts.named = true;
        const std::size_t close = mode.find('"', i + 1);
        i = close == std::string::npos ? mode.size() : close + 1;
        skipBlanks();
    }
    parts.command = i;
    std::size_t end = i;
    while (end < mode.size() && !blank(mode[end]))
        ++end;
    const std::string path = mode.substr(i, end - i);
    const std::size_t slash = path.rfind('/');
    parts.program = slash == std::string::npos ? path : path.substr(slash + 1);
    return parts;
}

std::vector<ListedMode> modesOf(const Resource* programs) {
    std::vector<ListedMode> modes;
    if (programs == nullptr)
        return modes;
    const std::string& value = programs->value;
    for (std::size_t begin = 0; begin <= value.size();) {
        std::size_t end = value.find('\n', begin);
        if (end == std::string::npos)
            end = value.size();
        std::size_t first = begin, last = end;
        while (first < last && blank(value[first]))
            ++first;
        while (last > first && blank(value[last - 1]))
            --last;
        if (first < last)
            modes.push_back({value.substr(first, last - first),
                             {programs->origin.begin() + static_cast<std::ptrdiff_t>(first),
                              programs->origin.begin() + static_cast<std::ptrdiff_t>(last)}});
        begin = end + 1;
    }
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

// A new programs line at the end of the file, ending as the file's first line
// does.
std::string newListLine(const std::string& text, const std::vector<StoredLine>& lines,
                        const std::string& mode) {
    const std::string newline =
        !lines.empty() && lines.front().end < text.size() && endsInReturn(text, lines.front())
            ? "\r\n"
            : "\n";
    std::string inserted;
    if (!text.empty() && (text.back() != '\n' || continues(text, lines.back())))
        inserted = newline;
    return inserted + "programs:\t" + mode + newline;
}

// The text that adds mode at the end of the list, and where it goes.
std::string insertionFor(const std::string& text, const std::vector<StoredLine>& lines,
                         const Resource* programs, const std::string& mode, std::size_t& at) {
    if (programs == nullptr) {
        at = text.size();
        return newListLine(text, lines, mode);
    }
    // A separating \n unless the list is empty or ends with one already.
    const std::string& value = programs->value;
    std::size_t last = value.size();
    while (last > 0 &&
           (value[last - 1] == ' ' || value[last - 1] == '\t' || value[last - 1] == '\r'))
        --last;
    const bool separate = last > 0 && value[last - 1] != '\n' && !trimmed(value).empty();
    const StoredLine& end = lines[programs->last];
    if (endsInReturn(text, end)) {
        // A line ending in CRLF cannot be continued (the daemon would see
        // the backslash before the carriage return, not the newline): the
        // mode goes on the same line, before its end.
        at = end.end - 1;
        return std::string(separate ? " \\n\t" : "\t") + mode;
    }
    if (programs->last > programs->first &&
        trimmed(text.substr(end.begin, end.end - end.begin)).empty()) {
        // The dialog's layout: a mode a line, each ending in \n and a
        // backslash, and an empty line to end the list.
        at = end.begin;
        return std::string(separate ? "\\n\\\n" : "") + "\t\t\t\t" + mode + " \\n\\\n";
    }
    at = end.end;
    return std::string(separate ? " \\n" : "") + "\\\n\t\t\t\t" + mode;
}

// The mode with its name added, where the list holds the program unnamed;
// Unchanged where a mode running it has a name already.
HackListEdit nameOurs(const std::string& text, const std::vector<ListedMode>& ours,
                      const std::string& mode) {
    HackListEdit edit;
    const ModeParts parts = partsOf(mode);
    const std::string name = trimmed(mode.substr(0, parts.command)) + " ";
    edit.text = text;
    // From the end backwards, so that each place is still where it was found.
    for (auto m = ours.rbegin(); m != ours.rend(); ++m) {
        const ModeParts found = partsOf(m->text);
        if (!found.named) {
            edit.text.insert(m->origin[found.command], name);
            edit.change = HackListChange::Named;
        }
    }
    return edit;
}

} // namespace

std::vector<std::string> hackListModes(const std::string& text) {
    std::vector<std::string> modes;
    for (ListedMode& mode : modesOf(lastWithKey(resources(text, storedLines(text)), "programs")))
        modes.push_back(std::move(mode.text));
    return modes;
}

HackListEdit addToHackList(const std::string& text, const std::string& mode) {
    const std::vector<StoredLine> lines = storedLines(text);
    const std::vector<Resource> all = resources(text, lines);
    const Resource* programs = lastWithKey(all, "programs");
    const std::vector<ListedMode> modes = modesOf(programs);
    const std::string program = partsOf(mode).program;
    std::vector<ListedMode> ours;
    for (const ListedMode& listed : modes)
        if (partsOf(listed.text).program == program)
            ours.push_back(listed);
    if (!ours.empty())
        return nameOurs(text, ours, mode);

    HackListEdit edit{HackListChange::Added, text};
    std::size_t at = 0;
    const std::string inserted = insertionFor(text, lines, programs, mode, at);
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
