/*
 * Measures how far colours lie apart, for plain RGB values, pixels and palette entries. The
 * functions build on a channel-weighted squared distance and on hue and chroma; those taking the
 * run state only read it, and the palette and pixel indices passed to them must be in range.
 */
#include "effects/vectorize/vectorize_colour_metrics.h"

#include <algorithm>
#include <cmath>

namespace tq {

// Grey returns at once with hue 0, which avoids a division by zero. For (200, 100, 150) the chroma
// is 100 and red leads, so h is -0.5, then -30 degrees, wrapped to 330.
HueChroma HueAndChroma(const Rgb8& c) {
    const int mx = std::max({c.r, c.g, c.b}), mn = std::min({c.r, c.g, c.b});
    HueChroma out;
    out.chroma = mx - mn;
    if (out.chroma <= 0) return out;
    const float ch = static_cast<float>(out.chroma);
    float h;
    if (c.r == mx)
        h = static_cast<float>(c.g - c.b) / ch;
    else if (c.g == mx)
        h = static_cast<float>(c.b - c.r) / ch + 2.0f;
    else
        h = static_cast<float>(c.r - c.g) / ch + 4.0f;
    h *= 60.0f;
    if (h < 0) h += 360.0f;
    out.hue = h;
    return out;
}

bool HueClash(const HueChroma& colour, const HueChroma& entry) {
    if (colour.chroma <= 39 || entry.chroma <= 39) return false;
    float d = std::abs(colour.hue - entry.hue);
    // Takes the short way round the circle: 350 and 10 degrees are 20 apart, which isn't yet a
    // clash.
    if (d > 180.0f) d = 360.0f - d;
    return d > 20.0f;
}

double PenalisedDistance(const Rgb8& colour, const HueChroma& colourHue, const Rgb8& entry, const HueChroma& entryHue) {
    const double d = WeightedDistance(colour, entry);
    // A colour of chroma 100 against an entry of chroma 50 is lifted, since 60 exceeds 50; a
    // distance already above 54000 is kept.
    if (HueClash(colourHue, entryHue) || (colourHue.chroma >= 40 && 0.6 * colourHue.chroma > entryHue.chroma))
        return std::max(d, 54000.0);
    return d;
}

Rgb8 StraightColour(uint32_t pixel) {
    const int a = PixelA(pixel);
    Rgb8 c{PixelR(pixel), PixelG(pixel), PixelB(pixel)};
    if (a != 0 && a != 255) {
        // A channel of 64 at alpha 128 becomes 127; the cap handles channels larger than the
        // alpha.
        c.r = std::min(255, c.r * 255 / a);
        c.g = std::min(255, c.g * 255 / a);
        c.b = std::min(255, c.b * 255 / a);
    }
    return c;
}

Rgb8 PaletteEntry(const VectorizeRunState& s, int k) {
    const size_t i = static_cast<size_t>(k);
    return Rgb8{s.palR[i], s.palG[i], s.palB[i]};
}

uint32_t PixelPaletteDistance(const VectorizeRunState& s, size_t i, int k) {
    return static_cast<uint32_t>(WeightedDistance(StraightColour(s.rgbBuf[i]), PaletteEntry(s, k)));
}

float PaletteEntryDistance(const VectorizeRunState& s, int a, int b) {
    return std::sqrt(static_cast<float>(WeightedDistance(PaletteEntry(s, a), PaletteEntry(s, b))));
}

float PaletteChromaDistance(const VectorizeRunState& s, int a, int b) {
    const Rgb8 ca = PaletteEntry(s, a), cb = PaletteEntry(s, b);
    // Dividing by the sum largely removes brightness, and the added 1 keeps black from dividing by
    // zero.
    const double sa = ca.r + ca.g + ca.b + 1, sb = cb.r + cb.g + cb.b + 1;
    const double dg = ca.g / sa - cb.g / sb, dr = ca.r / sa - cb.r / sb;
    return static_cast<float>(std::sqrt(dg * dg + dr * dr));
}

float PaletteEntrySaturation(const VectorizeRunState& s, int a) {
    const Rgb8 c = PaletteEntry(s, a);
    const int mx = std::max({c.r, c.g, c.b}), mn = std::min({c.r, c.g, c.b});
    return static_cast<float>(mx - mn) / static_cast<float>(mx + 1);
}

float PaletteEntryHue(const VectorizeRunState& s, int a) {
    const Rgb8 c = PaletteEntry(s, a);
    const int mx = std::max({c.r, c.g, c.b}), mn = std::min({c.r, c.g, c.b});
    if (mx - mn <= 0) return 0.0f;
    return HueAndChroma(c).hue;
}

bool ColoursClash(const VectorizeRunState& s, int a, int b) {
    // Hue decides only when both entries are saturated; otherwise the brightness-free channel
    // shares are compared.
    if (PaletteEntrySaturation(s, a) > 0.5f && PaletteEntrySaturation(s, b) > 0.5f) {
        float d = std::abs(PaletteEntryHue(s, a) - PaletteEntryHue(s, b));
        if (d > 180.0f) d = 360.0f - d;
        return d > 60.0f;
    }
    return PaletteChromaDistance(s, a, b) > 0.5f;
}

float PaletteLineDistance(const VectorizeRunState& s, int a, int b, int c) {
    // Square roots of the weights 2, 4 and 3, so plain lengths here match WeightedDistance.
    const double kr = 1.4142135624, kg = 2.0, kb = 1.7320508076;
    const Rgb8 ea = PaletteEntry(s, a), eb = PaletteEntry(s, b), ec = PaletteEntry(s, c);
    const double d[3] = {(eb.r - ea.r) * kr, (eb.g - ea.g) * kg, (eb.b - ea.b) * kb};
    const double v[3] = {(ec.r - ea.r) * kr, (ec.g - ea.g) * kg, (ec.b - ea.b) * kb};
    const double dd = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    // Equal entries define no line, and the result is 0 whatever c is.
    if (dd < 1) return 0.0f;
    const double t = (v[0] * d[0] + v[1] * d[1] + v[2] * d[2]) / dd;
    const double e[3] = {v[0] - t * d[0], v[1] - t * d[1], v[2] - t * d[2]};
    return static_cast<float>(std::sqrt(e[0] * e[0] + e[1] * e[1] + e[2] * e[2]));
}

} // namespace tq
