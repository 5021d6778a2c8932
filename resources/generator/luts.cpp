// The built-in colour looks, written as .cube tables: each look is a short chain of
// global grading steps (curves, lift and gain, split toning, saturation, channel
// mixing) evaluated on the table's lattice.
#include "resources/generator/pictures.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

namespace gen {

namespace {

using Rgb = std::array<float, 3>;

float Clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }
float Luma(const Rgb& c) { return 0.2126f * c[0] + 0.7152f * c[1] + 0.0722f * c[2]; }
float Mix(float a, float b, float t) { return a + (b - a) * t; }

// Contrast around mid grey with a smooth S (amount 0 = none, 1 = strong).
float SCurve(float v, float amount) {
    const float s = v * v * (3.0f - 2.0f * v);
    return Mix(v, s, amount);
}

Rgb Saturate(const Rgb& c, float s) {
    const float y = Luma(c);
    return {y + (c[0] - y) * s, y + (c[1] - y) * s, y + (c[2] - y) * s};
}

// Saturation that spares colours that are already strong.
Rgb Vibrance(const Rgb& c, float amount) {
    const float mx = std::max({c[0], c[1], c[2]}), mn = std::min({c[0], c[1], c[2]});
    return Saturate(c, 1.0f + amount * (1.0f - (mx - mn)));
}

// Shadows pulled towards `shadow`, highlights towards `light`.
Rgb SplitTone(const Rgb& c, const Rgb& shadow, const Rgb& light, float strength) {
    const float y = Luma(c);
    const float ws = (1.0f - y) * (1.0f - y) * strength, wl = y * y * strength;
    Rgb o;
    for (int i = 0; i < 3; ++i) o[i] = c[i] + (shadow[i] - 0.5f) * ws + (light[i] - 0.5f) * wl;
    return o;
}

// Lifted blacks and lowered whites (faded print).
Rgb Fade(const Rgb& c, float lift, float gain) {
    return {lift + c[0] * (gain - lift), lift + c[1] * (gain - lift), lift + c[2] * (gain - lift)};
}

Rgb Curve(const Rgb& c, float amount) { return {SCurve(c[0], amount), SCurve(c[1], amount), SCurve(c[2], amount)}; }
Rgb Gamma(const Rgb& c, float g) {
    return {std::pow(Clamp01(c[0]), g), std::pow(Clamp01(c[1]), g), std::pow(Clamp01(c[2]), g)};
}
Rgb Mono(const Rgb& c, float wr, float wg, float wb) {
    const float y = Clamp01(wr * c[0] + wg * c[1] + wb * c[2]);
    return {y, y, y};
}
Rgb Tint(const Rgb& c, const Rgb& tint, float t) {
    const float y = Luma(c);
    return {Mix(c[0], y * tint[0] * 2.0f, t), Mix(c[1], y * tint[1] * 2.0f, t), Mix(c[2], y * tint[2] * 2.0f, t)};
}
Rgb Clamp(const Rgb& c) { return {Clamp01(c[0]), Clamp01(c[1]), Clamp01(c[2])}; }

Rgb Look(int look, Rgb c) {
    switch (look) {
    case 0:  // Architecture: cool, crisp, restrained colour
        c = Saturate(Curve(c, 0.45f), 0.8f);
        return SplitTone(c, {0.42f, 0.48f, 0.58f}, {0.52f, 0.5f, 0.48f}, 0.35f);
    case 1:  // Blues
        c = SplitTone(c, {0.35f, 0.42f, 0.7f}, {0.45f, 0.5f, 0.62f}, 0.5f);
        return Curve(Saturate(c, 0.9f), 0.2f);
    case 2:  // Cinematic saturation
        c = SplitTone(c, {0.3f, 0.55f, 0.6f}, {0.68f, 0.52f, 0.36f}, 0.55f);
        return Curve(Saturate(c, 1.35f), 0.35f);
    case 3:  // Cinematic: teal shadows, warm highlights
        c = SplitTone(c, {0.34f, 0.52f, 0.58f}, {0.64f, 0.52f, 0.4f}, 0.5f);
        return Curve(Saturate(c, 0.95f), 0.3f);
    case 4: {  // Cyan skies: blues turn cyan, skies deepen
        const float blueness = Clamp01((c[2] - std::max(c[0], c[1])) * 3.0f);
        c = {c[0] * (1 - 0.25f * blueness), Mix(c[1], c[2], 0.45f * blueness), c[2]};
        return Curve(Vibrance(c, 0.4f), 0.15f);
    }
    case 5:  // Film print: S-curve, lifted blacks, warm highlights
        c = Fade(Curve(c, 0.5f), 0.05f, 0.97f);
        return Saturate(SplitTone(c, {0.47f, 0.5f, 0.54f}, {0.58f, 0.52f, 0.44f}, 0.4f), 0.88f);
    case 6:  // Film tone 1: faded and warm
        c = Fade(Saturate(c, 0.8f), 0.08f, 0.95f);
        return SplitTone(c, {0.55f, 0.48f, 0.45f}, {0.6f, 0.53f, 0.42f}, 0.45f);
    case 7:  // Film tone 2: faded, green-cyan shadows
        c = Fade(Saturate(c, 0.85f), 0.07f, 0.96f);
        return SplitTone(c, {0.42f, 0.56f, 0.5f}, {0.56f, 0.54f, 0.46f}, 0.5f);
    case 8:  // Golden hour
        c = SplitTone(c, {0.6f, 0.46f, 0.38f}, {0.72f, 0.56f, 0.3f}, 0.55f);
        return Vibrance(Gamma(c, 0.93f), 0.25f);
    case 9:  // HDR natural: open shadows, held highlights
        c = Gamma(c, 0.85f);
        c = {c[0] - 0.08f * c[0] * c[0], c[1] - 0.08f * c[1] * c[1], c[2] - 0.08f * c[2] * c[2]};
        return Vibrance(Curve(c, 0.25f), 0.3f);
    case 10:  // HDR: stronger
        c = Gamma(c, 0.75f);
        c = {c[0] - 0.15f * c[0] * c[0], c[1] - 0.15f * c[1] * c[1], c[2] - 0.15f * c[2] * c[2]};
        return Vibrance(Curve(c, 0.55f), 0.6f);
    case 11:  // Kodachrome: deep reds, rich contrast, warm
        c = {c[0] * 1.06f + 0.02f, c[1] * 0.98f, c[2] * 0.92f};
        return Curve(Saturate(c, 1.3f), 0.45f);
    case 12:  // Monochrome artistic: hard contrast, cool-selenium tint
        return Tint(Curve(Curve(Mono(c, 0.4f, 0.45f, 0.15f), 0.8f), 0.5f), {0.48f, 0.5f, 0.54f}, 0.5f);
    case 13:  // Monochrome balanced
        return Curve(Mono(c, 0.2126f, 0.7152f, 0.0722f), 0.2f);
    case 14:  // Monochrome vintage: warm, faded
        return Tint(Fade(Mono(c, 0.3f, 0.59f, 0.11f), 0.1f, 0.92f), {0.6f, 0.5f, 0.38f}, 0.8f);
    case 15:  // Portrait: warm skin, soft contrast
        c = SplitTone(c, {0.5f, 0.48f, 0.5f}, {0.58f, 0.52f, 0.47f}, 0.35f);
        return Fade(Saturate(c, 0.92f), 0.03f, 1.0f);
    case 16:  // Rich colors
        return Curve(Vibrance(Saturate(c, 1.15f), 0.5f), 0.25f);
    default:  // Vibrant light: brighter and livelier
        return Vibrance(Gamma(c, 0.85f), 0.55f);
    }
}

} // namespace

const std::vector<QString>& LutNames() {
    static const std::vector<QString> names = {
        "Architecture", "Blues", "Cinematic saturation", "Cinematic", "Cyan skies", "Film print",
        "Film tone 1", "Film tone 2", "Golden hour", "HDR natural", "HDR", "Kodachrome",
        "Monochrome artistic", "Monochrome balanced", "Monochrome vintage", "Portrait", "Rich colors",
        "Vibrant light"};
    return names;
}

QByteArray CubeLook(int look, int size) {
    QByteArray out;
    out += "TITLE \"" + LutNames().at(look).toUtf8() + "\"\n";
    out += "LUT_3D_SIZE " + QByteArray::number(size) + "\n";
    out += "DOMAIN_MIN 0.0 0.0 0.0\nDOMAIN_MAX 1.0 1.0 1.0\n";
    char line[64];
    for (int b = 0; b < size; ++b)
        for (int g = 0; g < size; ++g)
            for (int r = 0; r < size; ++r) {
                const float n = static_cast<float>(size - 1);
                const Rgb c = Clamp(Look(look, {r / n, g / n, b / n}));
                std::snprintf(line, sizeof line, "%.5f %.5f %.5f\n", c[0], c[1], c[2]);
                out += line;
            }
    return out;
}

} // namespace gen
