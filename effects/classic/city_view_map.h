#pragma once
// What the city-view style learns about the whole picture before it paints: tonal
// levels (black point, gain, gamma) and a 33 x 33 x 33 colour lattice that carries
// the picture's colours toward the built-in city-view colours, with a distance plane.
// Built once per run (from the whole picture when a crop is painted, so that a crop
// and the full run get the same levels and colours) and never changed afterwards.
#include "effects/classic/box_blur.h"
#include "effects/oldpaint/op_image.h"

#include <cstdint>
#include <vector>

namespace tq::classic {

// Lattice point (r, g, b), each 0..32, standing for the sRGB colour (r, g, b) / 32,
// holds the red, green and blue (0..1) it becomes at ((r * 33 + g) * 33 + b) * 3.
constexpr int32_t kCityLatticeValues = 33 * 33 * 33 * 3;

class VedutaMap {
public:
    // The map of `picture` (blue, green, red bytes; at least one pixel). `regions` is
    // kept; the painter never asks for true. Throws when the reference colours
    // cannot be read.
    VedutaMap(const OPImage& picture, bool regions);

    // Bilinear sample of a W x H plane of this map at (fx, fy), fractions of the
    // picture's width and height (clamped to the border outside 0..1).
    float At(const FloatPlane& plane, float fx, float fy) const;

    int32_t W = 0, H = 0;          // the map picture: at most 800 pixels on its longer side
    float Lo = 0, Scale = 1, Gam = 1;
    FloatPlane Far;                // distance plane, W x H, all 0
    std::vector<float> Table;      // the colour lattice
    bool Regions = false;
};

// Trilinear look-up of (r, g, b) (each clamped to 0..1) in a lattice laid out as
// VedutaMap::Table.
void TableAt(const std::vector<float>& table, float r, float g, float b, float& r2, float& g2, float& b2);

// The map picture's size for a w x h picture: the picture reduced to 800 pixels on
// its longer side (at least 2 a side), or its own size; `limit` 200 gives the size
// of the palette picture of a map picture.
void CityViewReducedSize(int32_t w, int32_t h, double limit, int32_t& w2, int32_t& h2);

} // namespace tq::classic
