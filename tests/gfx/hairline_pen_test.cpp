// HairlinePen against QPainter itself: the same strokes drawn both ways must leave
// the same bytes, over pictures crowded enough that strokes overlap everywhere,
// reach past every edge and come in every direction.
#include "gfx/hairline_pen.h"

#include <QPainterPath>

#include <cstdint>
#include <random>
#include <vector>

#include <gtest/gtest.h>

using namespace tq;

namespace {

// Decides both the geometry and the points used: a quad takes p[0] to p[2], a line joins p[0] and
// p[2] and skips p[1], a polyline takes the first n.
enum class Shape { Quad, Line, Polyline };

// One kind of stroke on one picture size. Both painters are translated by dy and MakeStrokes
// subtracts it beforehand, so the strokes land on the picture whatever dy is.
struct HairCase {
    const char* name;
    Shape shape;
    int width, height;
    double dy;       // the painter's translation (a band's scratch picture starts lower)
    float minWidth;  // pen widths drawn from [minWidth, 1]
    bool closedToo;  // some strokes end where they start
};

// One stroke, drawn by both routes. MakeStrokes picks at most 2 + 10 points, so n stays within the
// array. The colour is straight, not premultiplied.
struct Stroke {
    QPointF p[12];
    int n;
    uint32_t argb;
    double width;
};

// The list is built once per case and handed to both routes, so a difference can only come from
// the drawing.
std::vector<Stroke> MakeStrokes(const HairCase& c, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    std::vector<Stroke> out;
    for (int i = 0; i < 2500; ++i) {
        // With dy at -137 on 200 rows, y0 runs from 117 to 357, which the translation brings back
        // to -20 to 220.
        Stroke s{};
        // Anywhere over the picture and up to 20 pixels past its edges, in the
        // painter's coordinates.
        const float x0 = u(rng) * (c.width + 40) - 20, y0 = u(rng) * (c.height + 40) - 20 - static_cast<float>(c.dy);
        float x1 = x0 + (u(rng) - 0.5f) * 120, y1 = y0 + (u(rng) - 0.5f) * 120;
        if (i % 10 == 0) {  // short ones, down to a single point
            // One stroke in twenty shrinks to a single point; another one in twenty ends within
            // half a pixel across and one pixel down.
            x1 = i % 20 == 0 ? x0 : x0 + (u(rng) - 0.5f);
            y1 = i % 20 == 0 ? y0 : y0 + (u(rng) - 0.5f) * 2;
        }
        if (c.shape == Shape::Polyline) {
            s.n = 2 + static_cast<int>(u(rng) * 10);
            // Each step covers an eighth of the way to (x1, y1), plus up to three pixels of
            // jitter, so polylines of more than nine points run past that end.
            for (int k = 0; k < s.n; ++k)
                s.p[k] = QPointF(x0 + k * (x1 - x0) / 8 + u(rng) * 3, y0 + k * (y1 - y0) / 8 + u(rng) * 3);
            if (c.closedToo && i % 7 == 0) s.p[s.n - 1] = s.p[0];
        } else {
            s.n = 3;
            s.p[0] = QPointF(x0, y0);
            s.p[1] = QPointF((x0 + x1) / 2 + (u(rng) - 0.5f) * 30, (y0 + y1) / 2 + (u(rng) - 0.5f) * 30);
            s.p[2] = QPointF(x1, y1);
            if (c.closedToo && i % 7 == 0) s.p[2] = s.p[0];
        }
        // Width 1 is the widest that Handles accepts, so every thirteenth stroke takes exactly
        // that limit.
        s.width = i % 13 == 0 ? 1.0 : c.minWidth + (1.0f - c.minWidth) * u(rng);
        s.argb = static_cast<uint32_t>(u(rng) * 256) << 24 | static_cast<uint32_t>(u(rng) * 256) << 16 |
                 static_cast<uint32_t>(u(rng) * 256) << 8 | static_cast<uint32_t>(u(rng) * 256);
        out.push_back(s);
    }
    return out;
}

// Depends on the case alone, so separate calls give equal pictures: one for each route and one
// more to compare against. 0x80402010 is a valid premultiplied pixel, its colours all below alpha
// 0x80.
QImage StartPicture(const HairCase& c) {
    QImage img(c.width, c.height, QImage::Format_ARGB32_Premultiplied);
    img.fill(0xFFFFFFFFu);
    // Some transparent and half-transparent areas too.
    for (int y = 0; y < c.height / 3; ++y)
        for (int x = 0; x < c.width / 2; ++x)
            reinterpret_cast<uint32_t*>(img.scanLine(y))[x] = (x + y) % 3 == 0 ? 0u : 0x80402010u;
    return img;
}

// The reference route. Round caps and joins are part of what HairlinePen has to reproduce, and the
// empty brush keeps curves from being filled.
void DrawWithQt(QPainter& p, const HairCase& c, const Stroke& s) {
    QPen pen(QColor((s.argb >> 16) & 0xff, (s.argb >> 8) & 0xff, s.argb & 0xff, s.argb >> 24));
    pen.setWidthF(s.width);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    switch (c.shape) {
    case Shape::Quad: {
        QPainterPath path(s.p[0]);
        path.quadTo(s.p[1], s.p[2]);
        p.drawPath(path);
        break;
    }
    case Shape::Line:
        p.drawLine(s.p[0], s.p[2]);
        break;
    case Shape::Polyline:
        p.drawPolyline(s.p, s.n);
        break;
    }
}

void DrawWithHairlinePen(HairlinePen& pen, const HairCase& c, const Stroke& s) {
    pen.SetPen(s.argb, s.width);
    switch (c.shape) {
    case Shape::Quad:
        pen.DrawQuad(s.p[0], s.p[1], s.p[2]);
        break;
    case Shape::Line:
        pen.DrawLine(s.p[0], s.p[2]);
        break;
    case Shape::Polyline:
        pen.DrawPolyline(s.p, s.n);
        break;
    }
}

// Reads both pictures as 32-bit pixels and walks the size of the first, so they must agree in size
// and depth.
int DifferentPixels(const QImage& a, const QImage& b) {
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            n += reinterpret_cast<const uint32_t*>(a.constScanLine(y))[x] !=
                 reinterpret_cast<const uint32_t*>(b.constScanLine(y))[x];
    return n;
}

// The offset -2000.25 combines large coordinates with a fraction of a pixel, so lost precision or
// a translation rounded to whole pixels would show.
const HairCase kCases[] = {
    {"curves", Shape::Quad, 300, 200, 0.0, 0.3f, false},
    {"curves on a translated painter", Shape::Quad, 300, 200, -137.0, 0.5f, false},
    {"curves far from the origin", Shape::Quad, 420, 150, -2000.25, 0.85f, true},
    {"lines and points", Shape::Line, 300, 200, 0.0, 0.3f, false},
    {"lines on a translated painter", Shape::Line, 256, 64, -64.0, 0.6f, false},
    {"polylines", Shape::Polyline, 300, 200, 0.0, 0.3f, true},
    {"polylines on a translated painter", Shape::Polyline, 500, 120, -311.0, 0.7f, false},
};

} // namespace

TEST(HairlinePen, DrawsTheSamePixelsAsQPainter) {
    unsigned seed = 1;
    for (const HairCase& c : kCases) {
        const std::vector<Stroke> strokes = MakeStrokes(c, seed++);
        QImage byQt = StartPicture(c), byPen = StartPicture(c);
        {
            // The inner scope ends the painter before the pictures are compared.
            QPainter p(&byQt);
            p.setRenderHint(QPainter::Antialiasing, true);
            p.translate(0, c.dy);
            for (const Stroke& s : strokes) DrawWithQt(p, c, s);
        }
        {
            QPainter p(&byPen);
            p.setRenderHint(QPainter::Antialiasing, true);
            p.translate(0, c.dy);
            // Made once the hint and the translation are set, and destroyed before its painter
            // because it is declared later.
            HairlinePen pen(p);
            ASSERT_TRUE(pen.Usable()) << c.name;
            for (const Stroke& s : strokes) DrawWithHairlinePen(pen, c, s);
        }
        EXPECT_EQ(DifferentPixels(byQt, byPen), 0) << c.name;
        // Two untouched pictures would be equal too, so this makes sure that strokes were really
        // drawn.
        EXPECT_NE(DifferentPixels(byQt, StartPicture(c)), 0) << c.name << ": nothing drawn";
    }
}

TEST(HairlinePen, MixesWithQPainterStrokeByStroke) {
    // Wide strokes through QPainter and thin ones through the pen, interleaved on
    // one painter, come out as QPainter drawing them all.
    const HairCase c{"mixed", Shape::Quad, 240, 160, -40.0, 0.4f, false};
    std::vector<Stroke> strokes = MakeStrokes(c, 99);
    // These widths run from 1.05 to 3.62, all beyond what Handles accepts, so every third stroke
    // goes through QPainter.
    for (size_t i = 0; i < strokes.size(); i += 3) strokes[i].width = 1.0 + 3.0 * (i % 7) / 7.0 + 0.05;
    QImage byQt = StartPicture(c), mixed = StartPicture(c);
    {
        QPainter p(&byQt);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.translate(0, c.dy);
        for (const Stroke& s : strokes) DrawWithQt(p, c, s);
    }
    {
        QPainter p(&mixed);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.translate(0, c.dy);
        HairlinePen pen(p);
        // Many strokes are translucent and overlap, so the list order has to hold across both
        // routes; a stroke landing late would change the blend.
        for (const Stroke& s : strokes) {
            if (HairlinePen::Handles(s.width)) DrawWithHairlinePen(pen, c, s);
            else DrawWithQt(p, c, s);
        }
    }
    EXPECT_EQ(DifferentPixels(byQt, mixed), 0);
}

TEST(HairlinePen, TakesOnlyPaintersItDrawsLikeAndWidthsQtDrawsAsHairlines) {
    QImage img(20, 20, QImage::Format_ARGB32_Premultiplied);
    img.fill(0xFFFFFFFFu);
    struct Setup {
        const char* name;
        void (*apply)(QPainter&);
        bool usable;
    };
    const Setup setups[] = {
        {"anti-aliased, translated", [](QPainter& p) { p.setRenderHint(QPainter::Antialiasing); p.translate(3, -5); }, true},
        {"aliased", [](QPainter&) {}, false},
        {"clipped", [](QPainter& p) { p.setRenderHint(QPainter::Antialiasing); p.setClipRect(0, 0, 10, 10); }, false},
        {"scaled", [](QPainter& p) { p.setRenderHint(QPainter::Antialiasing); p.scale(2, 2); }, false},
        {"half opaque", [](QPainter& p) { p.setRenderHint(QPainter::Antialiasing); p.setOpacity(0.5); }, false},
        {"multiplying",
         [](QPainter& p) {
             p.setRenderHint(QPainter::Antialiasing);
             p.setCompositionMode(QPainter::CompositionMode_Multiply);
         },
         false},
    };
    // Each setup gets a fresh painter, so one setting cannot carry over into the next.
    for (const Setup& s : setups) {
        QPainter p(&img);
        s.apply(p);
        EXPECT_EQ(HairlinePen(p).Usable(), s.usable) << s.name;
    }
    QImage rgb(20, 20, QImage::Format_RGB32);
    QPainter p(&rgb);
    p.setRenderHint(QPainter::Antialiasing);
    EXPECT_FALSE(HairlinePen(p).Usable()) << "another pixel format";

    EXPECT_TRUE(HairlinePen::Handles(1.0));
    EXPECT_TRUE(HairlinePen::Handles(0.3));
    // The limit has no tolerance: a ten-millionth over 1 is already refused.
    EXPECT_FALSE(HairlinePen::Handles(1.0000001));
    EXPECT_FALSE(HairlinePen::Handles(0.0));  // Qt's cosmetic pen
}
