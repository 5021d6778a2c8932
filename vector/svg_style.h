#pragma once
// The style layer of the general SVG reader: lengths, colours, transforms, the CSS
// rules of style elements, and the cascade that gives an element its style from its
// parent's, its presentation attributes, the rules by type, class and id, and its
// style attribute. Nothing here reports an error: what cannot be read is ignored or
// makes the paint invalid.
#include "vector/svg_tag_scanner.h"

#include <QTransform>

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace tq {

enum class SvgCap { Butt, Round, Square };
enum class SvgJoin { Miter, Round, Bevel };

// The style of one element after inheritance.
struct SvgStyle {
    std::string Fill = "black";  // paint text, trimmed, lower-case
    std::string Stroke = "none";
    float StrokeWidth = 1;
    float Miter = 4;
    float Opacity = 1;  // product over the element and its ancestors
    float FillOpacity = 1;
    float StrokeOpacity = 1;
    SvgCap Cap = SvgCap::Butt;
    SvgJoin Join = SvgJoin::Miter;
    bool EvenOdd = false;
    bool Hidden = false;  // never cleared once set
    QTransform Matrix;    // user space to document space
};

// What the definitions pass collects: CSS rules (selector text -> declarations) and
// gradient references (id -> "c:" colour text, "r:" another id, or empty).
struct SvgSheet {
    std::map<std::string, std::string, std::less<>> Rules;
    std::map<std::string, std::string, std::less<>> Refs;
};

// A length in user units: mm, cm, in, pt and pc converted at 96 per inch, other units
// (px, em, ex) and none taken as they stand; `fallback` for empty text, no number or a
// percentage.
float ParseSvgLength(std::string_view s, float fallback);

// A paint as an opaque colour (0xFFRRGGBB): "#rgb", "#rgba", "#rrggbb..." (first six
// digits), rgb()/rgba() with numbers or percentages, the CSS colour keywords,
// currentColor as black, and url(#id) through the gradient references (#808080 when
// they lead nowhere). False for none, transparent and anything unreadable.
bool ParseSvgColour(std::string_view paint, const SvgSheet& sheet, uint32_t& colour);

// A gradient id to its colour text, following at most 8 references; empty when none.
std::string ResolveSvgRef(std::string_view id, const SvgSheet& sheet);

// A transform list; the list applies right to left as SVG requires.
QTransform ParseSvgTransform(std::string_view s);

// Adds the rules of a style sheet: comments and CDATA wrappers removed, selector lists
// split at commas; selectors with a space, ">" or ":" are ignored; rules for one
// selector are joined with ";".
void ParseSvgCss(std::string_view css, SvgSheet& sheet);

// One property (name and value lower-case and trimmed).
void ApplySvgStyleProperty(SvgStyle& style, std::string_view name, std::string_view value);
// A declaration list "name: value; ...".
void ApplySvgStyleText(SvgStyle& style, std::string_view text);
// All style sources of one element in cascade order: presentation attributes, the
// type rule, class rules, the id rule, the style attribute, then its transform.
void ApplySvgElementStyle(SvgStyle& style, const SvgTag& tag, const SvgSheet& sheet);

} // namespace tq
