// A small XML reader for the tests that check installed files: enough to tell
// whether a document is well-formed and to walk its elements. It knows
// elements, attributes, character data, comments, processing instructions
// (the declaration among them) and the five predefined entities and character
// references; a document with a DTD or CDATA is refused.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace rendertest {

struct XmlElement {
    std::string name;
    std::vector<std::pair<std::string, std::string>> attributes; // in document order, decoded
    std::string text; // the character data directly inside, decoded and joined
    std::vector<XmlElement> children;

    // The value of the attribute, or nothing when it is not there.
    std::optional<std::string> attribute(std::string_view attributeName) const;
    // The children with this name, in document order.
    std::vector<const XmlElement*> childrenNamed(std::string_view childName) const;
};

// The root element, or nothing with a one-line reason (and the byte offset
// where reading stopped) in error.
struct XmlDocument {
    std::optional<XmlElement> root;
    std::string error;
};
XmlDocument parseXml(std::string_view text);

} // namespace rendertest
