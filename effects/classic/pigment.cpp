/*
 * Paint arithmetic works on the ratio of absorption to scattering, (1 - R)^2 / (2R) for a
 * reflectance R, because ratios of mixed paints add up by share while reflectances do not. Encoded
 * colours go through a table index to linear light or straight to their ratio, are combined there,
 * and come back through the encoding table. The functions keep no state of their own.
 */
#include "effects/classic/pigment.h"

#include "effects/classic/unit_tables.h"

#include <algorithm>
#include <cmath>

namespace tq::classic {

int PigmentIndex(float v) {
    if (v <= 0) return 4097;
    if (v >= 1) return 4098;
    return static_cast<int>(std::nearbyint(v * 4096.0f));
}

float EncodeLinear(float l) {
    if (l <= 0) return 0;
    if (l >= 1) return 1;
    // The encoding table is indexed by the square root of the light, which spaces its entries more
    // finely in the darks: l = 0.25 reads entry 2048.
    return ClassicTables().SrgbEncode[static_cast<int>(std::nearbyint(std::sqrt(l) * 4096.0f))];
}

void MixPigment(float& r, float& g, float& b, float r2, float g2, float b2, float amount) {
    const CPTables& t = ClassicTables();
    float a = amount;
    if (a <= 0) return;
    if (a < 1) {
        const float l2 = 0.2126f * t.SrgbDecode[PigmentIndex(r2)] + 0.7152f * t.SrgbDecode[PigmentIndex(g2)] +
                         0.0722f * t.SrgbDecode[PigmentIndex(b2)] + 0.15f;
        const float l1 = 0.2126f * t.SrgbDecode[PigmentIndex(r)] + 0.7152f * t.SrgbDecode[PigmentIndex(g)] +
                         0.0722f * t.SrgbDecode[PigmentIndex(b)] + 0.15f;
        // Weighs the share by luminance, so a light paint counts for more: with l1 = 0.15 and l2 =
        // 1.15, an amount of 0.5 becomes about 0.88.
        const float m = l2 * a;
        a = m / ((1 - a) * l1 + m);
    }
    if (a >= 1) {
        r = r2, g = g2, b = b2;
        return;
    }
    if (!(a > 0)) return;
    auto mix = [&](float x, float x2) {
        const float q = (1 - a) * t.KMRatio[PigmentIndex(x)] + a * t.KMRatio[PigmentIndex(x2)];
        // Solves the ratio for reflectance: q = 0.25 gives 1.25 - 0.75 = 0.5.
        return EncodeLinear(1 + q - std::sqrt(q * q + 2 * q));
    };
    r = mix(r, r2), g = mix(g, g2), b = mix(b, b2);
}

float GlazeLayer(float paint, float ground, float thickness) {
    const CPTables& t = ClassicTables();
    const float g = t.SrgbDecode[PigmentIndex(ground)];
    if (thickness < 0.0001f) return EncodeLinear(g);
    const int i = PigmentIndex(paint);
    const float a = t.KMRatio[i] + 1, b = t.KMRoot[i], m = b * thickness;
    float c;
    // c is b * coth(m). Above 9 coth is 1 to float precision; near 0 the series 1/m + m/3 avoids
    // dividing by the vanishing 1 - e.
    if (m > 9) c = b;
    else if (m < 0.001f) c = b * m / 3 + 1 / thickness;
    else {
        const float e = std::exp(-2 * m);
        c = (1 + e) * b / (1 - e);
    }
    return EncodeLinear((1 - (a - c) * g) / (a + c - g));
}

void ToKM(float r, float g, float b, float& qr, float& qg, float& qb, float& s) {
    const CPTables& t = ClassicTables();
    auto lin = [&](float c) {
        if (c <= 0) return 0.0f;
        if (c >= 1) return 1.0f;
        return t.SrgbDecode[static_cast<int>(std::nearbyint(c * 4096.0f))];
    };
    const float lr = lin(r), lg = lin(g), lb = lin(b);
    s = 0.15f + 0.2126f * lr + 0.7152f * lg + 0.0722f * lb;
    auto ratio = [](float l) {
        // The clamp keeps the divisor above zero for black.
        const float x = std::clamp(l, 0.002f, 0.998f);
        return (1 - x) * (1 - x) / (2 * x);
    };
    qr = ratio(lr), qg = ratio(lg), qb = ratio(lb);
}

float OpacityLoad(float op) {
    // At op = 1 the formula below would take atanh of 1, which is infinite.
    if (op >= 0.995f) return 40;
    if (op <= 0.01f) return 0.005f;
    return std::min(40.0f, static_cast<float>(std::atanh(0.75f / (2 / op - 1.25f))) / 0.75f);
}

} // namespace tq::classic
