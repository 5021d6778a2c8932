#pragma once
// The 240-step hue, lightness and saturation model the watercolour renderer boosts
// its colours in.
#include <cstdint>

namespace tq {

// R, G, B 0..255 to H, L, S 0..240 (grey: hue 160, saturation 0).
void RGBToHLS(int32_t r, int32_t g, int32_t b, uint16_t& h, uint16_t& l, uint16_t& s);
// And back, each channel rounded (halves to even) and held to 255.
void HLSToRGB(int32_t h, int32_t l, int32_t s, int32_t& r, int32_t& g, int32_t& b);

} // namespace tq
