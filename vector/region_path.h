#pragma once
// The drawable path of a region, and the test whether everything a region would
// paint lies under fully covering mask bytes (so that a hidden region can be left out).
// Stateless; any thread.
#include "vector/vector_records.h"

#include <QPainterPath>
#include <QPen>

#include <cstdint>
#include <vector>

namespace tq {

// All loops of the region in one path, even-odd fill; empty without loops. The path's
// lazily computed parts are filled in, so that threads may draw copies of it at once.
QPainterPath VectorRegionPath(const VectorRegion& region);

// The pen of every outline and seam stroke: butt caps, miter joins, miter limit 4 (as
// a ratio of the miter's length to the width). Width 0 strokes one-pixel hairlines.
QPen VectorStrokePen(uint32_t argb, float width);

// Bounds grown point by point; unset until the first point.
struct BoundsAccumulator {
    bool set = false;
    float MinX = 0, MaxX = 0, MinY = 0, MaxY = 0;
};
void ExtendBounds(BoundsAccumulator& b, VecPoint p);

// True when everything the region paints (fill and stroke of `strokeWidth`, drawn at
// (ox, oy) without anti-aliasing) lies on bytes of 255 of the W x H coverage mask. A
// region without points is hidden; one whose bounds (with half the stroke and a pixel
// of margin) reach outside the mask never is.
bool RegionFullyCovered(const std::vector<uint8_t>& mask, int W, int H, const VectorRegion& region, int ox, int oy,
                        float strokeWidth);

} // namespace tq
