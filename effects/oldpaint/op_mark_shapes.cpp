/*
 * Builds grey mark pictures by spreading one byte over three channels, taken from a slice of the
 * stroke bank or from the four-byte pixels of a brush. ChooseMarkShape picks the source, and
 * RotateGrey turns a picture by finding the source pixel behind each target pixel. Nothing is kept
 * between calls except the caller's generator, so the order of draws on it decides which shapes
 * appear.
 */
#include "effects/oldpaint/op_mark_shapes.h"

#include "effects/oldpaint/old_painting_banks.h"

#include <cmath>

namespace tq {

OPImage StrokeMap(int32_t k) {
    OPImage mp;
    mp.SetSize(kStrokeMapSize, kStrokeMapSize);
    const uint8_t* map = Painting7Maps().data() + size_t(kStrokeMapBytes) * size_t(k);
    for (size_t i = 0; i < size_t(kStrokeMapBytes); ++i) mp.Px[i * 3] = mp.Px[i * 3 + 1] = mp.Px[i * 3 + 2] = map[i];
    return mp;
}

OPImage BrushToGrey(const OPBrush& brush) {
    OPImage mp;
    mp.SetSize(brush.W, brush.H);
    for (size_t i = 0; i < size_t(brush.W) * size_t(brush.H); ++i)
        mp.Px[i * 3] = mp.Px[i * 3 + 1] = mp.Px[i * 3 + 2] = brush.Px[i * 4 + 2];
    return mp;
}

OPImage ChooseMarkShape(const OPBrushList& brushes, LcgRandom& rnd) {
    if (brushes.empty()) return StrokeMap(rnd.Next(kStrokeMapCount));
    if (brushes.size() == 1) return BrushToGrey(brushes[0]);
    return BrushToGrey(brushes[size_t(rnd.Next(static_cast<int32_t>(brushes.size())))]);
}

OPImage RotateGrey(const OPImage& img, int32_t degrees) {
    OPImage rot;
    rot.SetSize(img.W, img.H);
    // The angle is negated because the loop maps target pixels back to the source, which leaves no
    // holes in the result.
    const long double theta = -static_cast<long double>(degrees) * 3.14159265358979323846264338327950288L / 180.0L;
    const long double s = std::sin(theta), c = std::cos(theta);
    const int32_t hw = img.W >> 1, hh = img.H >> 1;
    for (int32_t y = 0; y < img.H; ++y)
        for (int32_t x = 0; x < img.W; ++x) {
            // Doubling puts pixel centres on odd integers. With no turn, x = hw - 1 gives o = -1,
            // u = -1 and (u - 1) / 2 = -1, so sx is hw - 1 again.
            const long double o = 2 * (x - hw) + 1, m = 2 * (y - hh) + 1;
            const int32_t u = static_cast<int32_t>(std::nearbyint(o * c - m * s));
            const int32_t v = static_cast<int32_t>(std::nearbyint(m * c + o * s));
            const int32_t sx = (u - 1) / 2 + hw, sy = (v - 1) / 2 + hh;
            rot.Px[(size_t(y) * img.W + x) * 3 + 2] =
                sx >= 0 && sx < img.W && sy >= 0 && sy < img.H ? img.Px[(size_t(sy) * img.W + sx) * 3 + 2] : 255;
        }
    return rot;
}

} // namespace tq
