/*
 * Converts between byte colours and hue, lightness and saturation in 240 steps, where a sixth of
 * the hue circle is 40 steps. Both directions work in doubles but truncate or round at fixed
 * points, so the added halves and the order of operations decide the result. Pure red becomes hue
 * 0, lightness 120, saturation 240, and converts back to 255, 0, 0.
 */
#include "effects/oldpaint/op_hls.h"

#include <algorithm>
#include <cmath>

namespace tq {

namespace {

// Gives one channel's level between lo and hi: a rise over 40 steps, a plateau of 80, a fall over
// 40, then lo. One wrap is enough for hues 0..240 shifted by 80.
double HueValue(double lo, double hi, double h) {
    if (h < 0) h += 240;
    else if (h > 240) h -= 240;
    double v;
    if (h < 40) v = lo + ((hi - lo) * h + 20) / 40;
    else if (h < 120) v = hi;
    else if (h < 160) v = lo + ((hi - lo) * (160 - h) + 20) / 40;
    else v = lo;
    return std::nearbyint(v);
}

int32_t Channel(double v) { return v > 255 ? 255 : static_cast<int32_t>(std::nearbyint(v)); }

} // namespace

void RGBToHLS(int32_t r, int32_t g, int32_t b, uint16_t& h, uint16_t& l, uint16_t& s) {
    const int32_t mx = std::max({r, g, b}), mn = std::min({r, g, b});
    const double light = std::trunc((double(mx + mn) * 240 + 255) / 510);
    l = static_cast<uint16_t>(light);
    // Grey has to leave here, as span would be 0 and divide by zero below. Past this point sum is
    // at least 1 as well.
    if (mx == mn) {
        h = 160;
        s = 0;
        return;
    }
    const double sum = light <= 120 ? double(mx + mn) : double(510 - mx - mn);
    s = static_cast<uint16_t>(std::trunc((double(mx - mn) * 240 + sum / 2) / sum));
    const double span = mx - mn;
    const double rd = std::trunc((double(mx - r) * 40 + span / 2) / span);
    const double gd = std::trunc((double(mx - g) * 40 + span / 2) / span);
    const double bd = std::trunc((double(mx - b) * 40 + span / 2) / span);
    double hue;
    if (r == mx) hue = bd - gd;
    else if (g == mx) hue = 80 + rd - bd;
    else hue = 160 + gd - rd;
    if (hue < 0) hue += 240;
    else if (hue > 240) hue -= 240;
    h = static_cast<uint16_t>(std::nearbyint(hue));
}

void HLSToRGB(int32_t h, int32_t l, int32_t s, int32_t& r, int32_t& g, int32_t& b) {
    if (s == 0) {
        r = g = b = Channel(double(l) * 255 / 240);
        return;
    }
    const double m2 = l <= 120 ? (double(l) * (240 + s) + 120) / 240 : l + s - (double(l) * s + 120) / 240;
    const double m1 = 2.0 * l - m2;
    r = Channel((HueValue(m1, m2, h + 80) * 255 + 120) / 240);
    g = Channel((HueValue(m1, m2, h) * 255 + 120) / 240);
    b = Channel((HueValue(m1, m2, h - 80) * 255 + 120) / 240);
}

} // namespace tq
