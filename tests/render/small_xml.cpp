/*
 * Recursive-descent parsing of a whole string into a tree of elements. One cursor moves forward
 * through the text: the document level skips what may surround the root, then the element reader
 * calls itself for each child and returns finished elements by value. The first fault throws an
 * exception local to these functions, which the entry point turns into an error string, so a
 * caller gets a complete tree or none. The tree owns its strings and doesn't depend on the input
 * afterwards.
 */
#include "small_xml.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>

namespace rendertest {

std::optional<std::string> XmlElement::attribute(std::string_view attributeName) const {
    for (const auto& [key, value] : attributes)
        if (key == attributeName)
            return value;
    return std::nullopt;
}

// The pointers lead into this element's own children vector, so they hold only while this element
// lives and that vector is not changed. No match gives an empty vector.
std::vector<const XmlElement*> XmlElement::childrenNamed(std::string_view childName) const {
    std::vector<const XmlElement*> found;
    for (const XmlElement& child : children)
        if (child.name == childName)
            found.push_back(&child);
    return found;
}

namespace {

// A type of its own lets parseXml catch faults in the text alone; other exceptions, such as
// std::bad_alloc, pass through to the caller.
struct Malformed : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Names in ASCII only: every file read here is ASCII, and a byte above 127
// in a name is then a fault worth seeing.
bool nameStart(char c) {
    // A colon counts as an ordinary letter, so a prefixed name stays one string and must be looked
    // up with its prefix.
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':';
}

bool nameChar(char c) {
    return nameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

bool space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The lead byte takes the high bits and each following byte six more: 0x20AC becomes E2 82 AC. The
// caller keeps code at or below 0x10FFFF, so four bytes are enough.
void appendUtf8(std::string& out, std::uint32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

struct Reader {
    std::string_view text;
    // Never passes text.size(), which substr in startsWith relies on: it throws beyond the end.
    std::size_t at = 0;

    [[noreturn]] void fail(const std::string& what) const {
        throw Malformed(what + " at byte " + std::to_string(at));
    }
    bool done() const { return at >= text.size(); }
    bool startsWith(std::string_view s) const { return text.substr(at).starts_with(s); }
    void expect(std::string_view s) {
        if (!startsWith(s))
            fail("expected '" + std::string(s) + "'");
        at += s.size();
    }
    void skipSpace() {
        while (!done() && space(text[at]))
            ++at;
    }
    // Up to and past `end`, which must come.
    void skipPast(std::string_view end, const char* what) {
        // On failure the cursor hasn't moved, so the offset reported is just after the opening
        // mark, not the end of the text.
        const std::size_t found = text.find(end, at);
        if (found == std::string_view::npos)
            fail(std::string("unterminated ") + what);
        at = found + end.size();
    }

    std::string name() {
        if (done() || !nameStart(text[at]))
            fail("expected a name");
        const std::size_t start = at;
        while (!done() && nameChar(text[at]))
            ++at;
        return std::string(text.substr(start, at - start));
    }

    // An entity or character reference, the '&' already read.
    void reference(std::string& out) {
        const std::size_t end = text.find(';', at);
        // At most ten characters may stand before the ';'. This also keeps the sum below within 32
        // bits: "#x" leaves eight hex digits, "#" nine decimal ones.
        if (end == std::string_view::npos || end - at > 10)
            fail("bare '&'");
        const std::string_view ref = text.substr(at, end - at);
        static constexpr std::pair<std::string_view, char> named[] = {
            {"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"quot", '"'}, {"apos", '\''}};
        const auto* entity = std::find_if(std::begin(named), std::end(named),
                                          [&](const auto& e) { return e.first == ref; });
        if (entity != std::end(named)) {
            out += entity->second;
        } else if (ref.size() > 1 && ref[0] == '#') {
            const bool hex = ref[1] == 'x';
            const std::string_view digits = ref.substr(hex ? 2 : 1);
            std::uint32_t code = 0;
            for (const char c : digits) {
                const int d = c >= '0' && c <= '9'          ? c - '0'
                              : hex && c >= 'a' && c <= 'f' ? c - 'a' + 10
                              : hex && c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                            : -1;
                if (d < 0)
                    fail("bad character reference");
                code = code * (hex ? 16 : 10) + static_cast<std::uint32_t>(d);
            }
            // Zero covers "&#0;" and the upper bound is the last Unicode code point.
            if (digits.empty() || code == 0 || code > 0x10FFFF)
                fail("bad character reference");
            appendUtf8(out, code);
        } else {
            fail("unknown entity '&" + std::string(ref) + ";'");
        }
        // Moved only now, so that every failure above reports the byte after the '&'.
        at = end + 1;
    }

    // Comments and processing instructions, which may stand anywhere
    // outside a tag; true when one was skipped.
    bool miscellany() {
        if (startsWith("<!--")) {
            // Stepping over the whole opening first keeps "<!-->" from ending itself with its own
            // dashes.
            at += 4;
            skipPast("-->", "comment");
            return true;
        }
        if (startsWith("<?")) {
            at += 2;
            skipPast("?>", "processing instruction");
            return true;
        }
        // Must come after the comment test, since "<!--" begins with "<!" too.
        if (startsWith("<!"))
            fail("DTDs and CDATA are not read here");
        return false;
    }

    XmlElement element() {
        expect("<");
        XmlElement e;
        e.name = name();
        for (;;) {
            const std::size_t before = at;
            skipSpace();
            if (startsWith("/>")) {
                at += 2;
                return e;
            }
            if (startsWith(">")) {
                ++at;
                break;
            }
            // Nothing was skipped, so the attribute touches what precedes it, as in a="1"b="2".
            if (at == before)
                fail("expected space before an attribute");
            std::string key = name();
            skipSpace();
            expect("=");
            skipSpace();
            if (done() || (text[at] != '"' && text[at] != '\''))
                fail("attribute value not quoted");
            const char quote = text[at++];
            std::string value;
            while (!done() && text[at] != quote) {
                const char c = text[at++];
                if (c == '<')
                    fail("'<' in an attribute value");
                if (c == '&')
                    reference(value);
                else
                    value += c;
            }
            // Also catches text that ended inside the value, as the loop stops there too.
            expect(std::string_view(&quote, 1));
            if (e.attribute(key))
                fail("attribute '" + key + "' given twice");
            e.attributes.emplace_back(std::move(key), std::move(value));
        }
        for (;;) {
            if (done())
                fail("element '" + e.name + "' not closed");
            // Tested before the plain '<' below, which would take an end tag for a child.
            if (startsWith("</")) {
                at += 2;
                if (name() != e.name)
                    fail("end tag does not match '" + e.name + "'");
                skipSpace();
                expect(">");
                return e;
            }
            if (miscellany())
                continue;
            if (text[at] == '<') {
                // Recursion goes one level deeper for each nested element; the child has read its
                // own end tag on return.
                e.children.push_back(element());
                continue;
            }
            // Text on both sides of a child runs together: "a<b/>c" gives "ac", white space kept.
            const char c = text[at++];
            if (c == '&')
                reference(e.text);
            else if (c == '>' && e.text.ends_with("]]"))
                fail("']]>' in character data");
            else
                e.text += c;
        }
    }

    XmlElement document() {
        // A UTF-8 byte order mark is accepted at the very start only.
        if (startsWith("\xEF\xBB\xBF"))
            at += 3;
        for (;;) {
            skipSpace();
            if (!miscellany())
                break;
        }
        // Empty text also arrives here and fails on the missing '<'.
        XmlElement root = element();
        for (;;) {
            skipSpace();
            if (done())
                return root;
            if (!miscellany())
                fail("content after the root element");
        }
    }
};

} // namespace

XmlDocument parseXml(std::string_view text) {
    Reader reader{text};
    try {
        return {reader.document(), {}};
    } catch (const Malformed& e) {
        return {std::nullopt, e.what()};
    }
}

} // namespace rendertest
