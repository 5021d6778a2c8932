/*
 * Feeds short SVG and CSS texts to the tag scanner and the style parsers and compares what comes
 * out. The cascade tests join both halves: Tags scans an element's text, and its first tag goes
 * with a parsed sheet to ApplySvgElementStyle, which changes the style handed to it. A scanner
 * fault can therefore show up as a wrong style. The tests build their own sheets and styles, so
 * they can run in any order.
 */
#include "vector/svg_style.h"
#include "vector/svg_tag_scanner.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace tq {
namespace {

// The position carries over from call to call, and one tag object is refilled, so each tag is
// copied into the list before the next call.
std::vector<SvgTag> Tags(std::string_view text) {
    std::vector<SvgTag> tags;
    size_t pos = 0;
    SvgTag tag;
    while (SvgNextTag(text, pos, tag)) tags.push_back(tag);
    return tags;
}

TEST(SvgTagScanner, Tags) {
    // The declaration, doctype, comment and CDATA section give no tags, so three are left. The ">"
    // inside the comment must not end it. Prefixes are dropped and names lowered, so svg:rect,
    // RECT and Rect all read as rect.
    const auto tags = Tags("<?xml version='1.0'?><!DOCTYPE svg><!-- a > b --><svg:rect x=\"1\"/><RECT a='2' a=\"3\" b c=4 d=\"5\">"
                           "text <![CDATA[<g>]]></Rect>");
    ASSERT_EQ(tags.size(), 3u);
    EXPECT_EQ(tags[0].name, "rect");
    EXPECT_TRUE(tags[0].selfClosing);
    EXPECT_EQ(tags[0].Attr("x"), "1");
    EXPECT_EQ(tags[1].name, "rect");
    EXPECT_EQ(tags[1].Attr("a"), "3");   // the later duplicate
    EXPECT_EQ(tags[1].attrs.count("b"), 0u);  // no "="
    EXPECT_EQ(tags[1].attrs.count("c"), 0u);  // unquoted value
    EXPECT_EQ(tags[1].Attr("d"), "5");
    EXPECT_FALSE(tags[1].selfClosing);
    EXPECT_TRUE(tags[2].closing);
    EXPECT_EQ(tags[2].name, "rect");
    // A comment that is not closed ends the scan; a tag cut short is still read.
    EXPECT_TRUE(Tags("<g><!-- open").size() == 1u);
    const auto cut = Tags("<path d=\"M0 0");
    ASSERT_EQ(cut.size(), 1u);
    // Without a closing quote the value runs to the end of the text.
    EXPECT_EQ(cut[0].Attr("d"), "M0 0");
}

TEST(SvgStyleValues, NumberLists) {
    struct Case {
        const char* text;
        std::vector<float> numbers;
    };
    // A minus starts a new number, so "30-40" gives 30 and -40. A token with two dots reads as 0
    // but keeps its place in the list, while a lone "-" or "x" adds nothing.
    const Case cases[] = {
        {"10,20 30-40", {10, 20, 30, -40}}, {"1e2", {100}}, {"-", {}}, {"1-2", {1, -2}}, {".5.5", {0}},
        {"1.2.3", {0}}, {"+3 x 4", {3, 4}}, {"2.5E-1", {0.25f}},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseSvgNumberList(c.text), c.numbers) << c.text;
}

TEST(SvgStyleValues, Lengths) {
    // Units convert at 96 pixels to the inch: 10 / 25.4 x 96 = 37.795. Percentages, empty text and
    // words return the second argument, but "2em" keeps its bare number.
    EXPECT_NEAR(ParseSvgLength("10mm", 0), 37.795276f, 1e-4);
    EXPECT_NEAR(ParseSvgLength("1cm", 0), 37.795276f, 1e-4);
    EXPECT_EQ(ParseSvgLength("2in", 0), 192.0f);
    EXPECT_EQ(ParseSvgLength("72pt", 0), 96.0f);
    EXPECT_EQ(ParseSvgLength("1pc", 0), 16.0f);
    EXPECT_EQ(ParseSvgLength("50%", 7), 7.0f);
    EXPECT_EQ(ParseSvgLength("2em", 0), 2.0f);
    EXPECT_EQ(ParseSvgLength(" 12px ", 0), 12.0f);
    EXPECT_EQ(ParseSvgLength("", 5), 5.0f);
    EXPECT_EQ(ParseSvgLength("auto", 5), 5.0f);
}

TEST(SvgStyleValues, Colours) {
    SvgSheet sheet;
    // "r:" points to another entry and "c:" holds a colour, so a leads through b to green. The
    // entry that names itself must still end, in the same grey as a missing one.
    sheet.Refs["a"] = "r:b";
    sheet.Refs["b"] = "c:#00FF00";
    sheet.Refs["loop"] = "r:loop";
    struct Case {
        const char* text;
        bool valid;
        uint32_t colour;
    };
    // Alpha is read but dropped, so the results are opaque. Channels are cut, not rounded, and
    // clamped: 50% of 255 is 127.5 and gives 7F, 300 gives FF, -5 gives 00.
    const Case cases[] = {
        {"#abc", true, 0xFFAABBCC},          {"#abcd", true, 0xFFAABBCC},      {"#abcde", false, 0},
        {"#112233", true, 0xFF112233},       {"#11223344", true, 0xFF112233},  {"#zzzzzz", true, 0xFF000000},
        {"rgb(100%, 0%, 50%)", true, 0xFFFF007F}, {"rgba(1,2,3,0.5)", true, 0xFF010203}, {"rgb(300,-5,2.5)", true, 0xFFFF0002},
        {"rgb(1,2)", false, 0},              {"RED", true, 0xFFFF0000},        {" cornflowerblue ", true, 0xFF6495ED},
        {"none", false, 0},                  {"transparent", false, 0},        {"currentColor", true, 0xFF000000},
        {"url(#missing)", true, 0xFF808080}, {"url(#a)", true, 0xFF00FF00},    {"url('#b') red", true, 0xFF00FF00},
        {"url(#loop)", true, 0xFF808080},    {"inherit", false, 0},            {"notacolour", false, 0},
        {"12345", false, 0},
    };
    for (const Case& c : cases) {
        uint32_t colour = 0;
        EXPECT_EQ(ParseSvgColour(c.text, sheet, colour), c.valid) << c.text;
        if (c.valid) EXPECT_EQ(colour, c.colour) << c.text;
    }
}

TEST(SvgStyleValues, Transforms) {
    // The point lies 10 right of the centre; with y pointing down, a quarter turn puts it 10
    // below. Rounding to whole points hides the floating error of the rotation.
    EXPECT_EQ(ParseSvgTransform("rotate(90 10 10)").map(QPointF(20, 10)).toPoint(), QPoint(10, 20));
    EXPECT_EQ(ParseSvgTransform("translate(5)").map(QPointF(1, 1)), QPointF(6, 1));
    EXPECT_EQ(ParseSvgTransform("scale(2)").map(QPointF(1, 3)), QPointF(2, 6));
    // A matrix needs six numbers; with four it has no effect.
    EXPECT_TRUE(ParseSvgTransform("matrix(1 2 3 4)").isIdentity());
    // A translation written before a scaling: first scaled, then moved.
    EXPECT_EQ(ParseSvgTransform("translate(10,0) scale(2)").map(QPointF(1, 1)), QPointF(12, 2));
    EXPECT_EQ(ParseSvgTransform("matrix(1,0,0,1,3,4)").map(QPointF(0, 0)), QPointF(3, 4));
    const QPointF skewed = ParseSvgTransform("skewX(45)").map(QPointF(0, 2));
    EXPECT_NEAR(skewed.x(), 2, 1e-6);
    EXPECT_TRUE(ParseSvgTransform("bogus(1 2)").isIdentity());
}

TEST(SvgStyleCss, Rules) {
    SvgSheet sheet;
    // The two .a rules are joined with ";" in source order. Selectors with a combinator or a
    // pseudo-class are dropped, and the braces inside the comment are not read.
    ParseSvgCss("<![CDATA[ /* a { fill: red } */ .a, .b { fill: blue } g > rect { fill: red } a:hover { fill: red }"
                " .a { stroke: green } #x{opacity:0.5}]]>",
                sheet);
    EXPECT_EQ(sheet.Rules.at(".a"), " fill: blue ; stroke: green ");
    EXPECT_EQ(sheet.Rules.at(".b"), " fill: blue ");
    EXPECT_EQ(sheet.Rules.at("#x"), "opacity:0.5");
    EXPECT_EQ(sheet.Rules.size(), 3u);
    SvgSheet open;
    ParseSvgCss("rect { fill: red } /* not closed { fill: blue }", open);
    EXPECT_EQ(open.Rules.size(), 1u);
}

TEST(SvgStyleCss, Cascade) {
    SvgSheet sheet;
    ParseSvgCss(".c { fill: green } #i { fill: yellow } rect { fill: gray; stroke: black }", sheet);
    auto styled = [&](const char* element) {
        SvgStyle style;
        const auto tags = Tags(element);
        ApplySvgElementStyle(style, tags.at(0), sheet);
        return style;
    };
    // The next checks fix the precedence: a presentation attribute loses to an element or class
    // rule, a class rule to an id rule, and the style attribute wins over the fill attribute.
    EXPECT_EQ(styled("<g fill=\"blue\" style=\"fill: RED\"/>").Fill, "red");
    EXPECT_EQ(styled("<g fill=\"blue\" class=\"c\"/>").Fill, "green");
    EXPECT_EQ(styled("<g fill=\"blue\" class=\"c\" id=\"i\"/>").Fill, "yellow");
    EXPECT_EQ(styled("<rect fill=\"blue\"/>").Fill, "gray");
    EXPECT_EQ(styled("<rect fill=\"blue\"/>").Stroke, "black");
    // Opacity multiplies instead of overriding: 0.5 x 0.5 = 0.25.
    EXPECT_FLOAT_EQ(styled("<g opacity=\"0.5\" style=\"opacity:0.5\"/>").Opacity, 0.25f);
    const SvgStyle s = styled("<g stroke-width=\"2mm\" stroke-linecap=\"round\" stroke-linejoin=\"bevel\" "
                              "stroke-miterlimit=\"x\" fill-rule=\"evenodd\" display=\"none\" fill-opacity=\"50%\"/>");
    EXPECT_NEAR(s.StrokeWidth, 7.559f, 1e-3);
    EXPECT_EQ(s.Cap, SvgCap::Round);
    EXPECT_EQ(s.Join, SvgJoin::Bevel);
    // The unreadable limit leaves 4, SVG's initial value.
    EXPECT_EQ(s.Miter, 4.0f);
    EXPECT_TRUE(s.EvenOdd);
    EXPECT_TRUE(s.Hidden);
    EXPECT_EQ(s.FillOpacity, 1.0f);  // a percentage is no number here
    // The element's own transform applies before its parent's.
    SvgStyle parent;
    parent.Matrix = QTransform::fromScale(2, 2);
    SvgStyle child = parent;
    ApplySvgElementStyle(child, Tags("<g transform=\"translate(1 0)\"/>").at(0), sheet);
    // The origin moves to (1, 0) and is then doubled to (2, 0); the other order would give (1, 0).
    EXPECT_EQ(child.Matrix.map(QPointF(0, 0)), QPointF(2, 0));
    // Hidden is never cleared.
    SvgStyle hidden;
    hidden.Hidden = true;
    ApplySvgElementStyle(hidden, Tags("<g display=\"inline\" visibility=\"visible\"/>").at(0), sheet);
    EXPECT_TRUE(hidden.Hidden);
}

} // namespace
} // namespace tq
