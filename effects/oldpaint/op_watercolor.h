#pragma once
// The watercolour renderer (effect 311): a wash of blots outlined by dark edge
// strokes, a walk that bleeds similar neighbours into each other, a tonal finish,
// and the wash and a paper grain multiplied on.
#include "effects/oldpaint/painter_callbacks.h"

#include <cstdint>

namespace tq {

// dst := the watercolour of src (same size). p1 0..255 colour tolerance of the walk;
// p2 0..255 wash strength (below 11 no wash); p3 0..100 walk passes minus one; p4
// 0..255 brightness (127 neutral); p5 0..255 paper strength. The mean colour is the
// bridge's. Runs on the calling thread alone with the generator of OPSeed(1969);
// progress 0 before the blots (with a wash), then once per pass; a picture under
// 3 x 3 comes back unchanged.
void OPWatercolor(const OPImage& src, OPImage& dst, int32_t p1, int32_t p2, int32_t p3, int32_t p4, int32_t p5,
                  int32_t meanR, int32_t meanG, int32_t meanB, const OPProgress& progress);

} // namespace tq
