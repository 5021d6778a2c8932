#pragma once
// The palette knife's strokes as quads: the corners and box of a turned rectangle,
// the quad filled on a picture (whole or a band of rows), and the plain rectangle
// copy between two pictures.
#include "effects/oldpaint/op_image.h"

#include <QPointF>

#include <array>
#include <cstdint>

namespace tq {

struct KnifePoint {
    int32_t X = 0;
    int32_t Y = 0;
    friend bool operator==(const KnifePoint&, const KnifePoint&) = default;
};
using KnifeQuad = std::array<KnifePoint, 4>;

struct KnifeBox {
    int32_t minx = 0, miny = 0, maxx = 0, maxy = 0;
    friend bool operator==(const KnifeBox&, const KnifeBox&) = default;
};

// The rectangle of `lside` along and `sside` across, centred on (x, y) and turned by
// `angle` degrees: corners (-l/2, -s/2), (l/2, -s/2), (l/2, s/2), (-l/2, s/2) turned,
// each coordinate rounded (halves to even), and the box of half sides
// Round(s |sin| + l |cos|) / 2 and Round(s |cos| + l |sin|) / 2 around the rounded centre.
void QuadCorners(KnifeQuad& q, KnifeBox& box, double x, double y, double lside, double sside, double angle);

// The same four corners unrounded, in single precision, as the stroke report gives them.
std::array<QPointF, 4> QuadCornersExact(double x, double y, double lside, double sside, double angle);

// Paints the quad in `colour` (bytes 0, 1, 2 of the colour into bytes 0, 1, 2 of the
// pixels) on columns 0..w-1 and rows y0..y1-1 of `img` (addressed with its own row
// length): every row's spans between the edge crossings, then the outline, each
// edge from its start point on (its end point starts the next edge).
void FillQuadRows(OPImage& img, const KnifeQuad& q, uint32_t colour, int32_t w, int32_t y0, int32_t y1);
// The whole picture.
void FillQuad(OPImage& img, const KnifeQuad& q, uint8_t b0, uint8_t b1, uint8_t b2);

// Copies columns x0..x1-1 and rows y0..y1-1 of `a` into `b` at the same place, the
// rectangle held to both pictures.
void CopyRect(const OPImage& a, OPImage& b, int32_t x0, int32_t y0, int32_t x1, int32_t y1);

} // namespace tq
