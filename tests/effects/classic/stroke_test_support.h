#pragma once
// Painters and strokes for the stroke engine's tests: a painter of a flat or
// photographed picture with its reference set, straight and bent polylines, and a
// stroke call with colours from the reference.
#include "classic_test_pictures.h"
#include "effects/classic/painter.h"

#include <cmath>
#include <memory>

namespace tq {

inline OPImage FlatPicture(int w, int h, uint32_t rgb) {
    return DrawnPicture(w, h, [rgb](int, int) { return rgb; });
}

inline std::unique_ptr<classic::Painter> StrokePainter(const OPImage& img, const classic::CPStyle& style) {
    auto p = std::make_unique<classic::Painter>(img, style, 0, false, 0, 0, 0, 0, nullptr, false);
    p->SetReference(1.5f);
    return p;
}

// n + 1 points from (x0, y0) to (x1, y1), bowed sideways by `bow` pixels.
inline classic::Polyline BentLine(float x0, float y0, float x1, float y1, float bow, int n = 12) {
    classic::Polyline pts;
    const float dx = x1 - x0, dy = y1 - y0, len = std::sqrt(dx * dx + dy * dy);
    for (int i = 0; i <= n; ++i) {
        const float t = float(i) / float(n), b = bow * 4 * t * (1 - t);
        pts.push_back({x0 + dx * t - dy / len * b, y0 + dy * t + dx / len * b});
    }
    return pts;
}

} // namespace tq
