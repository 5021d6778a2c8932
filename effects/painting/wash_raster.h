#pragma once
// The anti-aliased fill of one closed polygon with a translucent colour over a
// premultiplied ARGB32 picture, pixel for pixel what a QPainter with anti-aliasing
// on, no pen, the odd-even rule and source-over paints on such a picture (the washes
// were painted with one; the pictures of a fixed seed stay the same). The painter
// takes the outline to 1/64 pixel, works out for every pixel the signed area of the
// outline inside it and the coverage the outline carries to the right of it, in
// 1/256 pixel, turns the pixel's area into a coverage of 0-255 and lays the colour
// over with 8-bit arithmetic; this does the same, without the painter's set-up, its
// scan bands and its span hand-overs, and on any thread. (The painter fills an upright
// rectangle given as its four corners by a path of its own, with other edge pixels;
// a wash, a star of three spokes or more about a pixel centre, is never one. It also
// clips an outline reaching past its coordinate limit, at least 32767 pixels, before
// filling it; a wash stays within a few hundred pixels of the picture.)
#include <QColor>
#include <QPointF>

#include <cstdint>
#include <vector>

namespace tq {

class WashRaster {
public:
    // The premultiplied colour the painter lays over for `colour` (a solid brush).
    static uint32_t PaintColour(const QColor& colour);

    // Fills the polygon through `points` (closed from the last point back to the
    // first) with the premultiplied `colour` over the picture of `width` x `height`
    // pixels at `bits`, `stride` pixels a row. Nothing is painted outside the picture.
    void Fill(uint32_t* bits, int width, int height, int64_t stride, const QPointF* points, int count,
              uint32_t colour);

private:
    struct Cell {
        int32_t x, y;  // column (-1: left of the picture) and row, from the box's corner
        int32_t cover, area;
    };
    void MoveTo(int64_t ex, int64_t ey);
    void Keep();
    void AlongRow(int64_t ey, int64_t x1, int64_t y1, int64_t x2, int64_t y2);
    void LineTo(int64_t toX, int64_t toY);
    void Sweep(uint32_t* bits, int64_t stride, uint32_t colour);

    // The box of rows and columns painted (the outline's box within the picture).
    int64_t left_ = 0, right_ = 0, top_ = 0, bottom_ = 0;
    // The cell the outline is in and what it has gathered there.
    int64_t cellX_ = 0, cellY_ = 0, area_ = 0, cover_ = 0;
    bool outside_ = true;
    int64_t x_ = 0, y_ = 0;  // the pen, in 1/256 pixel
    std::vector<int64_t> fixed_;
    std::vector<Cell> cells_, byRow_;
    std::vector<int> rowStart_, rowFill_;
};

} // namespace tq
