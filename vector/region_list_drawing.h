#pragma once
// A list of regions drawn alone on white paper: what the effects that build their
// strokes as regions (line halftone, the painters) show as their vector form.
#include "vector/vector_records.h"

#include <QImage>

namespace tq {

// Clears `surface` (a premultiplied ARGB32 picture) to opaque white, then fills each
// region in order, anti-aliased: one even-odd path of all its loops, each loop a move
// to Start and straight lines to the end points of its segments (control points are
// not used), closed. The fill is Color, or a two-stop linear gradient from GradFrom
// (Color) to GradTo (Color2) when Color2 is not 0. With `stroke` above 0 each path is
// also stroked in Color with that width. A null surface is left alone.
// Large surfaces are drawn in horizontal bands on the pool's threads, each band with a
// painter of its own clipped to its rows.
void RenderVectorRegions(const RegionList& regions, QImage& surface, float stroke);
// The same in exactly `bands` bands (1: one painter over the whole surface).
void RenderVectorRegionsInBands(const RegionList& regions, QImage& surface, float stroke, int bands);

} // namespace tq
