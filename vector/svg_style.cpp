/*
 * Turns attribute text and style sheets into the values of SvgStyle. ParseSvgCss collects rules
 * into the sheet, and ApplySvgElementStyle looks them up, so a sheet must be parsed before the
 * elements it is to affect. The attributes, rules and style text of an element all end in
 * ApplySvgStyleProperty, where a later value replaces an earlier one, except that opacity
 * multiplies and hiding sticks. Paints stay as text in the style, and ParseSvgColour turns them
 * into colours by way of the sheet's gradient references.
 */
#include "vector/svg_style.h"

#include "vector/svg_number_text.h"

#include <QColor>
#include <QString>

#include <cmath>

namespace tq {

namespace {

// Strips control characters as well as spaces. The unsigned cast matters: where char is signed,
// UTF-8 bytes above 127 would be negative and be trimmed too.
std::string_view TrimBelow33(std::string_view t) {
    while (!t.empty() && static_cast<unsigned char>(t.front()) < 33) t.remove_prefix(1);
    while (!t.empty() && static_cast<unsigned char>(t.back()) < 33) t.remove_suffix(1);
    return t;
}

std::string_view TrimSpaces(std::string_view t) {
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!t.empty() && space(t.front())) t.remove_prefix(1);
    while (!t.empty() && space(t.back())) t.remove_suffix(1);
    return t;
}

// Changes ASCII letters only, whatever the locale, and leaves UTF-8 bytes alone.
std::string Lower(std::string_view t) {
    std::string s(t);
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return s;
}

// Builds a rule key such as ".name" or "#name", the form in which ParseSvgCss stores class and id
// selectors.
std::string Prefixed(char prefix, std::string_view rest) {
    std::string s;
    s.reserve(rest.size() + 1);
    s += prefix;
    s.append(rest);
    return s;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

} // namespace

float ParseSvgLength(std::string_view s, float fallback) {
    const std::string_view t = TrimBelow33(s);
    // There is no reference size here to take a percentage of, so it counts as unreadable.
    if (t.empty() || t.back() == '%') return fallback;
    const std::vector<float> numbers = ParseSvgNumberList(t);
    if (numbers.empty()) return fallback;
    // The first number counts, while the unit is read from the end of the text. A run such as
    // ".5.5" arrives as 0 and so gives 0, not the fallback.
    const float v = numbers.front();
    // 25.4mm is one inch and gives 96; in the same way 12pt gives 16.
    if (t.ends_with("mm")) return v * 96.0f / 25.4f;
    if (t.ends_with("cm")) return v * 96.0f / 2.54f;
    if (t.ends_with("in")) return v * 96.0f;
    if (t.ends_with("pt")) return v * 96.0f / 72.0f;
    if (t.ends_with("pc")) return v * 16.0f;
    return v;
}

std::string ResolveSvgRef(std::string_view id, const SvgSheet& sheet) {
    std::string current(id);
    // The step limit ends a loop of references, such as a to b and back to a, with empty text.
    for (int step = 0; step < 8; ++step) {
        const auto it = sheet.Refs.find(current);
        if (it == sheet.Refs.end()) return {};
        const std::string& value = it->second;
        if (value.starts_with("c:")) return value.substr(2);
        // An entry with neither prefix, an empty one included, ends the chain without a colour.
        if (!value.starts_with("r:")) return {};
        current = value.substr(2);
    }
    return {};
}

bool ParseSvgColour(std::string_view paint, const SvgSheet& sheet, uint32_t& colour) {
    std::string t = Lower(TrimBelow33(paint));
    if (t.empty() || t == "none" || t == "transparent") return false;
    if (t.starts_with("url(")) {
        // The id as written (case kept), between "url(" and the first ")".
        const std::string_view written = TrimBelow33(paint);
        const size_t open = written.find('(');
        const size_t close = written.find(')', open);
        // Without a closing bracket the id runs to the end of the text. Whatever follows the
        // bracket, such as a fallback colour, is not read.
        std::string_view id = written.substr(open + 1, close == std::string_view::npos ? std::string_view::npos : close - open - 1);
        auto strip = [](char c) { return c == ' ' || c == '"' || c == '\''; };
        while (!id.empty() && strip(id.front())) id.remove_prefix(1);
        while (!id.empty() && strip(id.back())) id.remove_suffix(1);
        if (!id.empty() && id.front() == '#') id.remove_prefix(1);
        // The text found takes the place of the paint and runs through the tests below, so a
        // gradient colour may be hex, rgb or a keyword.
        t = Lower(TrimSpaces(ResolveSvgRef(id, sheet)));
        if (t.empty()) t = "#808080";
    }
    // Comes after the reference is resolved, so a gradient colour of currentColor also becomes
    // black.
    if (t == "currentcolor") t = "black";
    if (t.starts_with('#')) {
        std::string h = t.substr(1);
        // Doubles each digit, so "#1af" becomes "11aaff". A fourth digit would be alpha and is
        // dropped.
        if (h.size() == 3 || h.size() == 4) h = std::string{h[0], h[0], h[1], h[1], h[2], h[2]};
        if (h.size() < 6) return false;
        uint32_t rgb = 0;
        for (int i = 0; i < 6; ++i) {
            const int d = HexValue(h[static_cast<size_t>(i)]);
            if (d < 0) {
                rgb = 0;
                break;
            }
            rgb = (rgb << 4) | static_cast<uint32_t>(d);
        }
        colour = 0xFF000000u | rgb;
        return true;
    }
    if (t.starts_with("rgb")) {
        // The number reader passes over letters and brackets, so rgb( and rgba( need no separate
        // handling. A fourth number, the alpha, is left out.
        const std::vector<float> n = ParseSvgNumberList(t);
        if (n.size() < 3) return false;
        // One percent sign anywhere sets the scale for all three channels.
        const float f = t.find('%') != std::string::npos ? 2.55f : 1.0f;
        uint32_t rgb = 0;
        for (int i = 0; i < 3; ++i) {
            // The product in double precision: 50% is 50 x 2.55f = 127.49999..., red 127.
            const double v = std::nearbyint(static_cast<double>(n[static_cast<size_t>(i)]) * static_cast<double>(f));
            // Values out of range are clamped: 300 gives 255 and -5 gives 0.
            const uint32_t byte = v <= 0 ? 0u : v >= 255 ? 255u : static_cast<uint32_t>(v);
            rgb = (rgb << 8) | byte;
        }
        colour = 0xFF000000u | rgb;
        return true;
    }
    // Keywords only: letters, looked up in the CSS colour names.
    for (char c : t)
        if (c < 'a' || c > 'z') return false;
    // The loop above let through a to z only, so the bytes are valid Latin-1.
    const QColor named = QColor::fromString(QLatin1StringView(t.data(), static_cast<qsizetype>(t.size())));
    if (!named.isValid()) return false;
    // The alpha of the named colour is replaced by full opacity.
    colour = 0xFF000000u | (named.rgb() & 0xFFFFFFu);
    return true;
}

// Walks the list one "name(numbers)" at a time. A bracket that is not closed ends the walk and
// keeps the items read so far.
QTransform ParseSvgTransform(std::string_view s) {
    QTransform result;
    size_t i = 0;
    while (true) {
        const size_t p = s.find('(', i);
        if (p == std::string_view::npos) break;
        const size_t q = s.find(')', p + 1);
        if (q == std::string_view::npos) break;
        // The name is all the text since the last closing bracket, so commas between items are
        // blanked before the trim.
        std::string name(s.substr(i, p - i));
        for (char& c : name)
            if (c == ',') c = ' ';
        name = Lower(TrimSpaces(name));
        const std::vector<float> a = ParseSvgNumberList(s.substr(p + 1, q - p - 1));
        i = q + 1;
        // Stays the identity for an unknown name or too few numbers, so such an item changes
        // nothing.
        QTransform m;
        const double rad = a.empty() ? 0 : a[0] * M_PI / 180.0;
        if (name == "matrix" && a.size() >= 6) {
            m = QTransform(a[0], a[1], a[2], a[3], a[4], a[5]);
        } else if (name == "translate" && !a.empty()) {
            m = QTransform::fromTranslate(a[0], a.size() > 1 ? a[1] : 0);
        } else if (name == "scale" && !a.empty()) {
            m = QTransform::fromScale(a[0], a.size() > 1 ? a[1] : a[0]);
        } else if (name == "rotate" && !a.empty()) {
            const QTransform r(std::cos(rad), std::sin(rad), -std::sin(rad), std::cos(rad), 0, 0);
            // Qt applies the left factor first: the centre is moved to the origin, the turn made,
            // and the centre moved back.
            m = a.size() >= 3 ? QTransform::fromTranslate(-a[1], -a[2]) * r * QTransform::fromTranslate(a[1], a[2]) : r;
        } else if (name == "skewx" && !a.empty()) {
            m = QTransform(1, 0, std::tan(rad), 1, 0, 0);
        } else if (name == "skewy" && !a.empty()) {
            m = QTransform(1, std::tan(rad), 0, 1, 0, 0);
        }
        // The newer item goes on the left and so meets the point first. With "translate(10)
        // scale(2)" the x value 1 is doubled to 2, then moved to 12.
        result = m * result;
    }
    return result;
}

void ParseSvgCss(std::string_view css, SvgSheet& sheet) {
    std::string text(css);
    // CDATA wrappers become spaces, comments go.
    for (const std::string_view marker : {std::string_view("<![CDATA["), std::string_view("]]>")}) {
        std::string out;
        out.reserve(text.size());
        size_t from = 0;
        while (true) {
            const size_t at = text.find(marker, from);
            if (at == std::string::npos) break;
            out.append(text, from, at - from);
            // The space keeps the text on either side of a marker from running together.
            out += ' ';
            from = at + marker.size();
        }
        out.append(text, from, std::string::npos);
        text = std::move(out);
    }
    {
        std::string out;
        out.reserve(text.size());
        size_t from = 0;
        while (true) {
            const size_t at = text.find("/*", from);
            if (at == std::string::npos) break;
            out.append(text, from, at - from);
            const size_t end = text.find("*/", at);
            // A comment that is not closed swallows the rest of the sheet.
            from = end == std::string::npos ? text.size() : end + 2;
        }
        out.append(text, from, std::string::npos);
        text = std::move(out);
    }
    size_t from = 0;
    while (true) {
        const size_t open = text.find('{', from);
        if (open == std::string::npos) break;
        const size_t close = text.find('}', open);
        if (close == std::string::npos) break;
        // Both views point into the text, which must not change during this loop; the map receives
        // copies.
        const std::string_view selectors = std::string_view(text).substr(from, open - from);
        const std::string_view declarations = std::string_view(text).substr(open + 1, close - open - 1);
        size_t start = 0;
        while (start <= selectors.size()) {
            size_t comma = selectors.find(',', start);
            // The last selector has no comma, so the end of the list stands in for one, and start
            // then passes the size and ends the loop.
            if (comma == std::string_view::npos) comma = selectors.size();
            const std::string_view selector = TrimSpaces(selectors.substr(start, comma - start));
            start = comma + 1;
            if (selector.empty() || selector.find_first_of(" \t\r\n>:") != std::string_view::npos) continue;
            auto it = sheet.Rules.find(selector);
            if (it != sheet.Rules.end()) {
                // The separator is needed because the earlier block may lack its last semicolon.
                // The newer declarations come last and so win when the text is applied.
                it->second += ';';
                it->second += declarations;
            } else {
                sheet.Rules.emplace(std::string(selector), std::string(declarations));
            }
        }
        from = close + 1;
    }
}

// Names not listed are ignored, which lets ApplySvgElementStyle pass in every attribute of a tag.
// Opacity multiplies what is already there: 0.5 on an element inside a group at 0.5 gives 0.25.
void ApplySvgStyleProperty(SvgStyle& style, std::string_view name, std::string_view value) {
    auto numberOr = [&](float fallback) { return SvgTextToFloatOr(value, fallback); };
    if (name == "fill") style.Fill = std::string(value);
    else if (name == "stroke") style.Stroke = std::string(value);
    else if (name == "stroke-width") style.StrokeWidth = ParseSvgLength(value, style.StrokeWidth);
    else if (name == "fill-rule") style.EvenOdd = value == "evenodd";
    else if (name == "stroke-linecap") style.Cap = value == "round" ? SvgCap::Round : value == "square" ? SvgCap::Square : SvgCap::Butt;
    else if (name == "stroke-linejoin") style.Join = value == "round" ? SvgJoin::Round : value == "bevel" ? SvgJoin::Bevel : SvgJoin::Miter;
    else if (name == "stroke-miterlimit") style.Miter = numberOr(style.Miter);
    else if (name == "opacity") style.Opacity *= numberOr(1);
    else if (name == "fill-opacity") style.FillOpacity = numberOr(1);
    else if (name == "stroke-opacity") style.StrokeOpacity = numberOr(1);
    else if (name == "display") {
        // Other values leave Hidden alone, so a child cannot undo what it inherited.
        if (value == "none") style.Hidden = true;
    } else if (name == "visibility") {
        if (value == "hidden" || value == "collapse") style.Hidden = true;
    }
}

void ApplySvgStyleText(SvgStyle& style, std::string_view text) {
    size_t start = 0;
    while (start <= text.size()) {
        size_t semi = text.find(';', start);
        // The last declaration needs no semicolon.
        if (semi == std::string_view::npos) semi = text.size();
        const std::string_view piece = text.substr(start, semi - start);
        start = semi + 1;
        // The first colon splits, so the value may hold more of them. Pieces without one, such as
        // the empty piece after a final semicolon, are skipped.
        const size_t colon = piece.find(':');
        if (colon == std::string_view::npos) continue;
        const std::string name = Lower(TrimSpaces(piece.substr(0, colon)));
        const std::string value = Lower(TrimSpaces(piece.substr(colon + 1)));
        ApplySvgStyleProperty(style, name, value);
    }
}

// The style must come in holding the parent's values, since each source overwrites only the
// properties it names.
void ApplySvgElementStyle(SvgStyle& style, const SvgTag& tag, const SvgSheet& sheet) {
    for (const auto& [name, value] : tag.attrs) ApplySvgStyleProperty(style, Lower(name), Lower(TrimSpaces(value)));
    if (const auto it = sheet.Rules.find(tag.name); it != sheet.Rules.end()) ApplySvgStyleText(style, it->second);
    // Class rules apply in the order of the class attribute, not of the sheet: with class "a b",
    // .b wins over .a.
    const std::string_view classes = tag.Attr("class");
    size_t start = 0;
    while (start < classes.size()) {
        size_t space = classes.find(' ', start);
        if (space == std::string_view::npos) space = classes.size();
        const std::string_view c = classes.substr(start, space - start);
        start = space + 1;
        // Two spaces in a row give an empty name, which is no class.
        if (c.empty()) continue;
        if (const auto it = sheet.Rules.find(Prefixed('.', c)); it != sheet.Rules.end()) ApplySvgStyleText(style, it->second);
    }
    if (const auto it = sheet.Rules.find(Prefixed('#', tag.Attr("id"))); it != sheet.Rules.end())
        ApplySvgStyleText(style, it->second);
    ApplySvgStyleText(style, tag.Attr("style"));
    // The element's own transform stands on the left, so a point passes through it before those of
    // the ancestors. Without the attribute the inherited matrix stays.
    if (tag.attrs.count("transform")) style.Matrix = ParseSvgTransform(tag.Attr("transform")) * style.Matrix;
}

} // namespace tq
