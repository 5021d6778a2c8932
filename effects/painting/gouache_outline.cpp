#include "effects/painting/gouache_outline.h"

#include <algorithm>
#include <cmath>

namespace tq {

namespace {

// The arc tangent's approximation below errs by at most 1.2e-5 radians; the exact
// test's own single-precision angle by far less. Pixels closer than this to a
// spoke's angle take the exact test.
constexpr double kAngleSlack = 1e-4;

// atan2(dy, dx) in [0, 2 pi) within 1.2e-5 radians, for (dx, dy) != (0, 0).
inline double ApproxAngle(int dx, int dy) {
    const double ax = std::abs(dx), ay = std::abs(dy);
    const double lo = std::min(ax, ay), hi = std::max(ax, ay);
    const double q = lo / hi, s = q * q;
    double a = q * (0.9998660 + s * (-0.3302995 + s * (0.1801410 + s * (-0.0851330 + s * 0.0208351))));
    if (ay > ax) a = M_PI / 2 - a;
    if (dx < 0) a = M_PI - a;
    if (dy < 0) a = 2 * M_PI - a;
    return a;
}

} // namespace

GouacheOutline::GouacheOutline(const std::vector<int>& lengths, int spokes, float step)
    : spokes_(spokes), step_(step), sectorsPerRadian_(spokes / (2 * M_PI)), margin_(kAngleSlack * spokes / (2 * M_PI)) {
    lengthF_.resize(spokes);
    stepF_.resize(spokes);
    length_.resize(spokes);
    diff_.resize(spokes);
    radiusSlack_.resize(spokes);
    for (int k = 0; k < spokes; ++k) {
        const int next = lengths[k + 1 == spokes ? 0 : k + 1];
        lengthF_[k] = static_cast<float>(lengths[k]);
        stepF_[k] = static_cast<float>(next - lengths[k]);
        length_[k] = lengths[k];
        diff_[k] = next - lengths[k];
        // The radius moves by at most |diff| per spoke of angle; the exact test's
        // single-precision sum adds at most a few units in the last place.
        radiusSlack_[k] = std::abs(diff_[k]) * margin_ + 1e-6 * (1 + std::max(std::abs(lengths[k]), std::abs(next)));
    }
}

bool GouacheOutline::HoldsExactly(int dx, int dy) const {
    const int D = dx * dx + dy * dy;
    float a = std::atan2(static_cast<float>(dy), static_cast<float>(dx));
    if (a < 0) a += static_cast<float>(2 * M_PI);
    const float fk = a / step_;
    int k = static_cast<int>(fk);
    if (k >= spokes_) k = 0;
    const double r = lengthF_[k] + (fk - static_cast<float>(k)) * stepF_[k] + 0.5;
    return !(D > r * r);
}

bool GouacheOutline::Holds(int dx, int dy) const {
    if (dx == 0 && dy == 0) return HoldsExactly(dx, dy);
    const double u = ApproxAngle(dx, dy) * sectorsPerRadian_;
    const int k = static_cast<int>(u);
    const double t = u - k;
    if (k >= spokes_ || t < margin_ || t > 1 - margin_) return HoldsExactly(dx, dy);
    const double r = length_[k] + t * diff_[k] + 0.5, slack = radiusSlack_[k];
    const double D = static_cast<double>(dx) * dx + static_cast<double>(dy) * dy;
    if (D > (r + slack) * (r + slack)) return false;
    if (r > slack && D < (r - slack) * (r - slack)) return true;
    return HoldsExactly(dx, dy);
}

} // namespace tq
