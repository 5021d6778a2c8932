#pragma once
// The paint-mixing table of a style's palette: the tubes, every mixture of two tubes
// in a few steps, and a 21 x 21 x 21 grid over the colour cube holding, per grid
// colour, the nearest mixture (in Lab) brought to that colour's luminance. Building
// the grid is costly: the last table built is cached, and painters share it.
#include "effects/classic/cp_style.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tq::classic {

struct PaintMix {
    float R = 0, G = 0, B = 0;  // linear light
    float Y = 0;                // 0.2126 R + 0.7152 G + 0.0722 B
    int32_t I = 0, J = 0;       // the two tubes (equal for a pure tube)
    float W = 1;                // share of tube I
};

struct PaletteLUT {
    std::vector<float> Colors;      // 21^3 x 3 sRGB values, ((r * 21 + g) * 21 + b) * 3
    std::vector<int32_t> BestMix;   // 21^3 indices into Mixes
    std::vector<PaintMix> Mixes;
    std::vector<std::array<float, 3>> Tubes;  // linear, each channel at least 0.004
};

// "%d/%d/" of MixSteps and the divisionism flag, then each palette colour as six
// upper-case hexadecimal digits. Equal keys mean equal tables.
std::string PaletteKey(const CPStyle& style);
PaletteLUT BuildPaletteLUT(const CPStyle& style);
// The cached table of the style's key, built under the load lock when the key
// differs from the cached one. The table is never changed after building; a painter
// keeps its table alive when the cache moves on.
std::shared_ptr<const PaletteLUT> FetchPaletteLUT(const CPStyle& style);

// A mixture shaded to a linear luminance (toward white above its own, toward black
// below), as sRGB.
void MixShade(const PaintMix& mix, float& r, float& g, float& b, float targetY);
// Trilinear look-up of an sRGB colour (each component held to 0..1) in the grid.
void PaletteLookup(const std::vector<float>& colors, float& r, float& g, float& b, float inR, float inG, float inB);

// For tests: tables built so far, and forgetting the cache.
int PaletteBuildsForTesting();
void ClearPaletteCacheForTesting();

} // namespace tq::classic
