#pragma once
// Two-class region model: tests whether the pixels around the hole split into two
// colour classes meeting the hole in a few long arcs, labels the known pixels and
// interpolates the probability of class 0 across the hole.
#include "brushes/fill_records.h"

#include <array>

namespace tq {

using Feature = std::array<float, 3>;

// Component k of the colour feature (red - green, blue - green, 0.4 * mean of r, g, b).
float ColourFeature(uint32_t word, int k);

// For every non-hole pixel the rounded mean of the non-hole pixels of its 5 x 5 square;
// 0 on hole pixels.
PixelWords SmoothKnown(const uint32_t* pixels, const uint8_t* hole, int w, int h);

// Which test of the model decided.
enum class RegionVerdict { Holds, FewRingPixels, NoSpread, ClassesTooClose, FewInnerPixels, ClassesAlternate };

// True when the model holds; then p0 is set. lab may be set even on failure. `net` may
// be null. `verdict`, when given, receives the test that decided.
bool Regions(const uint32_t* pixels, const uint8_t* hole, int w, int h, int r, const uint32_t* net, BytePlane& p0,
             BytePlane& lab, Feature& c1, Feature& c2, RegionVerdict* verdict = nullptr);

// Labels of a coarser level from its averaged colours and the two class centres.
BytePlane CoarseLabels(const uint32_t* colours, const uint8_t* hole, size_t n, const Feature& c1, const Feature& c2);

} // namespace tq
