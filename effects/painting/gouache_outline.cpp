#include "effects/painting/gouache_outline.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace tq {

namespace {

// The approximation's error stays below 1e-5 (a fifth-degree odd polynomial of
// atan on 0..1); the margin is ten times that and far more than atan2f's own error.
constexpr double kMargin = 1e-4;

double ApproxAngle(int dx, int dy) {
    const double ax = std::abs(dx), ay = std::abs(dy);
    const double big = std::max(ax, ay), t = std::min(ax, ay) / big, s = t * t;
    double a = t * (0.9998660 + s * (-0.3302995 + s * (0.1801410 + s * (-0.0851330 + s * 0.0208351))));
    if (ay > ax) a = M_PI / 2 - a;
    if (dx < 0) a = M_PI - a;
    return dy < 0 ? 2 * M_PI - a : a;
}

} // namespace

GouacheOutline::GouacheOutline(const std::vector<int>& radii, int spokes, float angleStep)
    : radii_(radii), spokes_(spokes), angleStep_(angleStep) {}

double GouacheOutline::RadiusAt(float fk, int k) const {
    return radii_[k] + (fk - k) * (radii_[(k + 1) % spokes_] - radii_[k]) + 0.5;
}

bool GouacheOutline::ContainsPlain(int dx, int dy) const {
    const int D = dx * dx + dy * dy;
    float a = std::atan2(static_cast<float>(dy), static_cast<float>(dx));
    if (a < 0) a += static_cast<float>(2 * M_PI);
    const float fk = a / angleStep_;
    int k = static_cast<int>(fk);
    if (k >= spokes_) k = 0;
    const double r = RadiusAt(fk, k);
    return !(D > r * r);
}

bool GouacheOutline::Contains(int dx, int dy) const {
    if (dx == 0 && dy == 0) return ContainsPlain(dx, dy);
    const double a = ApproxAngle(dx, dy);
    const double lo = a - kMargin, hi = a + kMargin;
    // Near the angle 0 the exact angle may fall on either side of the turn.
    if (lo <= kMargin || hi >= 2 * M_PI - 2 * kMargin) return ContainsPlain(dx, dy);
    const float fLo = static_cast<float>(lo) / angleStep_, fHi = static_cast<float>(hi) / angleStep_;
    const int kLo = static_cast<int>(fLo), kHi = static_cast<int>(fHi);
    if (kLo != kHi || kHi >= spokes_) return ContainsPlain(dx, dy);
    const double rA = RadiusAt(fLo, kLo), rB = RadiusAt(fHi, kHi);
    const double rMin = std::min(rA, rB), rMax = std::max(rA, rB);
    const int D = dx * dx + dy * dy;
    if (D > rMax * rMax) return false;
    if (!(D > rMin * rMin)) return true;
    return ContainsPlain(dx, dy);
}

} // namespace tq
