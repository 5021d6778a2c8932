/*
 * Splits the wrapped hue into six sectors and blends between corner values within one.
 */
#include "effects/classic/hsv_to_rgb.h"

#include <cmath>
#include <cstdint>

namespace tq::classic {

void HSVToRGB(float h, float s, float v, float& r, float& g, float& b) {
    // A hue of -0.25 wraps to 0.75 and gives 4.5: sector 4, half way, with blue at v.
    const float hh = (h - std::floor(h)) * 6;
    const int32_t i = static_cast<int32_t>(hh);
    const float f = hh - float(i);
    const float p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
    switch (i) {
        case 0: r = v, g = t, b = p; break;
        case 1: r = q, g = v, b = p; break;
        case 2: r = p, g = v, b = t; break;
        case 3: r = p, g = q, b = v; break;
        case 4: r = t, g = p, b = v; break;
        default: r = v, g = p, b = q; break;
    }
}

} // namespace tq::classic
