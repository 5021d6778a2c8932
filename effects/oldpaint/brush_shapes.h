#pragma once
// Brush-shape helpers: the convex hull of a brush mask, the angle of its smallest
// bounding box, the bounds of a rotated polygon and the rotation of a mask into an
// upright stamp. The brush optimizer straightens imported tips with them, so their
// rules stay exactly as written here.
#include "effects/oldpaint/op_brush.h"

#include <QPointF>

#include <cstdint>
#include <vector>

namespace tq {

// Convex hull of the pixels of `mask` (w x h bytes, row-major) above 7: each row's
// run from its first to its last such pixel gives its four corners; the hull is
// their monotone chain (collinear and repeated points dropped), starting at the
// smallest x (then y). Empty when no byte is above 7.
std::vector<QPointF> OldBrushHull(const uint8_t* mask, int32_t w, int32_t h);

// The bounds of `poly` turned by `angle` radians (x' = x cos - y sin, y' = x sin +
// y cos). An empty polygon keeps the starting values (+max, -max).
void RotatedBounds(const std::vector<QPointF>& poly, double angle, double& minX, double& minY, double& maxX,
                   double& maxY);

// The turn that makes the polygon's axis-aligned box smallest (0 first, then minus
// the direction of each edge; a later angle must be more than 1e-6 smaller), plus a
// quarter turn when that box is taller than wide. 0 for an empty polygon.
double MinAreaRectAngle(const std::vector<QPointF>& poly);

// `mask` seen in the frame turned by `angle`, cut to the rotated bounds of `poly`:
// coverage in byte 3 (nearest pixel, sampled at pixel centres in 16.16 fixed point),
// bytes 0-2 zero. Never smaller than 1 x 1.
OPBrush RotateBrushMask(const uint8_t* mask, int32_t w, int32_t h, const std::vector<QPointF>& poly, double angle);

} // namespace tq
