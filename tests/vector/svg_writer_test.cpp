/*
 * Builds small vector results in memory, has them written as SVG and compares the text, often the
 * whole file, so attribute order, spacing and line ends count as part of the format. Many tests
 * start from the 40 x 30 result of BaseState and change only what they are about. Gradient ids
 * come from a counter that lives on between calls, so tests that depend on it read it first and
 * expect numbers relative to that. The last test goes through the file itself and replaces the
 * write step to make it fail.
 */
#include "vector/svg_writer.h"

#include "gfx/exceptions.h"
#include "vector/pending_vector_result.h"
#include "vector_fixtures.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>

namespace tq {
namespace {

using namespace tq::test;

// The whole-file comparisons put this before their own text, so a changed file header needs a
// change only here.
const std::string kHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- Created with Tintoramique Maquetta - Vectorize effect -->\n";

// Whole-number corners keep its path text free of rounding: M10 20L30 20L20 35Z.
VectorRegion Triangle(uint32_t colour) { return Region(colour, {Polygon({{10, 20}, {30, 20}, {20, 35}})}); }

// A loop with a curve and a straight segment back, its numbers chosen for the rounding.
VectorRegion CurvedRegion(uint32_t colour) {
    VectorLoop loop;
    // 3.125 is exact in binary, a true half at the second decimal, and is written as 3.13. Below,
    // -0.004 must come out as 0 without a sign, and 7.999 as 8.
    loop.Start = {2.5f, 3.125f};
    VectorSegment curve;
    curve.IsCurve = true;
    curve.C1 = {-0.004f, 1.0f};
    curve.C2 = {-0.5f, 7.999f};
    curve.P = {12, 4};
    // Left at its default, IsCurve makes this a straight line. It ends at the loop's start and is
    // still written, as L2.5 3.13 before the Z.
    VectorSegment back;
    back.P = {2.5f, 3.125f};
    loop.Segments = SharedArray<VectorSegment>({curve, back});
    return Region(colour, {loop});
}

// A plain result with a white backdrop, a stroke of 1.5 and two solid regions; it sets no patches
// and no draw mode, so tests switch on just the parts they need.
VectorResultState BaseState() {
    VectorResultState s;
    s.VectWidth = 40;
    s.VectHeight = 30;
    s.VectBackdrop = 0xFFFFFFFF;
    s.VectStroke = 1.5f;
    s.VectRegions = Regions({Triangle(0xFF1A2B3C), CurvedRegion(0xFF00FF00)});
    return s;
}

TEST(SvgWriter, NumberAndColourText) {
    struct Case {
        float value;
        const char* text;
    };
    // Two decimals, with halves going away from zero and trailing zeros dropped. The floats
    // nearest to 1.005 and 2.675 lie slightly below those values, yet they must round up as their
    // decimal text would. Large values are written in full, since an exponent is never expected
    // here.
    const Case numbers[] = {
        {3, "3"},          {2.5f, "2.5"},       {1.004f, "1"},     {-0.5f, "-0.5"},   {0, "0"},
        {-0.004f, "0"},    {-0.0f, "0"},        {0.125f, "0.13"},  {-0.125f, "-0.13"}, {0.375f, "0.38"},
        {12.34f, "12.34"}, {99.999f, "100"},    {0.1f, "0.1"},     {-7.25f, "-7.25"},  {1234567.0f, "1234567"},
        {0.005f, "0.01"},  {1.005f, "1.01"},  {2.675f, "2.68"},  {1e20f, "100000002004087734272"},
    };
    for (const Case& c : numbers) EXPECT_EQ(FormatSvgNumber(c.value), c.text) << c.value;
    EXPECT_EQ(FormatSvgColour(0xFF1A2B3C), "#1A2B3C");
    // The alpha byte does not reach the text, whatever its value.
    EXPECT_EQ(FormatSvgColour(0x001A2B3C), "#1A2B3C");
    EXPECT_EQ(FormatSvgColour(0x80ABCDEF), "#ABCDEF");
    EXPECT_EQ(FormatSvgColour(0), "#000000");
}

TEST(SvgWriter, OutlineColourComposition) {
    VectorDrawMode mode;
    mode.Overlay = true;
    mode.OverlayColor = 0xFF000000;
    mode.OverlayOpacity = 0.5f;
    mode.OverlayPasses = 2;
    // Two half passes of black: a quarter of the colour is left (200 -> 50, 100 -> 25).
    EXPECT_EQ(ComposeOutlineColour(mode, 0xFFC80064), 0xFF320019u);
    mode.OverlayPasses = 0;  // counts as one pass: 200 -> 100, 100 -> 50
    EXPECT_EQ(ComposeOutlineColour(mode, 0xFFC80064), 0xFF640032u);
    // Multiply, full opacity: 200 x 128 / 255 = 100.4, 100 x 255 / 255, 50 x 0.
    mode.OverlayColor = 0xFF80FF00;
    mode.OverlayOpacity = 1;
    mode.OverlayMultiply = true;
    mode.OverlayPasses = 1;
    EXPECT_EQ(ComposeOutlineColour(mode, 0xFFC86432), 0xFF646400u);
    // No overlay colour: the region's own colour over itself stays.
    mode.OverlayColor = 0;
    mode.OverlayMultiply = false;
    // For the red channel, 18 x 0.7 + 18 x 0.3 is 18 again. An uneven opacity such as 0.3 would
    // expose a blend that drifts by one.
    mode.OverlayOpacity = 0.3f;
    EXPECT_EQ(ComposeOutlineColour(mode, 0xFF123456), 0xFF123456u);
}

TEST(SvgWriter, SolidFillsWithBackdrop) {
    // SVG paints in document order, so the backdrop rectangle has to come before the regions. The
    // stroke width stands once on the root and the paths inherit it; each path is stroked in its
    // own fill colour.
    EXPECT_EQ(VectorResultSvgText(BaseState(), true),
              kHead +
                  "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"40\" height=\"30\" viewBox=\"0 0 40 30\" "
                  "fill-rule=\"evenodd\" stroke-width=\"1.5\">\n"
                  "<rect width=\"40\" height=\"30\" fill=\"#FFFFFF\"/>\n"
                  "<path fill=\"#1A2B3C\" stroke=\"#1A2B3C\" d=\"M10 20L30 20L20 35Z\"/>\n"
                  "<path fill=\"#00FF00\" stroke=\"#00FF00\" d=\"M2.5 3.13C0 1 -0.5 8 12 4L2.5 3.13Z\"/>\n"
                  "</svg>\n");
}

TEST(SvgWriter, GradientWithoutBackdrop) {
    VectorResultState s = BaseState();
    // A backdrop of 0 means none, so no rectangle is written.
    s.VectBackdrop = 0;
    s.VectStroke = 1;
    VectorRegion r = Triangle(0xFF000000);
    // The second colour turns the region into a gradient. Its path then refers to the gradient by
    // id and has no stroke of its own colour.
    r.Color2 = 0xFFFFFFFF;
    r.GradFrom = {0, 0};
    r.GradTo = {40, 0.25f};
    s.VectRegions = Regions({r});
    // Tests run earlier in the same process may have used up ids, so a fixed "g1" would fail
    // depending on which tests ran.
    const int before = SvgGradientCount();
    const std::string n = std::to_string(before + 1);
    EXPECT_EQ(VectorResultSvgText(s, true),
              kHead +
                  "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"40\" height=\"30\" viewBox=\"0 0 40 30\" "
                  "fill-rule=\"evenodd\" stroke-width=\"1\">\n"
                  "<linearGradient id=\"g" + n + "\" gradientUnits=\"userSpaceOnUse\" x1=\"0\" y1=\"0\" x2=\"40\" "
                  "y2=\"0.25\"><stop offset=\"0\" stop-color=\"#000000\"/><stop offset=\"1\" "
                  "stop-color=\"#FFFFFF\"/></linearGradient>\n"
                  "<path fill=\"url(#g" + n + ")\" stroke=\"none\" d=\"M10 20L30 20L20 35Z\"/>\n"
                  "</svg>\n");
    EXPECT_EQ(SvgGradientCount(), before + 1);
}

TEST(SvgWriter, GradientIdsContinueAcrossSaves) {
    VectorResultState s = BaseState();
    VectorRegion r = Triangle(0xFF000000);
    r.Color2 = 0xFF0000FF;
    // The same region twice still gets two gradients with separate ids; equal ones are not shared.
    s.VectRegions = Regions({r, r});
    const int before = SvgGradientCount();
    const std::string first = VectorResultSvgText(s, true);
    const std::string second = VectorResultSvgText(s, true);
    // Collects the ids in the order in which they stand in the text, so the comparisons below
    // check their sequence as well.
    auto ids = [](const std::string& text) {
        QStringList found;
        auto it = QRegularExpression(QStringLiteral("linearGradient id=\"(g\\d+)\"")).globalMatch(QString::fromStdString(text));
        while (it.hasNext()) found << it.next().captured(1);
        return found;
    };
    EXPECT_EQ(ids(first), QStringList({QStringLiteral("g%1").arg(before + 1), QStringLiteral("g%1").arg(before + 2)}));
    // The second text goes on where the first stopped, so ids do not repeat between texts written
    // in one run.
    EXPECT_EQ(ids(second), QStringList({QStringLiteral("g%1").arg(before + 3), QStringLiteral("g%1").arg(before + 4)}));
}

TEST(SvgWriter, PathsOnly) {
    VectorResultState s = BaseState();
    VectorRegion gradient = Triangle(0xFF000000);
    gradient.Color2 = 0xFFFFFFFF;
    s.VectRegions = Regions({Triangle(0xFF1A2B3C), gradient});
    // In this mode the backdrop of BaseState is not written either, PathWidth takes the place of
    // the 1.5 stroke, and a gradient region is drawn in its first colour.
    s.VectMode.PathsOnly = true;
    s.VectMode.PathWidth = 2;
    s.VectMode.Overlay = true;  // no outlines in paths-only files
    const int before = SvgGradientCount();
    const std::string head = kHead +
                             "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"40\" height=\"30\" viewBox=\"0 0 40 30\" "
                             "fill-rule=\"evenodd\" stroke-width=\"2\">\n";
    EXPECT_EQ(VectorResultSvgText(s, true), head +
                                                "<path fill=\"none\" stroke=\"#1A2B3C\" d=\"M10 20L30 20L20 35Z\"/>\n"
                                                "<path fill=\"none\" stroke=\"#000000\" d=\"M10 20L30 20L20 35Z\"/>\n"
                                                "</svg>\n");
    // While PathColor is 0 each path keeps its region's colour; once set, it replaces them all.
    s.VectMode.PathColor = 0xFF112233;
    EXPECT_EQ(VectorResultSvgText(s, true), head +
                                                "<path fill=\"none\" stroke=\"#112233\" d=\"M10 20L30 20L20 35Z\"/>\n"
                                                "<path fill=\"none\" stroke=\"#112233\" d=\"M10 20L30 20L20 35Z\"/>\n"
                                                "</svg>\n");
    // No gradient was written, so no id may have been used up.
    EXPECT_EQ(SvgGradientCount(), before);
}

TEST(SvgWriter, OverlayOverTheFillsWithOwnOutlines) {
    VectorResultState s = BaseState();
    s.VectRegions = Regions({Triangle(0xFF1A2B3C)});
    s.VectMode.Overlay = true;
    s.VectMode.OverlayColor = 0xFF000000;
    s.VectMode.OverlayWidth = 3;
    s.VectMode.OverlayOpacity = 0.5f;
    s.VectMode.OverlayPasses = 2;
    // Outlines of their own replace those of the base regions. Their group gets the id "outlines",
    // and each path keeps its unblended colour in data-c beside the blended stroke: C8 becomes 32
    // and 64 becomes 19 after two half passes.
    s.VectMode.OverlayRegions = Regions({RectRegion(0xFFC80064, 0, 0, 4, 4)});
    EXPECT_EQ(VectorResultSvgText(s, true),
              kHead +
                  "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"40\" height=\"30\" viewBox=\"0 0 40 30\" "
                  "fill-rule=\"evenodd\" stroke-width=\"1.5\">\n"
                  "<rect width=\"40\" height=\"30\" fill=\"#FFFFFF\"/>\n"
                  "<path fill=\"#1A2B3C\" stroke=\"#1A2B3C\" d=\"M10 20L30 20L20 35Z\"/>\n"
                  "<g fill=\"none\" stroke-width=\"3\" id=\"outlines\" data-tq-passes=\"2\" data-tq-opacity=\"0.5\" "
                  "data-tq-stroke=\"#000000\">\n"
                  "<path stroke=\"#320019\" data-c=\"#C80064\" d=\"M0 0L4 0L4 4L0 4Z\"/>\n"
                  "</g>\n"
                  "</svg>\n");
    // Without own outlines, the base regions' outlines; passes 0 are written as 1 and
    // full opacity is written too. Multiplied with itself: 26 x 26 / 255 = 2.65, 43 x 43
    // / 255 = 7.25, 60 x 60 / 255 = 14.1.
    s.VectMode.OverlayRegions = {};
    s.VectMode.OverlayPasses = 0;
    s.VectMode.OverlayOpacity = 1;
    s.VectMode.OverlayMultiply = true;
    // With colour 0 each outline is multiplied with its own region's colour, and data-tq-stroke is
    // left out. The search text below also has no id and no data-c, as these outlines come from
    // the base regions.
    s.VectMode.OverlayColor = 0;
    EXPECT_NE(VectorResultSvgText(s, true).find("<g fill=\"none\" stroke-width=\"3\" data-tq-passes=\"1\" "
                                                "data-tq-opacity=\"1\" data-tq-multiply=\"1\">\n"
                                                "<path stroke=\"#03070E\" d=\"M10 20L30 20L20 35Z\"/>\n</g>\n</svg>\n"),
              std::string::npos);
}

TEST(SvgWriter, OverlayUnderTheFills) {
    VectorResultState s = BaseState();
    s.VectRegions = Regions({Triangle(0xFF1A2B3C)});
    s.VectStroke = 1;
    s.VectMode.Overlay = true;
    // Now the outlines come first and the fills follow in a group of their own, backdrop included,
    // so opacity and blending act on the fills as one picture. The outline colour is written
    // unblended, since the viewer does the mixing. The isolation on the root keeps the multiply
    // from reaching whatever lies behind the drawing.
    s.VectMode.OverlayUnder = true;
    s.VectMode.OverlayColor = 0xFF102030;
    s.VectMode.OverlayWidth = 2;
    s.VectMode.OverlayOpacity = 0.75f;
    s.VectMode.OverlayMultiply = true;
    EXPECT_EQ(VectorResultSvgText(s, true),
              kHead +
                  "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"40\" height=\"30\" viewBox=\"0 0 40 30\" "
                  "fill-rule=\"evenodd\" stroke-width=\"1\" style=\"isolation:isolate\">\n"
                  "<g fill=\"none\" stroke-width=\"2\" stroke=\"#102030\">\n"
                  "<path d=\"M10 20L30 20L20 35Z\"/>\n"
                  "</g>\n"
                  "<g id=\"fills\" opacity=\"0.75\" style=\"mix-blend-mode:multiply\">\n"
                  "<rect width=\"40\" height=\"30\" fill=\"#FFFFFF\"/>\n"
                  "<path fill=\"#1A2B3C\" stroke=\"#1A2B3C\" d=\"M10 20L30 20L20 35Z\"/>\n"
                  "</g>\n"
                  "</svg>\n");
    // Opacity 0.999 or more is not written; without an overlay colour each outline
    // carries its own.
    s.VectMode.OverlayOpacity = 0.999f;
    s.VectMode.OverlayMultiply = false;
    s.VectMode.OverlayColor = 0;
    const std::string text = VectorResultSvgText(s, true);
    // The match runs from the outline group to the opening of the fills group, so a leftover
    // stroke colour, opacity or blend style on either would break it.
    EXPECT_NE(text.find("<g fill=\"none\" stroke-width=\"2\">\n<path stroke=\"#1A2B3C\" d=\"M10 20L30 20L20 35Z\"/>\n"
                        "</g>\n<g id=\"fills\">\n"),
              std::string::npos);
}

TEST(SvgWriter, MaskedPatchWithOpacity) {
    VectorResultState s = BaseState();
    s.VectRegions = Regions({Triangle(0xFF1A2B3C)});
    s.VectStroke = 1;
    s.VectBackdrop = 0;
    // Stands first in the list although it is not drawn: the expected mask id is vpm1, so ids
    // follow the place in the list, not the number of patches written.
    VectorPatch hidden = Patch(0, 0, 4, 4, Regions({RectRegion(0xFF0000FF, 0, 0, 2, 2)}), FullMask(4, 4));
    hidden.Stamp = 5;  // an undone stroke
    // Region coordinates count from the patch's own corner; the group's translate(5 6) moves them
    // into place. The mask text goes into the image reference unchanged.
    VectorPatch shown = Patch(5, 6, 4, 3, Regions({RectRegion(0xFFFF0000, 0, 0, 2, 2), RectRegion(0xFF00FFFF, 1, 1, 1, 1)}),
                              QByteArray("QUJD"));
    shown.Stamp = 3;
    // The opacity sits on the group, so the two overlapping rectangles and the backdrop fade
    // together and do not show through one another.
    shown.Opacity = 0.5f;
    shown.Backdrop = 0xFF00FF00;
    // Differs from the root's width of 1, so it has to appear on each path of the patch.
    shown.Stroke = 2;
    s.VectPatches = PatchList({hidden, shown});
    // Stamps up to and including this one are shown: 3 is drawn, 5 is not.
    s.VectTopStamp = 3;
    EXPECT_EQ(VectorResultSvgText(s, true),
              kHead +
                  "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"40\" height=\"30\" viewBox=\"0 0 40 30\" "
                  "fill-rule=\"evenodd\" stroke-width=\"1\">\n"
                  "<path fill=\"#1A2B3C\" stroke=\"#1A2B3C\" d=\"M10 20L30 20L20 35Z\"/>\n"
                  "<g transform=\"translate(5 6)\">\n"
                  "<mask id=\"vpm1\" maskUnits=\"userSpaceOnUse\" x=\"0\" y=\"0\" width=\"4\" height=\"3\"><image x=\"0\" "
                  "y=\"0\" width=\"4\" height=\"3\" href=\"data:image/png;base64,QUJD\"/></mask>\n"
                  "<g mask=\"url(#vpm1)\" opacity=\"0.5\">\n"
                  "<rect width=\"4\" height=\"3\" fill=\"#00FF00\"/>\n"
                  "<path fill=\"#FF0000\" stroke=\"#FF0000\" stroke-width=\"2\" d=\"M0 0L2 0L2 2L0 2Z\"/>\n"
                  "<path fill=\"#00FFFF\" stroke=\"#00FFFF\" stroke-width=\"2\" d=\"M1 1L2 1L2 2L1 2Z\"/>\n"
                  "</g></g>\n"
                  "</svg>\n");
}

TEST(SvgWriter, AntiAliasingOff) {
    VectorResultState s = BaseState();
    // Ending with the closing bracket, this also proves that image-rendering is absent while there
    // are no patches.
    const std::string crisp = "stroke-width=\"1.5\" shape-rendering=\"crispEdges\">\n";
    EXPECT_NE(VectorResultSvgText(s, false).find(crisp), std::string::npos);
    EXPECT_EQ(VectorResultSvgText(s, true).find("shape-rendering"), std::string::npos);
    // Any patch, even a hidden one, adds the pixelated images.
    VectorPatch hidden = Patch(0, 0, 4, 4, Regions({}), FullMask(4, 4));
    // Above the top stamp of 1, so the patch itself is not written and the text has no mask.
    hidden.Stamp = 9;
    s.VectPatches = PatchList({hidden});
    s.VectTopStamp = 1;
    const std::string text = VectorResultSvgText(s, false);
    EXPECT_NE(text.find("stroke-width=\"1.5\" shape-rendering=\"crispEdges\" image-rendering=\"pixelated\">\n"),
              std::string::npos);
    EXPECT_EQ(text.find("<mask"), std::string::npos);
}

TEST(SvgWriter, EmptyResultIsAWholeFile) {
    VectorResultState s;
    s.VectWidth = 8;
    s.VectHeight = 6;
    s.VectStroke = 1;
    EXPECT_EQ(VectorResultSvgText(s, true),
              kHead +
                  "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"8\" height=\"6\" viewBox=\"0 0 8 6\" "
                  "fill-rule=\"evenodd\" stroke-width=\"1\">\n</svg>\n");
    // The backdrop does not depend on regions; it is written even when it is the only content.
    s.VectBackdrop = 0xFF808080;
    EXPECT_EQ(VectorResultSvgText(s, true),
              kHead +
                  "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"8\" height=\"6\" viewBox=\"0 0 8 6\" "
                  "fill-rule=\"evenodd\" stroke-width=\"1\">\n<rect width=\"8\" height=\"6\" fill=\"#808080\"/>\n</svg>\n");
}

// Culling: an opaque patch with a backdrop hides what lies wholly beneath it.
TEST(SvgWriter, CoveredContentIsLeftOut) {
    // Each case puts one patch beneath the cover. The first flag tells whether that patch is
    // written at all, seen by its mask id, the second whether its region is, seen by its colour.
    struct Case {
        const char* name;
        VectorPatch earlier;
        bool earlierWritten;
        bool earlierRegionWritten;
    };
    VectorResultState s;
    s.VectWidth = 40;
    s.VectHeight = 30;
    s.VectStroke = 1;
    // Base: one region under the cover, one beside it.
    s.VectRegions = Regions({RectRegion(0xFF111111, 10, 10, 4, 4), RectRegion(0xFF222222, 32, 2, 4, 4)});
    // Covers 5 to 25 in both directions. The first base region, 10 to 14, lies inside; the second
    // starts at x = 32 and must stay. The full mask, the backdrop and the default opacity together
    // make the cover opaque.
    VectorPatch cover = Patch(5, 5, 20, 20, Regions({}), FullMask(20, 20));
    cover.Backdrop = 0xFFFFFFFF;

    // Spans 8 to 14, with its region at 10 to 12, so nothing of it can be seen.
    VectorPatch noBackdrop = Patch(8, 8, 6, 6, Regions({RectRegion(0xFF333333, 2, 2, 2, 2)}), FullMask(6, 6));
    VectorPatch withBackdrop = noBackdrop;
    withBackdrop.Backdrop = 0xFF444444;
    // Spans 2 to 8, so a strip of its backdrop stays in view and the patch must be written. Its
    // region lies at 6 to 7, under the cover, and is left out on its own.
    VectorPatch halfOut = Patch(2, 2, 6, 6, Regions({RectRegion(0xFF333333, 4, 4, 1, 1)}), FullMask(6, 6));
    halfOut.Backdrop = 0xFF444444;  // its rectangle reaches outside the cover
    // Its region lies at 1 to 3, clear of the cover, so both the patch and the region are kept.
    VectorPatch visible = Patch(0, 0, 8, 8, Regions({RectRegion(0xFF333333, 1, 1, 2, 2)}), FullMask(8, 8));
    const Case cases[] = {
        {"covered, no backdrop", noBackdrop, false, false},
        {"covered, backdrop, rectangle covered", withBackdrop, false, false},
        {"covered region, rectangle partly open", halfOut, true, false},
        {"region outside the cover", visible, true, true},
    };
    for (const Case& c : cases) {
        // Later patches lie on top, so the cover must come second. This order also gives the
        // earlier patch the id vpm0 and the cover vpm1.
        s.VectPatches = PatchList({c.earlier, cover});
        const std::string text = VectorResultSvgText(s, true);
        EXPECT_EQ(text.find("#111111"), std::string::npos) << c.name;
        EXPECT_NE(text.find("#222222"), std::string::npos) << c.name;
        EXPECT_EQ(text.find("vpm0") != std::string::npos, c.earlierWritten) << c.name;
        EXPECT_EQ(text.find("#333333") != std::string::npos, c.earlierRegionWritten) << c.name;
        EXPECT_NE(text.find("vpm1"), std::string::npos) << c.name;
    }
    // A see-through cover hides nothing.
    cover.Opacity = 0.5f;
    // The other patch and the base region must both return, since culling applies to either.
    s.VectPatches = PatchList({noBackdrop, cover});
    const std::string text = VectorResultSvgText(s, true);
    EXPECT_NE(text.find("#111111"), std::string::npos);
    EXPECT_NE(text.find("#333333"), std::string::npos);
    // A cover whose mask cannot be decoded hides nothing either.
    cover.Opacity = 1;
    cover.MaskPngB64 = "bm90IGEgcG5n";
    s.VectPatches = PatchList({noBackdrop, cover});
    EXPECT_NE(VectorResultSvgText(s, true).find("#111111"), std::string::npos);
}

TEST(SvgWriter, SaveReplacesTheFileOnlyWhenComplete) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.svg"));
    PendingVectorResult result;
    result.StoreVectorResult(Regions({Triangle(0xFF1A2B3C)}), {}, 40, 30, 0xFFFFFFFF, 1, VectorDrawMode{}, false);
    SaveVectorResultSVG(result, path, true);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray written = f.readAll();
    f.close();
    // Writing the text a second time gives the same result only because the region is solid; a
    // gradient would take a new id.
    EXPECT_EQ(written.toStdString(), VectorResultSvgText(result.State(), true));

    // A write that fails part way raises and keeps the old file.
    auto failing = [](QIODevice& device, const QByteArray& bytes) {
        device.write(bytes.constData(), bytes.size() / 2);
        return false;
    };
    // A different colour and no backdrop, so a file replaced by mistake could not match the
    // earlier bytes.
    result.StoreVectorResult(Regions({Triangle(0xFF00FF00)}), {}, 40, 30, 0, 1, VectorDrawMode{}, false);
    EXPECT_THROW(SaveVectorResultSVG(result, path, true, failing), Exception);
    // Opened again by path, so this reads whatever file stands there after the failed save.
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), written);
    f.close();
    // The half-written data must not stay behind under another name either.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList({QStringLiteral("out.svg")}));
    // A folder that cannot exist (its parent is a file) raises too.
    EXPECT_THROW(SaveVectorResultSVG(result, path + QStringLiteral("/inside.svg"), true), Exception);
}

} // namespace
} // namespace tq
