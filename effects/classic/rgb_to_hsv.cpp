/*
 * Splits a colour into its largest channel, its relative spread and a hue counted in sixths of a
 * turn from the largest channel.
 */
#include "effects/classic/rgb_to_hsv.h"

#include <algorithm>

namespace tq::classic {

void RGBToHSV(float r, float g, float b, float& hue, float& sat, float& val) {
    val = std::max({r, g, b});
    const float m = std::min({r, g, b});
    const float d = val - m;
    sat = val > 0 ? d / val : 0;
    if (d <= 0) {
        hue = 0;
        return;
    }
    float h;
    if (val == r) h = (g - b) / d;
    else if (val == g) h = (b - r) / d + 2;
    else h = (r - g) / d + 4;
    h /= 6;
    // Red largest with blue above green goes negative: (1, 0, 0.5) gives -1/12, which wraps to
    // 11/12.
    if (h < 0) h += 1;
    hue = h;
}

} // namespace tq::classic
