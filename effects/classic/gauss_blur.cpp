/*
 * Approximates a Gaussian blur with up to three box blurs whose widths together come close to its
 * variance, each a horizontal pass into a scratch plane and a vertical pass back.
 */
#include "effects/classic/gauss_blur.h"

#include <cmath>

namespace tq::classic {

void GaussBoxRadii(float sigma, int32_t radii[3]) {
    const double s2 = double(sigma) * double(sigma);
    const double ideal = std::sqrt(12 * s2 / 3 + 1);
    int32_t wl = static_cast<int32_t>(std::floor(ideal));
    if (wl % 2 == 0) --wl;
    const int32_t wu = wl + 2;
    // m boxes take the smaller odd width and the rest the next one: sigma 0.8 gives wl 1 and m 2,
    // so the radii are 0, 0 and 1.
    const int32_t m =
        static_cast<int32_t>(std::nearbyint((12 * s2 - 3.0 * wl * wl - 12.0 * wl - 9) / (-4.0 * wl - 4)));
    for (int i = 0; i < 3; ++i) radii[i] = ((i < m ? wl : wu) - 1) / 2;
}

void GaussBlur(FloatPlane& plane, int32_t w, int32_t h, float sigma, OPTeam* team) {
    if (sigma < 0.4f || w <= 0 || h <= 0) return;
    int32_t radii[3];
    GaussBoxRadii(sigma, radii);
    FloatPlane tmp(size_t(w) * h);
    for (int i = 0; i < 3; ++i) {
        // A radius of 0 is a box of one pixel, which would change nothing.
        if (radii[i] <= 0) continue;
        BoxBlurH(plane, tmp, w, h, radii[i], team);
        BoxBlurV(tmp, plane, w, h, radii[i], team);
    }
}

FloatPlane GaussBlurCopy(const FloatPlane& plane, int32_t w, int32_t h, float sigma, OPTeam* team) {
    FloatPlane copy(plane);
    GaussBlur(copy, w, h, sigma, team);
    return copy;
}

} // namespace tq::classic
