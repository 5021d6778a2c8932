#pragma once
// The outline tools of the cubist stage: 4-connected components of a label image,
// the outline of a component traced along pixel edges and simplified, corner-cutting
// rounding, the polygon area, clipping against a half-plane and the scanline fill.
// Polygons are in pixel-corner coordinates (pixel (x, y) covers (x, y)..(x+1, y+1))
// and close implicitly (the last point joins the first).
#include "effects/classic/stroke_call.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace tq::classic {

// One outline polygon of the cubist stage: its points, its area in pixels and its
// label (a plane label, or the complement ~k of palette index k for a feature).
struct CubistPoly {
    Polyline Pts;
    float Area = 0;
    int32_t Lab = 0;
};

// The 4-connected components of equal label of a w x h label image. A component is
// numbered in the row-major order of its first pixel (the top-left-most pixel of its
// top row).
class ComponentMap {
public:
    ComponentMap(const std::vector<int32_t>& labels, int32_t w, int32_t h);

    int32_t Count() const { return static_cast<int32_t>(Label.size()); }
    // (x, y) lies in the picture and belongs to component k.
    bool InComponent(int32_t x, int32_t y, int32_t k) const;
    // The outline of component k walked clockwise along pixel edges (holes are not
    // traced), simplified with tolerance tol; empty when it has 2 points or fewer.
    Polyline Trace(int32_t k, float tol) const;

    int32_t W = 0, H = 0;
    std::vector<int32_t> Map;  // component per pixel
    std::vector<int32_t> Label, Size, First;
};

// Douglas-Peucker: marks in keep the points strictly between a and b that a
// simplification with tolerance tol retains (distance strictly above tol).
void SimplifyPath(const Polyline& pts, int32_t a, int32_t b, std::vector<uint8_t>& keep, float tol);

// `rounds` rounds of corner cutting: each edge P_i -> P_i+1 becomes the points
// 0.75 P_i + 0.25 P_i+1 and 0.25 P_i + 0.75 P_i+1.
Polyline CutCorners(const Polyline& pts, int32_t rounds);

// The absolute shoelace area; each step taken in double and stored as float.
float PolyArea(const Polyline& pts);

// The part of the polygon on one side of the line through (px, py) with direction
// (c, s): side 1 where (X - px) s - (Y - py) c > 0, side 0 where it is <= 0 (a point
// on the line goes to side 0).
Polyline ClipHalfPlane(const Polyline& pts, int32_t side, float px, float py, float s, float c);

// The pixels of a w x h picture whose centre lies inside the polygon (even-odd
// crossings per row at y + 0.5, an edge counted when y0 <= yc < y1 or y1 <= yc < y0):
// span(y, x0, x1) for every covered run x0..x1 (inclusive), rows top to bottom.
void ScanlineFill(const Polyline& pts, int32_t w, int32_t h,
                  const std::function<void(int32_t y, int32_t x0, int32_t x1)>& span);

} // namespace tq::classic
