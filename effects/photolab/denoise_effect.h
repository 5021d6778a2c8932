#pragma once
// Effect 405, denoise: the picture as luma and chroma byte planes through the plane
// filters chosen by the sliders, and back.
#include <cstdint>

namespace tq {

// The integer colour conversion on stored (premultiplied) bytes, and back (each
// channel limited to alpha).
void DenoiseToYCbCr(uint32_t pixel, uint8_t& y, uint8_t& cb, uint8_t& cr);
uint32_t DenoiseFromYCbCr(int y, int cb, int cr, uint32_t alpha);

} // namespace tq
