/*
 * Feeds small SVG documents to ParseGenericSvg and checks the regions that come out: their number,
 * colour and bounds, and the size of the drawing. Read hands back the parsed drawing where success
 * is expected, Reads tells just success or failure, and Bounds turns a region into a path to
 * measure it. Regions arrive in document order with a shape's fill before its stroke, so the tests
 * pick them by index. One test paints its regions and compares the pixels with those of
 * rsvg-convert.
 */
#include "vector/general_svg_reader.h"

#include "vector/region_path.h"
#include "vector/vector_rendering.h"

#include <QImage>
#include <QPainter>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>

namespace tq {
namespace {

// A failed parse is recorded with the document's text but does not end the test, so the drawing
// may come back empty; an ASSERT on the region count before indexing stops the test there.
GenericSvgDrawing Read(const std::string& svg, int openSize = 0) {
    GenericSvgDrawing out;
    EXPECT_TRUE(ParseGenericSvg(QByteArray::fromStdString(svg), openSize, out)) << svg;
    return out;
}

// A document that yields no region counts as a failed parse, so false also means that nothing in
// it was drawable.
bool Reads(const std::string& svg) {
    GenericSvgDrawing out;
    return ParseGenericSvg(QByteArray::fromStdString(svg), 0, out);
}

QRectF Bounds(const VectorRegion& r) { return VectorRegionPath(r).boundingRect(); }

TEST(GeneralSvgReader, FillAndStrokeAreTwoRegions) {
    const auto both = Read("<svg width=\"100\" height=\"100\"><rect x=\"10\" y=\"10\" width=\"20\" height=\"20\" fill=\"red\" "
                           "stroke=\"blue\" stroke-width=\"4\"/></svg>");
    ASSERT_EQ(both.regions.size(), 2u);
    EXPECT_EQ(both.regions[0].Color, 0xFFFF0000u);
    EXPECT_EQ(both.regions[1].Color, 0xFF0000FFu);
    EXPECT_EQ(Bounds(both.regions[0]), QRectF(10, 10, 20, 20));
    // Half of the stroke width of 4 lies outside the edge: 10 - 2 = 8 and 20 + 2 + 2 = 24.
    EXPECT_EQ(Bounds(both.regions[1]), QRectF(8, 8, 24, 24));
    EXPECT_EQ(both.regions[0].Area, 400);  // the bounding box's area
    // 24 x 24 = 576, although the ring itself covers just 576 - 16 x 16 = 320.
    EXPECT_EQ(both.regions[1].Area, 576);
    const auto strokeOnly = Read("<svg width=\"100\" height=\"100\"><path d=\"M10 50H90\" fill=\"none\" stroke=\"#00ff00\" "
                                 "stroke-width=\"10\"/><line x1=\"0\" y1=\"0\" x2=\"50\" y2=\"0\" stroke=\"black\" fill=\"red\"/></svg>");
    ASSERT_EQ(strokeOnly.regions.size(), 2u);
    EXPECT_EQ(strokeOnly.regions[0].Color, 0xFF00FF00u);
    EXPECT_EQ(Bounds(strokeOnly.regions[0]), QRectF(10, 45, 80, 10));
    EXPECT_EQ(strokeOnly.regions[1].Color, 0xFF000000u);  // a line is stroked only
}

TEST(GeneralSvgReader, SkippedElementsAndOpacity) {
    const std::string skipped[] = {"defs", "clipPath", "mask", "marker", "pattern", "symbol", "linearGradient", "radialGradient",
                                   "filter", "metadata", "title", "desc", "text", "image", "foreignObject", "svg:style"};
    // The rectangle inside the skipped element has no fill attribute and would come out black, so
    // a single red region proves that the whole subtree was passed over. The last name carries a
    // namespace prefix, which must not hide the element.
    for (const std::string& name : skipped) {
        const std::string svg = "<svg width=\"10\" height=\"10\"><" + name + "><g><rect width=\"5\" height=\"5\"/></g></" + name +
                                "><rect x=\"1\" width=\"2\" height=\"2\" fill=\"red\"/></svg>";
        const auto d = Read(svg);
        ASSERT_EQ(d.regions.size(), 1u) << name;
        EXPECT_EQ(d.regions[0].Color, 0xFFFF0000u) << name;
    }
    EXPECT_FALSE(Reads("<svg width=\"10\" height=\"10\"><defs><rect id=\"r\" width=\"5\" height=\"5\"/></defs><use href=\"#r\"/></svg>"));
    // Nearly transparent shapes are dropped, since drawing them opaque would make them stand out:
    // 0.01 here and the fill-opacity of 0.02 below give nothing, while 0.5 keeps the shape.
    EXPECT_FALSE(Reads("<svg width=\"10\" height=\"10\"><g opacity=\"0.01\"><rect width=\"5\" height=\"5\"/></g></svg>"));
    const auto half = Read("<svg width=\"10\" height=\"10\"><g opacity=\"0.5\"><rect width=\"5\" height=\"5\" fill=\"#808080\"/></g></svg>");
    ASSERT_EQ(half.regions.size(), 1u);
    EXPECT_EQ(half.regions[0].Color, 0xFF808080u);  // drawn opaque
    EXPECT_FALSE(Reads("<svg width=\"10\" height=\"10\"><g display=\"none\"><rect width=\"5\" height=\"5\"/></g></svg>"));
    EXPECT_FALSE(Reads("<svg width=\"10\" height=\"10\"><rect width=\"5\" height=\"5\" fill-opacity=\"0.02\"/></svg>"));
    // Nothing drawable at all, or no SVG.
    EXPECT_FALSE(Reads("<svg width=\"10\" height=\"10\"><text>hello</text><image href=\"x.png\"/></svg>"));
    EXPECT_FALSE(Reads("just text"));
    EXPECT_FALSE(Reads(""));
}

TEST(GeneralSvgReader, GradientsAsFirstStopColour) {
    // The gradient "ref" has no stops of its own, so its colour comes through xlink:href from the
    // first stop of "base", where the unknown property x:y does no harm. The second rectangle
    // names an id that does not exist and falls back to mid grey.
    const auto d = Read(
        "<svg width=\"10\" height=\"10\"><defs><linearGradient id=\"base\"><stop offset=\"0\" style=\"stop-color:#123456;x:y\"/>"
        "<stop offset=\"1\" stop-color=\"#ffffff\"/></linearGradient><radialGradient id=\"ref\" xlink:href=\"#base\"/></defs>"
        "<rect width=\"5\" height=\"5\" fill=\"url(#ref)\"/><rect width=\"5\" height=\"5\" style=\"fill:url(#nothing)\"/></svg>");
    ASSERT_EQ(d.regions.size(), 2u);
    EXPECT_EQ(d.regions[0].Color, 0xFF123456u);
    EXPECT_EQ(d.regions[1].Color, 0xFF808080u);
}

TEST(GeneralSvgReader, SizesAndViewBoxes) {
    // Width and height without a viewBox: user units 1:1.
    auto d = Read("<svg width=\"40\" height=\"20\"><rect x=\"10\" y=\"5\" width=\"10\" height=\"10\"/></svg>");
    EXPECT_EQ(d.width, 40);
    EXPECT_EQ(d.height, 20);
    EXPECT_EQ(Bounds(d.regions[0]), QRectF(10, 5, 10, 10));
    // A viewBox of another aspect ratio: fitted and centred, bands left and right.
    d = Read("<svg width=\"40\" height=\"20\" viewBox=\"0 0 10 10\"><rect width=\"10\" height=\"10\"/></svg>");
    // The scale is the smaller of 40 / 10 and 20 / 10, so 2; the 20 x 20 result leaves (40 - 20) /
    // 2 = 10 on the left.
    EXPECT_EQ(Bounds(d.regions[0]), QRectF(10, 0, 20, 20));
    // No size at all: the shapes' bounds, rounded outward.
    d = Read("<svg><rect x=\"2.5\" y=\"3.5\" width=\"5\" height=\"4\"/></svg>");
    // x from 2.5 to 7.5 widens to 2 to 8 and y from 3.5 to 7.5 to 3 to 8, giving 6 x 5. The origin
    // moves to (2, 3), which leaves the shape at (0.5, 0.5).
    EXPECT_EQ(d.width, 6);
    EXPECT_EQ(d.height, 5);
    EXPECT_EQ(Bounds(d.regions[0]), QRectF(0.5, 0.5, 5, 4));
    // A width given as a percentage counts as absent: the viewBox's.
    d = Read("<svg width=\"100%\" height=\"30\" viewBox=\"0 0 60 30\"><rect width=\"6\" height=\"3\"/></svg>");
    EXPECT_EQ(d.width, 60);
    EXPECT_EQ(d.height, 30);
    // Units: 10 x 5 mm at 96 per inch.
    d = Read("<svg width=\"10mm\" height=\"5mm\"><rect width=\"1\" height=\"1\"/></svg>");
    // 10 x 96 / 25.4 = 37.8 and 5 x 96 / 25.4 = 18.9, rounded to the nearest pixel.
    EXPECT_EQ(d.width, 38);
    EXPECT_EQ(d.height, 19);
}

TEST(GeneralSvgReader, OpenSize) {
    struct Case {
        int docW, docH, openSize, w, h;
    };
    // A positive openSize sets the longer side: 200 shrinks 1000 x 500 to 200 x 100. With -1 a
    // small document grows to 1024 (100 x 50 by 10.24) while one of 2000 stays as it is, and 0
    // keeps the document's size. The limit of 8192 holds for -1 and 0 too, so 10000 x 5000 becomes
    // 8192 x 4096.
    const Case cases[] = {
        {100, 50, -1, 1024, 512},  {2000, 1000, -1, 2000, 1000}, {100, 100, 8192, 8192, 8192},
        {10000, 5000, -1, 8192, 4096}, {10000, 5000, 0, 8192, 4096}, {100, 50, 0, 100, 50}, {1000, 500, 200, 200, 100},
    };
    for (const Case& c : cases) {
        const std::string svg = "<svg width=\"" + std::to_string(c.docW) + "\" height=\"" + std::to_string(c.docH) +
                                "\"><rect width=\"" + std::to_string(c.docW) + "\" height=\"1\"/></svg>";
        const auto d = Read(svg, c.openSize);
        EXPECT_EQ(d.width, c.w) << c.docW << " " << c.openSize;
        EXPECT_EQ(d.height, c.h) << c.docW << " " << c.openSize;
        // The rectangle spans the document, so its width shows that the geometry was scaled along
        // with the size.
        EXPECT_NEAR(Bounds(d.regions[0]).width(), c.w, 1e-3);
    }
    // With false as the first argument, -1 leaves 500 at scale 1, unlike the enlargement in the
    // table. A size of 0 also gives 1, as there is nothing to divide by.
    EXPECT_EQ(SvgOpenScale(false, 500, -1), 1.0f);
    EXPECT_EQ(SvgOpenScale(true, 0, 2000), 1.0f);
    EXPECT_EQ(SvgOpenScale(false, 1000, 2000), 2.0f);
}

TEST(GeneralSvgReader, ShapesAndTransforms) {
    const auto d = Read(
        "<svg width=\"100\" height=\"100\"><g transform=\"translate(10 20)\"><circle cx=\"5\" cy=\"5\" r=\"5\"/>"
        "<ellipse cx=\"0\" cy=\"0\" rx=\"4\" ry=\"2\" transform=\"scale(2)\"/></g>"
        "<polygon points=\"0,0 10,0 10,10 5\"/><polyline points=\"0 0 10 0 0 10\"/><polygon points=\"1 1\"/>"
        "<rect width=\"10\" height=\"10\" rx=\"20\"/><rect width=\"0\" height=\"10\"/><circle r=\"0\"/></svg>");
    // Eight shapes go in and five come out: the polygon with one point, the rectangle of width 0
    // and the circle of radius 0 leave no region.
    ASSERT_EQ(d.regions.size(), 5u);
    EXPECT_EQ(Bounds(d.regions[0]), QRectF(10, 20, 10, 10));
    // The ellipse's own scale applies before the group's translation: radii 4 and 2 become 8 and 4
    // around (10, 20), so x runs from 2 to 18 and y from 16 to 24.
    EXPECT_EQ(Bounds(d.regions[1]), QRectF(2, 16, 16, 8));
    EXPECT_EQ(Bounds(d.regions[2]), QRectF(0, 0, 10, 10));
    EXPECT_EQ(Bounds(d.regions[3]), QRectF(0, 0, 10, 10));  // an open contour is filled as if closed
    EXPECT_EQ(Bounds(d.regions[4]), QRectF(0, 0, 10, 10));  // radii reduced to fit
    // Curves of a circle stay curves.
    bool curved = false;
    for (const VectorSegment& s : d.regions[0].Loops[0].Segments) curved |= s.IsCurve;
    EXPECT_TRUE(curved);
}

// The star drawn by the regions (even-odd, as the vector result draws) covers what
// rsvg-convert covers for the same document, under both fill rules.
TEST(GeneralSvgReader, SelfIntersectingStarMatchesAReferenceRenderer) {
    if (QStandardPaths::findExecutable(QStringLiteral("rsvg-convert")).isEmpty()) GTEST_SKIP() << "rsvg-convert missing";
    for (const char* rule : {"nonzero", "evenodd"}) {
        const std::string svg = std::string("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"200\" height=\"200\">"
                                            "<path fill-rule=\"") + rule +
                                "\" fill=\"black\" d=\"M100 10L155 190L10 75H190L45 190Z\"/></svg>";
        const auto d = Read(svg);
        ASSERT_EQ(d.regions.size(), 1u);
        QImage ours(200, 200, QImage::Format_ARGB32_Premultiplied);
        ours.fill(Qt::white);
        {
            // The inner block ends the painter before the pixels are read.
            QPainter p(&ours);
            p.setRenderHint(QPainter::Antialiasing);
            p.fillPath(VectorRegionPath(d.regions[0]), Qt::black);
        }
        QTemporaryDir dir;
        const QString in = dir.filePath(QStringLiteral("star.svg")), out = dir.filePath(QStringLiteral("star.png"));
        QFile f(in);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray::fromStdString(svg));
        f.close();
        ASSERT_EQ(QProcess::execute(QStringLiteral("rsvg-convert"), {QStringLiteral("-b"), QStringLiteral("white"), in,
                                                                      QStringLiteral("-o"), out}),
                  0);
        const QImage theirs = QImage(out).convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(theirs.size(), QSize(200, 200));
        // Two renderers smooth edges differently, so a pixel counts when its grey is off by more
        // than half the range, and fewer than 20 such pixels of 40000 are accepted. A centre
        // pentagon filled under the wrong rule would far exceed that.
        int differing = 0;
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 200; ++x)
                if (std::abs(qGray(ours.pixel(x, y)) - qGray(theirs.pixel(x, y))) > 128) ++differing;
        EXPECT_LT(differing, 20) << rule;
        // The centre pentagon: filled under non-zero, a hole under even-odd.
        EXPECT_EQ(qGray(ours.pixel(100, 100)) < 128, std::string(rule) == "nonzero") << rule;
    }
}

} // namespace
} // namespace tq

namespace tq {
namespace {

bool HasCurves(const VectorRegion& r) {
    for (const VectorLoop& l : r.Loops)
        for (const VectorSegment& s : l.Segments)
            if (s.IsCurve) return true;
    return false;
}

// The union with itself flattens curves: only fills whose even-odd drawing would differ
// go through it (stroke outlines, crossing or several non-zero contours).
TEST(GeneralSvgReader, CurvesStayWhereTheFillRulesAgree) {
    // The last three paths share one outline, whose diagonals cross at (50, 50) and whose right
    // side is a curve, so their results differ through fill rule and stroke alone.
    const auto d = Read(
        "<svg width=\"100\" height=\"100\"><path d=\"M10 50A40 40 0 0 1 90 50A40 40 0 0 1 10 50Z\"/>"
        "<path d=\"M10 10L90 90Q100 50 90 10L10 90Z\"/>"
        "<path fill-rule=\"evenodd\" d=\"M10 10L90 90Q100 50 90 10L10 90Z\"/>"
        "<path d=\"M10 10L90 90Q100 50 90 10L10 90Z\" fill=\"none\" stroke=\"red\"/></svg>");
    ASSERT_EQ(d.regions.size(), 4u);
    EXPECT_TRUE(HasCurves(d.regions[0]));   // a simple non-zero circle
    EXPECT_FALSE(HasCurves(d.regions[1]));  // a crossing non-zero contour is united
    EXPECT_TRUE(HasCurves(d.regions[2]));   // even-odd keeps its curves
    EXPECT_FALSE(HasCurves(d.regions[3]));  // a stroke outline is united
}

} // namespace
} // namespace tq
