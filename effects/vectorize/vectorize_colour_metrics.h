#pragma once
// Colour metrics of Vectorize: distances between colours, pixels and palette entries,
// hue and chroma, and the hue clash that keeps a colour away from a palette entry of
// a clearly different hue.
#include "effects/vectorize/vectorize_run_state.h"

#include <cstdint>

namespace tq {

struct Rgb8 {
    int r = 0, g = 0, b = 0;
};

// 2 dR^2 + 4 dG^2 + 3 dB^2.
inline int WeightedDistance(const Rgb8& a, const Rgb8& b) {
    const int dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b;
    return 2 * dr * dr + 4 * dg * dg + 3 * db * db;
}

struct HueChroma {
    float hue = 0;   // degrees 0..360
    int chroma = 0;  // max - min of the channels
};
HueChroma HueAndChroma(const Rgb8& c);

// True when both chromas exceed 39 and the hues lie more than 20 degrees apart.
bool HueClash(const HueChroma& colour, const HueChroma& entry);

// The weighted distance, lifted to at least 54000 when the colour clashes in hue with
// the entry or is clearly more colourful than it.
double PenalisedDistance(const Rgb8& colour, const HueChroma& colourHue, const Rgb8& entry, const HueChroma& entryHue);

// The colour of a pixel with its premultiplication undone.
Rgb8 StraightColour(uint32_t pixel);

Rgb8 PaletteEntry(const VectorizeRunState& s, int k);
// Weighted distance between the prefiltered pixel i and palette entry k.
uint32_t PixelPaletteDistance(const VectorizeRunState& s, size_t i, int k);
float PaletteEntryDistance(const VectorizeRunState& s, int a, int b);
float PaletteChromaDistance(const VectorizeRunState& s, int a, int b);
float PaletteEntrySaturation(const VectorizeRunState& s, int a);
float PaletteEntryHue(const VectorizeRunState& s, int a);
bool ColoursClash(const VectorizeRunState& s, int a, int b);
// Distance of entry c from the line through entries a and b in the weighted space.
float PaletteLineDistance(const VectorizeRunState& s, int a, int b, int c);

} // namespace tq
