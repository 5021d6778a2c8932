// The painter's plane scene: the picture segmented into flat planes of colour.
#include "effects/classic/painter.h"
#include "effects/classic/cubist_stage.h"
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
    if (St.Cubist <= 0) return;
    // The cubist styles cut the planes into facets; a second, finer map gives the
    // small details.
    std::vector<int32_t> fine;
    if (St.Features > 0) {
        PlaneMapSettings f = s;
        f.Cell = 0.6f * St.PlaneCell * U;
        f.MaxCost = 0.6f * St.Planes;
        f.MinArea = (0.25f * St.PlaneMin * U) * (0.25f * St.PlaneMin * U);
        f.SmoothSigma = 4 * U;
        f.Soft = 0.5f * St.PlaneSoft * U;
        fine = BuildPlaneMap(planes, W, H, Team, f).Labels;
    }
    CubistStage stage(Src, W, H, U, St, OffX, OffY, FullW, FullH, Team);
    stage.Run(map.Labels, map.Count, fine, Scene, WantShapes ? &Shapes : nullptr);
}

} // namespace tq::classic
