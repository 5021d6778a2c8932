/*
 * Scans markup with a position that the caller keeps between calls. SvgNextTag steps over comments
 * and similar sections, reads one tag into a fresh SvgTag and leaves the position behind it, so
 * repeated calls walk the document in order. Nesting is not tracked; closing and self-closing tags
 * are only marked as such. ParseSvgNumberList separately pulls the numbers out of attribute text,
 * whatever stands between them.
 */
#include "vector/svg_tag_scanner.h"

#include "vector/svg_number_text.h"

namespace tq {

namespace {

bool IsWhite(char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }

} // namespace

std::string_view SvgTag::Attr(std::string_view attrName) const {
    const auto it = attrs.find(attrName);
    // The view points into this tag's map, so it is good only while the tag lives and is not
    // refilled.
    return it == attrs.end() ? std::string_view() : std::string_view(it->second);
}

bool SvgNextTag(std::string_view text, size_t& pos, SvgTag& tag) {
    const size_t n = text.size();
    while (true) {
        pos = text.find('<', pos);
        if (pos == std::string_view::npos) {
            pos = n;
            return false;
        }
        const std::string_view rest = text.substr(pos);
        size_t skipTo = std::string_view::npos;
        // Comments and CDATA are tested before the plain "<!" case because they may contain ">",
        // which would end them too early there.
        if (rest.starts_with("<!--")) {
            const size_t end = text.find("-->", pos);
            if (end == std::string_view::npos) return false;
            skipTo = end + 3;
        } else if (rest.starts_with("<![CDATA[")) {
            const size_t end = text.find("]]>", pos);
            if (end == std::string_view::npos) return false;
            skipTo = end + 3;
        } else if (rest.starts_with("<?") || rest.starts_with("<!")) {
            const size_t end = text.find('>', pos);
            if (end == std::string_view::npos) return false;
            skipTo = end + 1;
        }
        if (skipTo != std::string_view::npos) {
            pos = skipTo;
            continue;
        }
        break;
    }
    ++pos;
    // Starts afresh, so nothing of the tag read before carries over.
    tag = SvgTag{};
    if (pos < n && text[pos] == '/') {
        tag.closing = true;
        ++pos;
    }
    const size_t nameStart = pos;
    while (pos < n && !IsWhite(text[pos]) && text[pos] != '/' && text[pos] != '>') ++pos;
    std::string name(text.substr(nameStart, pos - nameStart));
    for (char& c : name)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    const size_t colon = name.find(':');
    // "svg:Rect" becomes "rect"; the cut is at the first colon.
    tag.name = colon == std::string::npos ? std::move(name) : name.substr(colon + 1);

    while (pos < n) {
        while (pos < n && IsWhite(text[pos])) ++pos;
        if (pos >= n) break;
        const char c = text[pos];
        if (c == '>') {
            ++pos;
            break;
        }
        if (c == '/') {
            // A slash outside quotes sets this wherever it stands in the tag, not just before the
            // ">".
            tag.selfClosing = true;
            ++pos;
            continue;
        }
        const size_t attrStart = pos;
        while (pos < n && !IsWhite(text[pos]) && text[pos] != '/' && text[pos] != '=' && text[pos] != '>') ++pos;
        const std::string_view attrName = text.substr(attrStart, pos - attrStart);
        while (pos < n && IsWhite(text[pos])) ++pos;
        if (pos >= n || text[pos] != '=') {
            if (attrName.empty() && pos < n && text[pos] != '/' && text[pos] != '>') ++pos;  // never stall
            continue;
        }
        ++pos;
        while (pos < n && IsWhite(text[pos])) ++pos;
        if (pos < n && (text[pos] == '"' || text[pos] == '\'')) {
            const char quote = text[pos];
            const size_t valueStart = pos + 1;
            size_t end = text.find(quote, valueStart);
            // Without its closing quote a value takes the rest of the text, and the scan ends with
            // this tag.
            if (end == std::string_view::npos) end = n;
            tag.attrs[std::string(attrName)] = std::string(text.substr(valueStart, end - valueStart));
            pos = end < n ? end + 1 : n;
        }
        // An unquoted value is not read: its text is read as further names.
    }
    return true;
}

std::vector<float> ParseSvgNumberList(std::string_view s) {
    std::vector<float> numbers;
    size_t i = 0;
    const size_t n = s.size();
    auto isNumberChar = [](char c) { return c == '+' || c == '-' || c == '.' || (c >= '0' && c <= '9'); };
    while (i < n) {
        if (!isNumberChar(s[i])) {
            // Letters, commas and brackets are passed over, so callers can hand in text such as
            // "rgb(1,2,3)" whole.
            ++i;
            continue;
        }
        const size_t start = i;
        if (s[i] == '+' || s[i] == '-') ++i;
        while (i < n && (s[i] == '.' || (s[i] >= '0' && s[i] <= '9'))) ++i;
        // An exponent only with its digits ("2em" is 2).
        if (i < n && (s[i] == 'e' || s[i] == 'E')) {
            size_t j = i + 1;
            if (j < n && (s[j] == '+' || s[j] == '-')) ++j;
            if (j < n && s[j] >= '0' && s[j] <= '9') {
                while (j < n && s[j] >= '0' && s[j] <= '9') ++j;
                i = j;
            }
        }
        if (i - start == 1 && (s[start] == '+' || s[start] == '-')) continue;  // a lone sign
        // A run that is no number keeps its place as 0, so the numbers behind it do not shift: "1
        // .5.5 3" gives 1, 0 and 3.
        numbers.push_back(SvgTextToFloatOr(s.substr(start, i - start), 0.0f));
    }
    return numbers;
}

} // namespace tq
