#pragma once
// Effect 400, Orton filter: the picture screen-blended with a blurred copy of itself.
#include <cstdint>

namespace tq {

struct OrtonSettings {
    int exposure = 0;  // P2, added to the glow when > 0
    int strength = 0;  // P3, percent of the screen result
    int vibrance = 0;  // P4, used when > 0
    int shift = 0;     // D = 2 P5 - 100: > 0 brightens the picture, < 0 darkens picture and glow
};
OrtonSettings OrtonSettingsFor(int p2, int p3, int p4, int p5);

// One pixel: `o` of the picture and `g` of the glow (premultiplied words). Pixels
// with alpha 5 or less come back unchanged.
uint32_t OrtonPixel(uint32_t o, uint32_t g, const OrtonSettings& s);

} // namespace tq
