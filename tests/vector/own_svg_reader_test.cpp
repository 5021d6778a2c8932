/*
 * Checks that the SVG text written for a vector result can be read back without loss. The main
 * test sends each fixture through VectorResultSvgText, ParseVectorizeSVG and a second
 * PendingVectorResult, then compares the two states field by field, their rendered pixels and the
 * text written again. The other tests go straight to the parsing functions for path data, hex
 * colours, documents that must be refused, and files with outlines only.
 */
#include "vector/own_svg_reader.h"

#include "vector/pending_vector_result.h"
#include "vector/svg_writer.h"
#include "vector/vector_rendering.h"
#include "svg_fixtures.h"
#include "vector_fixtures.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace tq {
namespace {

using namespace tq::test;

// The ASSERTs guard the indexing that follows, but they leave just this function: the calling test
// goes on and compares its remaining fields.
void ExpectSameRegions(const RegionList& a, const RegionList& b, const std::string& what) {
    ASSERT_EQ(a.size(), b.size()) << what;
    for (int i = 0; i < a.size(); ++i) {
        const VectorRegion& x = a[i];
        const VectorRegion& y = b[i];
        EXPECT_EQ(x.Color, y.Color) << what << " region " << i;
        EXPECT_EQ(x.Color2, y.Color2) << what << " region " << i;
        EXPECT_EQ(x.GradFrom, y.GradFrom) << what << " region " << i;
        EXPECT_EQ(x.GradTo, y.GradTo) << what << " region " << i;
        // Area does not survive the trip: the reader leaves it at 0, whatever the original region
        // held.
        EXPECT_EQ(y.Area, 0) << what << " region " << i;
        ASSERT_EQ(x.Loops.size(), y.Loops.size()) << what << " region " << i;
        for (int l = 0; l < x.Loops.size(); ++l) {
            // Points are compared exactly, so the writer's number format must give back the very
            // same coordinates.
            EXPECT_EQ(x.Loops[l].Start, y.Loops[l].Start);
            ASSERT_EQ(x.Loops[l].Segments.size(), y.Loops[l].Segments.size());
            for (int s = 0; s < x.Loops[l].Segments.size(); ++s) {
                const VectorSegment& p = x.Loops[l].Segments[s];
                const VectorSegment& q = y.Loops[l].Segments[s];
                EXPECT_EQ(p.IsCurve, q.IsCurve);
                EXPECT_EQ(p.P, q.P);
                // The control points carry meaning for curves alone, so a straight segment is
                // compared by its end point.
                if (p.IsCurve) {
                    EXPECT_EQ(p.C1, q.C1);
                    EXPECT_EQ(p.C2, q.C2);
                }
            }
        }
    }
}

// Write, read, store: the same result; drawn, the same pixels; written again, the same
// text (gradient ids aside).
TEST(OwnSvgReader, RoundTrip) {
    for (const Fixture& f : SvgFixtures()) {
        SCOPED_TRACE(f.name);
        PendingVectorResult original;
        const VectorResultState& s = f.state;
        // The fixture's state is stored in the same way as the parsed one below, so whatever
        // storing does to a result happens on both sides of the comparison.
        original.StoreVectorResult(s.VectRegions, s.VectPatches, s.VectWidth, s.VectHeight, s.VectBackdrop, s.VectStroke,
                                   s.VectMode, false);
        const std::string text = VectorResultSvgText(original.State(), true);
        ParsedVectorSvg parsed;
        ASSERT_TRUE(ParseVectorizeSVG(QByteArray::fromStdString(text), parsed));
        PendingVectorResult read;
        read.StoreVectorResult(RegionList(parsed.regions), PatchList(parsed.patches), parsed.width, parsed.height,
                               parsed.backdrop, parsed.stroke, parsed.mode, false);
        const VectorResultState a = original.State();
        const VectorResultState b = read.State();
        EXPECT_EQ(b.VectWidth, a.VectWidth);
        EXPECT_EQ(b.VectHeight, a.VectHeight);
        // For a result with outlines only, the backdrop is compared with itself, which leaves it
        // unchecked.
        EXPECT_EQ(b.VectBackdrop, a.VectMode.PathsOnly ? b.VectBackdrop : a.VectBackdrop);
        EXPECT_EQ(b.VectStroke, a.VectStroke);
        ExpectSameRegions(a.VectRegions, b.VectRegions, "base");
        ExpectSameRegions(a.VectMode.OverlayRegions, b.VectMode.OverlayRegions, "overlay");
        const VectorDrawMode& m = a.VectMode;
        const VectorDrawMode& n = b.VectMode;
        EXPECT_EQ(n.PathsOnly, m.PathsOnly);
        EXPECT_EQ(n.PathColor, m.PathColor);
        EXPECT_EQ(n.PathWidth, m.PathWidth);
        EXPECT_EQ(n.Overlay, m.Overlay);
        EXPECT_EQ(n.OverlayUnder, m.OverlayUnder);
        EXPECT_EQ(n.OverlayColor, m.OverlayColor);
        EXPECT_EQ(n.OverlayWidth, m.OverlayWidth);
        EXPECT_EQ(n.OverlayOpacity, m.OverlayOpacity);
        EXPECT_EQ(n.OverlayMultiply, m.OverlayMultiply);
        // An overlay under the fills reads back as one pass whatever its count was, and a count of
        // 0 reads back as 1; three passes over the fills stay three.
        EXPECT_EQ(n.OverlayPasses, std::max(1, m.OverlayUnder ? 1 : m.OverlayPasses));
        ASSERT_EQ(b.VectPatches.size(), a.VectPatches.size());
        for (int i = 0; i < a.VectPatches.size(); ++i) {
            const VectorPatch& p = a.VectPatches[i];
            const VectorPatch& q = b.VectPatches[i];
            EXPECT_EQ(q.OffsetX, p.OffsetX);
            EXPECT_EQ(q.OffsetY, p.OffsetY);
            EXPECT_EQ(q.Width, p.Width);
            EXPECT_EQ(q.Height, p.Height);
            EXPECT_EQ(q.Backdrop, p.Backdrop);
            EXPECT_EQ(q.Stroke, p.Stroke);
            EXPECT_EQ(q.Opacity, p.Opacity);
            EXPECT_EQ(q.MaskPngB64, p.MaskPngB64);
            ExpectSameRegions(p.Regions, q.Regions, "patch");
        }
        const SharedPicture drawnA = RenderVectorResultToImage(original, s.VectWidth, s.VectHeight, true);
        const SharedPicture drawnB = RenderVectorResultToImage(read, s.VectWidth, s.VectHeight, true);
        ASSERT_TRUE(drawnA && drawnB);
        // The pictures are compared by content, not by pointer, hence the null check before it.
        EXPECT_TRUE(*drawnA == *drawnB);
        // Matches a gradient id both where it is defined (id="g12) and where it is referred to
        // (#g12), so that different numbering in the two texts does not count as a difference.
        static const QRegularExpression ids(QStringLiteral("(id=\"|#)g\\d+"));
        QString again = QString::fromStdString(VectorResultSvgText(read.State(), true));
        QString first = QString::fromStdString(text);
        EXPECT_EQ(again.replace(ids, QStringLiteral("G")), first.replace(ids, QStringLiteral("G")));
    }
}

TEST(OwnSvgReader, PathData) {
    // A line command before the first M or after a Z belongs to no loop and is ignored, so "L1 1"
    // and "L7 7" leave nothing. Two loops remain: the one from (10, 20) with a line and a curve,
    // and the last one, which has no Z.
    const std::vector<VectorLoop> loops = ParseVectorPathData("L1 1M10 20L30 20C1 2 3 4 5 6Z L7 7M0 0ZM1 1L2 2");
    ASSERT_EQ(loops.size(), 2u);  // the lone "M0 0Z" has no segment
    // The extra parentheses keep the macro from taking the comma inside the braces as an argument
    // separator.
    EXPECT_EQ(loops[0].Start, (VecPoint{10, 20}));
    ASSERT_EQ(loops[0].Segments.size(), 2);
    EXPECT_FALSE(loops[0].Segments[0].IsCurve);
    EXPECT_EQ(loops[0].Segments[1].C2, (VecPoint{3, 4}));
    EXPECT_EQ(loops[0].Segments[1].P, (VecPoint{5, 6}));
    EXPECT_EQ(loops[1].Start, (VecPoint{1, 1}));
    EXPECT_EQ(loops[1].Segments.size(), 1);  // closed at the end
    // Relative commands are not read; a bad number is 0.
    EXPECT_TRUE(ParseVectorPathData("m1 1l2 2z").empty());
    const auto bad = ParseVectorPathData("M1.2.3 4L5 6Z");
    ASSERT_EQ(bad.size(), 1u);
    // "1.2.3" becomes 0 but still takes its place as x, so the 4 stays y.
    EXPECT_EQ(bad[0].Start, (VecPoint{0, 4}));
}

TEST(OwnSvgReader, Colours) {
    EXPECT_EQ(ParseSvgHexColour("#1a2B3c"), 0xFF1A2B3Cu);
    // The length is right, so the unreadable digits count as 0 and the result is opaque black.
    // Text of another form, the three-digit one included, gives 0, which has no alpha and so
    // differs from black.
    EXPECT_EQ(ParseSvgHexColour("#GGGGGG"), 0xFF000000u);
    EXPECT_EQ(ParseSvgHexColour("#123"), 0u);
    EXPECT_EQ(ParseSvgHexColour("red"), 0u);
    EXPECT_EQ(ParseSvgHexColour(""), 0u);
}

TEST(OwnSvgReader, FailsWithoutSizeOrContent) {
    ParsedVectorSvg out;
    const QByteArray head = "<!-- Created with Tintoramique Maquetta - Vectorize effect -->\n";
    // A width of 0.4 rounds to 0, which leaves no picture to draw on; the 1e30 further down fails
    // at the other end of the range.
    EXPECT_FALSE(ParseVectorizeSVG(head + "<svg width=\"0.4\" height=\"10\"><path fill=\"#FF0000\" d=\"M0 0L1 1L0 1Z\"/></svg>", out));
    EXPECT_FALSE(ParseVectorizeSVG(head + "<svg width=\"10\" height=\"10\"></svg>", out));
    EXPECT_FALSE(ParseVectorizeSVG(head + "<svg width=\"1e30\" height=\"10\"><path fill=\"#FF0000\" d=\"M0 0L1 1L0 1Z\"/></svg>", out));
    // A patch claiming more mask pixels than can be drawn is refused.
    EXPECT_FALSE(ParseVectorizeSVG(head + "<svg width=\"10\" height=\"10\"><g transform=\"translate(0 0)\">"
                                          "<mask id=\"vpm0\" width=\"100000\" height=\"100000\"></mask><g mask=\"x\">"
                                          "</g></g></svg>", out));
    EXPECT_TRUE(ParseVectorizeSVG(head + "<svg width=\"10.5\" height=\"9.5\"><path fill=\"#FF0000\" d=\"M0 0L1 1L0 1Z\"/></svg>", out));
    EXPECT_EQ(out.width, 10);  // halves to even
    EXPECT_EQ(out.height, 10);
    // The document has no stroke-width, so the reader falls back to 1.
    EXPECT_EQ(out.stroke, 1.0f);
}

// A paths-only file whose regions differ in colour has no common path colour.
TEST(OwnSvgReader, PathsOnlyColours) {
    ParsedVectorSvg out;
    const QByteArray text =
        "<svg width=\"10\" height=\"10\" stroke-width=\"2\">"
        "<path fill=\"none\" stroke=\"#FF0000\" d=\"M0 0L1 1L0 1Z\"/><path fill=\"none\" stroke=\"#00FF00\" d=\"M0 0L1 1L0 1Z\"/></svg>";
    ASSERT_TRUE(ParseVectorizeSVG(text, out));
    EXPECT_TRUE(out.mode.PathsOnly);
    // Red and green disagree, so the common colour is 0 and each region keeps the colour of its
    // own stroke. The path width of 2 comes from the stroke-width on the svg element.
    EXPECT_EQ(out.mode.PathColor, 0u);
    EXPECT_EQ(out.mode.PathWidth, 2.0f);
    EXPECT_EQ(out.regions[1].Color, 0xFF00FF00u);
}

} // namespace
} // namespace tq
