// The painter's plane scene: the picture segmented into flat planes of colour.
#include "effects/classic/painter.h"
#include "effects/classic/plane_map.h"

#include <cmath>

namespace tq::classic {

void Painter::BuildPlanes() {
    PlaneMapSettings s;
    s.Cell = St.PlaneCell * U;
    s.MaxCost = St.Planes;
    s.MinArea = (St.PlaneMin * U) * (St.PlaneMin * U);
    s.SmoothSigma = 6 * U;
    s.Soft = St.PlaneSoft * U;
    s.CenterX = FullW / 2 - OffX;
    s.CenterY = FullH / 2 - OffY;
    s.Radius = std::sqrt(FullW * FullW + FullH * FullH) / 2;
    s.Grow = St.PlaneGrow;
    const FloatPlane* planes[3] = {&Src[0], &Src[1], &Src[2]};
    const PlaneMap map = BuildPlaneMap(planes, W, H, Team, s);
    ParFor(H, [&](int32_t lo, int32_t hi) {
        for (size_t i = size_t(lo) * W; i < size_t(hi + 1) * W; ++i)
            for (int c = 0; c < 3; ++c) Scene[c][i] = map.Mean[size_t(map.Labels[i]) * 3 + c];
    });
    // The cubist stage (Cubist > 0) cuts these planes into facets; it joins later.
}

} // namespace tq::classic
