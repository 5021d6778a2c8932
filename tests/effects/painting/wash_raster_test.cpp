// The wash fill paints the pixels a QPainter paints (anti-aliasing on, no pen,
// odd-even rule, source-over on a premultiplied picture): a table of outlines at whole
// and sub-pixel positions, over the picture's edges, crossing themselves or shrunk to
// a point, with opaque, translucent and clear colours, and a fuzzed table of random
// outlines, each over a picture of varied (also translucent) pixels.
#include "effects/painting/wash_raster.h"

#include "gfx/image.h"

#include <QPainter>
#include <QPolygonF>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace tq {
namespace {

// The table of outlines below has coordinates fixed for this size: "wholly below the picture"
// starts at y = 48, just past the last row 46, and the right and bottom star sits at (58.5, 45.5).
// Another size would change what those cases cover.
constexpr int kWidth = 61, kHeight = 47;

// Pixels of every kind: opaque, translucent and clear, premultiplied.
QImage Canvas(uint32_t seed) {
    QImage canvas = MakeSurface(kWidth, kHeight);
    for (int y = 0; y < kHeight; ++y) {
        uint32_t* row = reinterpret_cast<uint32_t*>(canvas.scanLine(y));
        for (int x = 0; x < kWidth; ++x) {
            // The generator steps once for each pixel, clear ones too, and wraps modulo 2^32, so a
            // seed fixes the whole canvas.
            seed = seed * 1664525u + 1013904223u;
            // The first test that holds wins: (0, 0) is clear, (1, 2) has sum 3 and 7 + 2 = 9
            // divisible by 3, so it takes the top byte of the seed as alpha, and (1, 0) is opaque.
            const int a = (x + y) % 5 == 0 ? 0 : (x * 7 + y) % 3 == 0 ? static_cast<int>(seed >> 24) : 255;
            const QColor c(static_cast<int>((seed >> 16) & 255), static_cast<int>((seed >> 8) & 255),
                           static_cast<int>(seed & 255), a);
            // The colour is built with straight alpha; premultiplying keeps each channel at or
            // below alpha and turns a clear pixel into plain 0.
            row[x] = qPremultiply(c.rgba());
        }
    }
    return canvas;
}

// Gives the reference picture. It paints on a deep copy, so the same canvas can then go to the
// raster; drawPolygon closes the outline itself and fills by the odd-even rule unless told
// otherwise.
QImage PaintedByQPainter(const QImage& canvas, const QPolygonF& outline, const QColor& colour) {
    QImage painted = canvas.copy();
    QPainter painter(&painted);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawPolygon(outline);
    // The painter has to let go of the image before it is returned.
    painter.end();
    return painted;
}

// The counterpart of PaintedByQPainter on its own copy of the canvas. The raster comes from the
// caller, so one object serves many fills and anything left over from an earlier one would show as
// a difference.
QImage PaintedByWashRaster(const QImage& canvas, const QPolygonF& outline, const QColor& colour,
                           WashRaster& raster) {
    QImage painted = canvas.copy();
    // The stride is passed in pixels, hence the bytes per line divided by 4.
    raster.Fill(reinterpret_cast<uint32_t*>(painted.bits()), painted.width(), painted.height(),
                painted.bytesPerLine() / 4, outline.constData(), static_cast<int>(outline.size()),
                WashRaster::PaintColour(colour));
    return painted;
}

// Pixels that differ, and the first of them.
std::string Differences(const QImage& expected, const QImage& actual) {
    int count = 0;
    std::string first;
    for (int y = 0; y < expected.height(); ++y)
        for (int x = 0; x < expected.width(); ++x) {
            const uint32_t e = ConstRow(expected, y)[x], a = ConstRow(actual, y)[x];
            if (e == a) continue;
            // Counting goes on after the first difference, but only that one, in row order, is put
            // into text.
            if (count++ == 0) {
                char text[96];
                std::snprintf(text, sizeof text, " first at (%d, %d): %08x, not %08x", x, y, e, a);
                first = text;
            }
        }
    // An empty string means equal pictures; both tests rely on that.
    return count == 0 ? std::string() : std::to_string(count) + " pixels differ," + first;
}

// A star around (cx, cy) with spokes of the given lengths, closed, as the
// watercolour draws its washes.
QPolygonF Star(double cx, double cy, const std::vector<double>& lengths) {
    // The lengths must not be empty, since n is a divisor below. The extra point j = n takes
    // length 0 again through j % n at a full turn, which closes the star up to rounding.
    const int n = static_cast<int>(lengths.size());
    QPolygonF star(n + 1);
    for (int j = 0; j <= n; ++j)
        star[j] = QPointF(cx + lengths[j % n] * std::cos(j * 2.0 * M_PI / n),
                          cy + lengths[j % n] * std::sin(j * 2.0 * M_PI / n));
    return star;
}

struct Case {
    const char* name;
    QPolygonF outline;
    QColor colour;
};

std::vector<Case> Cases() {
    // One triangle is painted with all four colours, so a failure in only some of them points to
    // blending, not to coverage. Alpha 0 must leave the canvas as it was.
    const QColor half(200, 60, 30, 128), opaque(20, 140, 220), faint(90, 250, 10, 1), clear(255, 0, 0, 0);
    const QPolygonF triangle({QPointF(10.3, 5.7), QPointF(40.9, 12.2), QPointF(17.45, 33.1)});
    // Odd multiples of 1/128 lie midway between 64ths, so rounding ties must fall as the painter's
    // do. Under the odd-even rule the square traced twice encloses nothing, and the middle of the
    // pentagram stays unpainted.
    return {
        {"triangle at fractions", triangle, half},
        {"triangle opaque", triangle, opaque},
        {"triangle faint", triangle, faint},
        {"triangle clear", triangle, clear},
        // Squares with a fifth corner on an edge: the painter fills a polygon of four
        // corners that is an upright rectangle by another path (no wash is one).
        {"square on whole pixels",
         QPolygonF({QPointF(5, 5), QPointF(15, 5), QPointF(25, 5), QPointF(25, 20), QPointF(5, 20)}), half},
        {"square on half pixels",
         QPolygonF({QPointF(5.5, 5.5), QPointF(15.5, 5.5), QPointF(25.5, 5.5), QPointF(25.5, 20.5), QPointF(5.5, 20.5)}),
         half},
        {"upright and level edges at fractions",
         QPolygonF({QPointF(3.3, 2.9), QPointF(3.3, 30.1), QPointF(12.8, 30.1), QPointF(12.8, 2.9)}), opaque},
        {"halves of a 64th", QPolygonF({QPointF(10 + 1 / 128.0, 3 - 1 / 128.0), QPointF(30 + 3 / 128.0, 8 + 5 / 128.0),
                                        QPointF(20 - 7 / 128.0, 25 + 1 / 128.0)}),
         half},
        {"watercolour star", Star(30.5, 22.5, {9, 14, 3, 0, 12, 18, 7, 7, 11, 2, 16, 5, 9}), half},
        {"star of zero spokes", Star(12.5, 9.5, {0, 0, 0, 0, 0}), opaque},
        {"star with its spokes at the centre", Star(40.5, 30.5, {0, 8, 0, 11, 0, 6, 0}), faint},
        {"over the left and top edges", Star(2.5, 1.5, {12, 7, 15, 9, 20, 4, 10, 13}), half},
        {"over the right and bottom edges", Star(58.5, 45.5, {12, 7, 15, 9, 20, 4, 10, 13}), half},
        {"larger than the picture", Star(30.5, 23.5, {90, 70, 85, 100, 60, 95}), half},
        {"wholly left of the picture", QPolygonF({QPointF(-30, 5), QPointF(-2, 8), QPointF(-10, 30)}), half},
        {"wholly below the picture", QPolygonF({QPointF(10, 48), QPointF(30, 60), QPointF(5, 70)}), half},
        {"left of the picture and over it",
         QPolygonF({QPointF(-40.3, -3.2), QPointF(20.6, 10.1), QPointF(-15.2, 50.7)}), opaque},
        {"bow tie", QPolygonF({QPointF(5, 5), QPointF(40, 30), QPointF(40, 5), QPointF(5, 30)}), half},
        {"pentagram (odd-even hole)", QPolygonF({QPointF(30, 2), QPointF(42.5, 40.3), QPointF(10.1, 16.6),
                                                 QPointF(49.9, 16.6), QPointF(17.5, 40.3)}),
         half},
        {"one pixel", QPolygonF({QPointF(20.2, 20.1), QPointF(20.9, 20.3), QPointF(20.4, 20.8)}), opaque},
        {"long flat sliver", QPolygonF({QPointF(-5.3, 10.2), QPointF(70.4, 13.9), QPointF(-5.3, 10.9)}), half},
        {"long steep sliver", QPolygonF({QPointF(30.2, -5.3), QPointF(33.9, 60.4), QPointF(30.9, -5.3)}), half},
        {"a line and back", QPolygonF({QPointF(3.3, 4.4), QPointF(50.7, 40.2), QPointF(3.3, 4.4)}), opaque},
        {"twice around", QPolygonF({QPointF(5, 5), QPointF(40, 5), QPointF(40, 40), QPointF(5, 40), QPointF(5, 5),
                                    QPointF(40, 5), QPointF(40, 40), QPointF(5, 40)}),
         half},
    };
}

TEST(WashRaster, PaintsThePixelsOfAPainterForATableOfOutlines) {
    WashRaster raster;  // one for all cases: its buffers carry nothing from fill to fill
    uint32_t seed = 3;
    for (const Case& c : Cases()) {
        // A new seed for each case varies the pixels underneath; both fills of a case start from
        // the same canvas.
        const QImage canvas = Canvas(seed++);
        const QImage expected = PaintedByQPainter(canvas, c.outline, c.colour);
        EXPECT_EQ(Differences(expected, PaintedByWashRaster(canvas, c.outline, c.colour, raster)), "") << c.name;
    }
}

TEST(WashRaster, PaintsThePixelsOfAPainterForRandomOutlines) {
    WashRaster raster;
    uint32_t seed = 17;
    // Dropping the low 8 bits leaves at most 24, so the cast to int cannot turn negative and the
    // result lies in 0 to n - 1. Each call moves the shared seed on, so an added or removed draw
    // changes all later outlines.
    auto next = [&seed](int n) { return static_cast<int>(((seed = seed * 1664525u + 1013904223u) >> 8) % n); };
    // Steps of 1/256 from 20 pixels before the picture to 20 past it, plus up to 63/4096 for finer
    // fractions. For extent 61 that runs from -20 to just over 81.
    auto coordinate = [&](int extent) { return (next((extent + 40) * 256) - 20 * 256) / 256.0 + next(64) / 4096.0; };
    int wrong = 0;
    std::string firstWrong;
    for (int k = 0; k < 600; ++k) {
        QPolygonF outline;
        // Each fourth outline has 3 to 42 points, the others 3 to 10.
        const int points = 3 + next(k % 4 == 0 ? 40 : 8);
        if (k % 3 == 0) {
            // Stars about a pixel centre, as the watercolour paints them.
            std::vector<double> lengths(static_cast<size_t>(points));
            // Odd k gives small stars with spokes of 0 to 7, even k spokes of 0 to 59 that can
            // reach past the edges; a zero puts a point on the centre.
            for (double& l : lengths) l = next(k % 2 ? 8 : 60);
            outline = Star(next(kWidth) + 0.5, next(kHeight) + 0.5, lengths);
        } else {
            // These points are neither ordered nor closed, so the outlines can cross themselves
            // and the last edge back to the start is left to both fillers.
            for (int i = 0; i < points; ++i) outline << QPointF(coordinate(kWidth), coordinate(kHeight));
        }
        const QColor colour(next(256), next(256), next(256), k % 7 == 0 ? 255 : next(256));
        const QImage canvas = Canvas(static_cast<uint32_t>(k));
        const std::string d =
            Differences(PaintedByQPainter(canvas, outline, colour), PaintedByWashRaster(canvas, outline, colour, raster));
        // The count rises only for a failing outline, and the text of the first is kept, so one
        // message at the end stands for all 600.
        if (!d.empty() && wrong++ == 0) firstWrong = "outline " + std::to_string(k) + ": " + d;
    }
    EXPECT_EQ(wrong, 0) << firstWrong;
}

TEST(WashRaster, PaintsNothingForAnEmptyOutline) {
    const QImage canvas = Canvas(9);
    QImage painted = canvas.copy();
    WashRaster raster;
    // A null pointer with a count of 0 on a raster that has filled nothing yet: Fill has to return
    // without reading a point.
    raster.Fill(reinterpret_cast<uint32_t*>(painted.bits()), kWidth, kHeight, painted.bytesPerLine() / 4, nullptr, 0,
                WashRaster::PaintColour(QColor(10, 20, 30)));
    EXPECT_TRUE(painted == canvas);
}

} // namespace
} // namespace tq
