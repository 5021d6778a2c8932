#pragma once
// The lexical layer of the general SVG reader: element tags one after the other, their
// attributes, and number lists. Comments, CDATA sections, declarations and processing
// instructions are passed over; text between tags is never read; entity references
// are not decoded. Malformed tags are read as far as they go. Works on the document's
// UTF-8 bytes (bytes above 127 belong to no character class).
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace tq {

struct SvgTag {
    std::string name;  // lower-case, namespace prefix dropped
    std::map<std::string, std::string, std::less<>> attrs;  // a later duplicate wins
    bool closing = false;
    bool selfClosing = false;

    // The attribute's value, or empty text.
    std::string_view Attr(std::string_view attrName) const;
};

// The next element tag at or after `pos` (moved past it); false at the end of the text
// or when a comment, CDATA section or declaration is not closed.
bool SvgNextTag(std::string_view text, size_t& pos, SvgTag& tag);

// Every number in `s`: a run of an optional sign, digits and full stops, and an
// optional exponent (with its digits); anything else separates ("1-2" is 1 and -2, ".5.5" is one run
// that is no number and gives 0, a lone sign gives nothing).
std::vector<float> ParseSvgNumberList(std::string_view s);

} // namespace tq
