#pragma once
// Anti-aliased pens of at most a pixel, drawn straight into a premultiplied 32-bit
// picture with the very pixels Qt's raster engine gives them.
//
// Qt draws such a pen as a one-pixel line (its cosmetic stroker) whose coverage is
// scaled by the pen width, and hands the pixels on in small batches; every batch
// takes a lock that all painting threads of the process share (the thread-pool
// check of its span filler), about once per pixel column of a flat line. Threads
// that draw thousands of thin strokes at once then mostly wait on each other. The
// pen here walks the same fixed-point line, with the same curve subdivision,
// end-cap extension, edge clipping, coverage and source-over arithmetic, and takes
// no lock. tests/gfx/hairline_pen_test.cpp compares it with QPainter stroke by
// stroke. The walk and the arithmetic are those of Qt 6.4's cosmetic stroker and
// solid span filler (qtbase, src/gui/painting, LGPL-3.0): this file carries that
// licence, and a Qt whose thin lines change fails that test.
#include <QImage>
#include <QPainter>
#include <QPointF>

#include <cstdint>

namespace tq {

class HairlinePen {
public:
    // True when QPainter draws a pen of `width` (not cosmetic, under no scaling) as
    // a hairline: the width is at most one pixel. A width of 0 is Qt's cosmetic pen
    // and is not handled here.
    static bool Handles(double width) { return width > 0.0 && width <= 1.0; }

    // A pen on the picture `painter` draws on, when that picture is a QImage in
    // Format_ARGB32_Premultiplied and the painter is active with anti-aliasing on, a
    // translation only, no clipping, source-over and full opacity (what QPainter
    // then does for a hairline is what this pen does); else an unusable pen (see
    // Usable). The picture must outlive the pen; painting through it and the
    // painter may be interleaved freely.
    explicit HairlinePen(QPainter& painter);
    HairlinePen() = default;  // unusable
    bool Usable() const { return bits_ != nullptr; }

    // The colour (0xAARRGGBB, not premultiplied) and width of the following
    // strokes; Handles(width) must hold. Caps are round (any cap but a flat one
    // draws the same).
    void SetPen(uint32_t argb, double width);

    // QPainter::drawPath of a path from p0 with one quadTo(c, p1).
    void DrawQuad(QPointF p0, QPointF c, QPointF p1);
    // QPainter::drawLine(p1, p2).
    void DrawLine(QPointF p1, QPointF p2);
    // QPainter::drawPolyline(points, count), count >= 2.
    void DrawPolyline(const QPointF* points, int count);

private:
    struct Point {
        double x, y;
    };
    void Line(double x1, double y1, double x2, double y2, int caps);
    void Cubic(Point* points, int level, int caps);
    bool ClipLine(double& x1, double& y1, double& x2, double& y2) const;
    void Pixel(int x, int y, int coverage);
    QPointF Map(QPointF p) const { return QPointF(p.x() + dx_, p.y() + dy_); }

    uint32_t* bits_ = nullptr;
    qsizetype pixelsPerLine_ = 0;
    int width_ = 0, height_ = 0;
    double dx_ = 0, dy_ = 0;
    uint32_t color_ = 0;  // premultiplied
    int opacity_ = 256;   // coverage scale of the pen width, 0..256
};

} // namespace tq
