#pragma once
// The benchmarks' brush stroke and their masked comparison of two crop results.
#include "gfx/image.h"

#include <QPointF>
#include <QRect>

#include <vector>

namespace tq {

// A soft stroke of a round tip along `points` into a transparent w x h mask: dabs of
// a radial gradient (opaque to `hardness`, fading to the edge) every max(1, size / 5)
// pixels, source-over. Nil when the memory cannot be had.
SharedPicture RenderBenchStroke(int w, int h, const std::vector<QPointF>& points, float size, float hardness);

// The benchmarks' test stroke for a w x h picture: (0.15 w, 0.25 h) to (0.85 w,
// 0.75 h), the brush 4 % of the diagonal (nearest, ties to even).
struct BenchStroke {
    std::vector<QPointF> points;
    int brush = 0;
};
BenchStroke TestStrokeFor(int w, int h);

// Over the pixels painted in `mask` (base-sized) at `crop`: the largest byte
// difference of `a` and `b` (crop-sized) and the share of differing pixels (0 when
// nothing is painted).
struct MaskedDifference {
    int maxDiff = 0;
    double frac = 0;
};
MaskedDifference CompareMaskedCrops(const SharedPicture& a, const SharedPicture& b, const SharedPicture& mask,
                                    const QRect& crop);

} // namespace tq
