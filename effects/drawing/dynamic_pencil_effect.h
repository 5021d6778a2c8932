#pragma once
// Effect 102, dynamic pencil (DynamicPencil, declared in drawing_effects.h): the
// pieces worth checking on their own.

#include <cstdint>

namespace tq {

// Number of pencil walks (less one) for a picture of width x height and the
// "iterations" slider p1: 100 * round(2.55 p1) + 1000, scaled by
// min(35, width / 200) * min(35, height / 200).
int DynamicPencilIterations(int width, int height, int p1);

// The pixels (y * width + x) a wavering pencil walk darkens, one a step, into
// out[0 .. steps): from (cx, cy) heading at theta, every step turned by an offset in
// [-0.15, 0.15) from the generator at `seed` (two draws a step: the offset is the
// second), the position rounded half to even and kept a pixel inside the border.
// Nothing for fewer than 1 step or a picture under 3 x 3.
void DynamicPencilWaveringWalk(double theta, double cx, double cy, uint32_t seed, int steps, int width, int height,
                               uint32_t* out);

// Most start positions tried for one walk before the walks end: a picture without
// dark enough pixels (pure white, fully transparent) keeps its white drawing.
constexpr int kDynamicPencilStartTries = 1 << 20;

} // namespace tq
