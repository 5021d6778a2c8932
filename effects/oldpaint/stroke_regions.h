#pragma once
// The palette knife's laid strokes as vector regions: one closed quadrilateral each.
#include <QImage>
#include <QPointF>

#include <array>
#include <cstdint>
#include <vector>

namespace tq {

struct StrokeRegion {
    uint32_t colour = 0xFF000000u;      // 0xAARRGGBB, opaque
    int64_t area = 0;                   // the stroke parallelogram's area, square pixels
    std::array<QPointF, 4> corners;     // the outline: corner 0 to 1, 2, 3 and back
};

// The region of a stroke: opaque `colour24` (red in bits 16-23), the rounded absolute
// cross product of (corner 1 - corner 0) and (corner 3 - corner 0) as its area.
StrokeRegion MakeStrokeRegion(const std::array<QPointF, 4>& corners, uint32_t colour24);

// Opaque white, then each region in order filled and outlined (1 pixel, anti-aliased)
// in its colour.
void DrawStrokeRegions(const std::vector<StrokeRegion>& regions, QImage& dest);

} // namespace tq
