#pragma once
// The palette of Vectorize: colour moments per histogram cell, variance-driven box
// splitting of the colour cube on damped moments, a few extra colours for small
// saturated areas, and the table that maps every cell to its palette entry.
#include "effects/vectorize/vectorize_colour_metrics.h"
#include "effects/vectorize/vectorize_run_state.h"

namespace tq {

// Histogram cell of a straight colour: coordinates channel div 8 + 1, red slowest.
inline int ColourCell(const Rgb8& c) { return (c.r >> 3) * 1089 + (c.g >> 3) * 33 + (c.b >> 3) + 1123; }

// Counts the pixels whose source alpha is at least 128 and whose prefiltered alpha is
// not 0, by their straight prefiltered colour.
void BuildColourHistogram(const VectorizeRunState& state, ColourMoments& out);

// Index of the entry of palette[0..count) nearest to `colour` by weighted distance
// among those that do not clash in hue with it (all entries when every one clashes);
// the first on ties.
int NearestUnclashedEntry(const VectorizeRunState& state, int count, const Rgb8& colour);

// Fills palR/palG/palB, mainColours, paletteSize and wuTag from state.rgbBuf (or the
// cached moments of the whole picture) and state.maxColours.
void BuildPalette(VectorizeRunState& state);

} // namespace tq
