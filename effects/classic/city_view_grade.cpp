// The city view's preparation of the scene: its grade toward the city-view colouring
// and its salience plane, which makes the driver run the fine stage.
#include "effects/classic/city_view_grade.h"

#include "effects/classic/city_view_map.h"
#include "effects/classic/gauss_blur.h"
#include "effects/classic/hsv_to_rgb.h"
#include "effects/classic/painter.h"
#include "effects/classic/rgb_to_hsv.h"

#include <algorithm>
#include <cmath>

namespace tq::classic {

namespace {

// The saturation limit at hue 0, 15, 30, .. 360 degrees (before the style's cap).
constexpr float kHueSatLimit[25] = {0.80f, 0.62f, 0.58f, 0.62f, 0.60f, 0.52f, 0.46f, 0.42f, 0.40f,
                                    0.38f, 0.36f, 0.36f, 0.36f, 0.38f, 0.40f, 0.40f, 0.38f, 0.34f,
                                    0.32f, 0.32f, 0.36f, 0.46f, 0.60f, 0.74f, 0.80f};

// Needs a and b to differ, as their difference is the divisor.
float SmoothStep(float a, float b, float x) {
    const float t = std::min(1.0f, std::max(0.0f, (x - a) / (b - a)));
    return t * t * (3 - 2 * t);
}

float Clamp01(float v) { return std::min(1.0f, std::max(0.0f, v)); }

} // namespace

float CityHueSatLimit(float degrees) {
    const float hh = degrees / 15;
    // The cap at 23 keeps j + 1 inside the table: 360 degrees gives j = 23 and f = 1, thus the
    // last entry. For 20 degrees, j is 1 and f is 0.333, giving about 0.607.
    const int32_t j = std::min(23, std::max(0, static_cast<int32_t>(hh)));
    const float f = hh - float(j);
    return (1 - f) * kHueSatLimit[j] + f * kHueSatLimit[j + 1];
}

int32_t CitySalienceStep(float u) { return std::max(1, static_cast<int32_t>(std::nearbyint(2 * u))); }

void CityViewGrade::Veduta2Grade() {
    Painter& p = painter_;
    const VedutaMap* map = p.St.VMap;
    if (!map) return;
    const float k = p.St.VPalette;
    // Both planes are sized before the Regions return, because Veduta2Regions takes an empty SkyP
    // to mean that no map was set. This method therefore has to run first.
    p.SkyP.assign(size_t(p.N), 0.0f);
    p.WatP.assign(size_t(p.N), 0.0f);
    if (map->Regions) return;
    const float lo = map->Lo, scale = map->Scale, gam = map->Gam, table = p.St.VTable;
    const float satCap = p.St.VSatCap, shadow = p.St.VShadow;
    const bool useTable = table > 0 && !map->Table.empty();
    p.ParFor(p.H, [&](int32_t y0, int32_t y1) {
        for (size_t i = size_t(y0) * p.W; i < size_t(y1 + 1) * p.W; ++i) {
            float c[3] = {p.Scene[0][i], p.Scene[1][i], p.Scene[2][i]};
            // Clamping to 0..1 before the power keeps its base from being negative, which would
            // give NaN for a fractional exponent.
            for (float& v : c) v = std::pow(Clamp01((v - lo) * scale), gam);
            if (useTable) {
                float t[3];
                TableAt(map->Table, c[0], c[1], c[2], t[0], t[1], t[2]);
                for (int j = 0; j < 3; ++j) c[j] = c[j] + (t[j] - c[j]) * table;
            }
            float h, s, v;
            RGBToHSV(c[0], c[1], c[2], h, s, v);
            float hd = 360 * h;
            // Darkens strongly saturated colours within 12 degrees of hue 18, fading out at 22
            // degrees away. With k = 1 and saturation 0.7 or more, the value drops to 86%.
            v = v * (1 - 0.14f * k * SmoothStep(0.45f, 0.7f, s) * (1 - SmoothStep(12, 22, std::fabs(hd - 18))));
            if (satCap > 0) {
                const float cap = CityHueSatLimit(hd) * satCap;
                const float knee = 0.6f * cap;
                // Saturation below the knee is untouched; above it, tanh bends it towards the cap
                // without a visible step. With cap 0.5 and k = 1, the knee is 0.3 and a saturation
                // of 0.5 becomes about 0.45.
                if (s > knee) s = s + k * (knee + (cap - knee) * std::tanh((s - knee) / (cap - knee)) - s);
            }
            // Pulls hues between 75 and 170 degrees towards 75, at full strength from 100 to 140.
            // With k = 1, hue 120 becomes 106.5.
            hd = hd - 0.3f * k * (hd - 75) * SmoothStep(75, 100, hd) * (1 - SmoothStep(140, 170, hd));
            HSVToRGB(hd / 360, s, v, c[0], c[1], c[2]);
            const float lum = 0.299f * c[0] + 0.587f * c[1] + 0.114f * c[2];
            const float ratio =
                std::max(0.0f, lum - 0.06f * shadow * (1 - SmoothStep(0, 0.35f, lum))) / std::max(lum, 0.001f);
            // One ratio scales the three channels, so shadows deepen without a hue shift. With
            // shadow 1, luminance 0.175 loses 0.03 and the ratio is 0.83. The 0.001 floor avoids
            // dividing by zero on black.
            for (int j = 0; j < 3; ++j) p.Scene[j][i] = c[j] * ratio;
        }
    });
}

void CityViewGrade::Veduta2Regions() {
    Painter& p = painter_;
    if (p.SkyP.empty() || !(p.St.VFine > 0)) return;
    FloatPlane l(static_cast<size_t>(p.N));
    p.ParFor(p.H, [&](int32_t y0, int32_t y1) {
        for (size_t i = size_t(y0) * p.W; i < size_t(y1 + 1) * p.W; ++i)
            l[i] = 0.299f * p.Src[0][i] + 0.587f * p.Src[1][i] + 0.114f * p.Src[2][i];
    });
    GaussBlur(l, p.W, p.H, 2.5f * p.U, p.Team);
    const int32_t ds = CitySalienceStep(p.U);
    const float fine = p.St.VFine;
    p.SalP.resize(size_t(p.N));
    p.ParFor(p.H, [&](int32_t y0, int32_t y1) {
        for (int32_t y = y0; y <= y1; ++y) {
            const size_t up = size_t(std::max(y - ds, 0)) * p.W, down = size_t(std::min(y + ds, p.H - 1)) * p.W;
            const size_t row = size_t(y) * p.W;
            for (int32_t x = 0; x < p.W; ++x) {
                const float gx = l[row + size_t(std::min(x + ds, p.W - 1))] - l[row + size_t(std::max(x - ds, 0))];
                const float gy = l[down + x] - l[up + x];
                // Luma differences up to 0.07 give no salience, 0.125 gives half of fine, and 0.18
                // or more gives all of it.
                p.SalP[row + x] = fine * SmoothStep(0.07f, 0.18f, std::sqrt(gx * gx + gy * gy));
            }
        }
    });
}

} // namespace tq::classic
