#pragma once
// Effect 102, dynamic pencil (DynamicPencil, declared in drawing_effects.h): the
// pieces worth checking on their own.

namespace tq {

// Number of pencil walks (less one) for a picture of width x height and the
// "iterations" slider p1: 100 * round(2.55 p1) + 1000, scaled by
// min(35, width / 200) * min(35, height / 200).
int DynamicPencilIterations(int width, int height, int p1);

// Most start positions tried for one walk before the walks end: a picture without
// dark enough pixels (pure white, fully transparent) keeps its white drawing.
constexpr int kDynamicPencilStartTries = 1 << 20;

} // namespace tq
