/*
 * Computes the pixel size of a turned picture from the absolute sine and cosine of the angle, so
 * the turn's direction does not matter. One branch rounds the bounding box up, the other rounds
 * the inner rectangle down, and both end in the same limiting to 1..2^30. The QSize overload only
 * wraps the first.
 */
#include "gfx/rotated_size.h"

#include <algorithm>
#include <cmath>

namespace tq {

void RotatedSize(int width, int height, float angleDeg, bool crop, int& newWidth, int& newHeight) {
    const double r = static_cast<double>(angleDeg) * 0.017453292519943295;
    float cf = static_cast<float>(std::fabs(std::cos(r)));
    float sf = static_cast<float>(std::fabs(std::sin(r)));
    // Multiples of 90 degrees must give exact sizes.
    if (cf < 1e-6f) cf = 0;
    if (sf < 1e-6f) sf = 0;
    const double c = cf, s = sf;
    const double W = width, H = height;
    double nw, nh;
    if (!crop) {
        // 300 x 200 at 90 degrees has c = 0 and s = 1, giving exactly 200 x 300.
        nw = std::ceil(c * W + s * H);
        nh = std::ceil(s * W + c * H);
    } else {
        const double longSide = std::max(W, H), shortSide = std::min(W, H);
        if (shortSide <= 2 * s * c * longSide || std::fabs(s - c) < 1e-6) {
            // Two corners of the rectangle touch the long sides only.
            const double half = shortSide / 2;
            // 200 x 100 at 45 degrees: half is 50, and 50 / 0.7071 floors to 70 for both sides.
            if (width >= height) {
                nw = half / std::max(s, 1e-6);
                nh = half / std::max(c, 1e-6);
            } else {
                nw = half / std::max(c, 1e-6);
                nh = half / std::max(s, 1e-6);
            }
        } else {
            const double d = c * c - s * s;
            nw = (W * c - H * s) / d;
            nh = (H * c - W * s) / d;
        }
        nw = std::floor(std::fabs(nw));
        nh = std::floor(std::fabs(nh));
    }
    // Guard against absurd sizes before converting to int.
    constexpr double kMax = 1 << 30;
    // A NaN size fails the comparison and becomes 1.
    newWidth = nw >= 1 ? static_cast<int>(std::min(nw, kMax)) : 1;
    newHeight = nh >= 1 ? static_cast<int>(std::min(nh, kMax)) : 1;
}

QSize RotatedSize(int width, int height, float angleDeg, bool crop) {
    int w = 0, h = 0;
    RotatedSize(width, height, angleDeg, crop, w, h);
    return {w, h};
}

} // namespace tq
