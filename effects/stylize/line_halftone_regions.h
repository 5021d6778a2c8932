#pragma once
// The engraved lines of the line halftone as filled vector regions: every line is cut
// into pieces of a fixed length along its direction, and each piece's outline is
// traced from a smooth field sampled at half-pixel steps (marching squares),
// simplified, and filled with a flat ink or a two-colour gradient along the line.
#include "vector/vector_records.h"

#include <cstdint>
#include <vector>

namespace tq {

// What the row renderer of the effect leaves per pixel of a w x h picture, and the
// values of its run that place the lines.
struct LineHalftoneFields {
    int w = 0, h = 0;
    std::vector<float> HW;  // half line width; -1 for transparent pixels
    std::vector<float> Q;   // line coordinate q = v / spacing
    std::vector<float> SP;  // local line period D
    float spacing = 0;
    float tx = 1, ty = 0;   // line direction
    float colorMix = 0;
    int ox = 0, oy = 0;     // the crop's place in the whole picture
    // Blurred colour planes (the coloured ink); empty when the effect inks in grey.
    std::vector<uint8_t> inkR, inkG, inkB;
};

// The regions, one per piece of line that keeps an outline, in the order the pieces
// are first met in row order. With `watch` the work stops at the engine's cancel
// checks (raising its silent abort); without it nothing is asked of the engine.
RegionList LHRegions(const LineHalftoneFields& f, bool watch);
// The same with the field computed at every sample of every piece's window (the quick
// form leaves out samples beyond a piece's ends that no outline passes), to check the
// quick form against.
RegionList LHRegionsEverySample(const LineHalftoneFields& f);

// Closed outlines of the area where field > 0 on a gw x gh grid of samples; sample
// (i, j) lies at (originX + scale i, originY + scale j) in pixel index coordinates,
// the outline points are in pixel-centre coordinates (+ 0.5). A saddle joins the
// diagonal the mean of its four corners favours. Loops enclosing less than 0.2 square
// pixels, or simplified (0.2 pixel) to fewer than 2 segments, are dropped.
std::vector<VectorLoop> TraceFieldLoops(const std::vector<float>& field, int gw, int gh, float originX, float originY,
                                        float scale);

// Douglas-Peucker between points `first` and `last`: marks in `keep` the points farther
// than sqrt(tolerance2) from the chord, recursively.
void LHSimplifyPolyline(const std::vector<VecPoint>& points, int first, int last, std::vector<uint8_t>& keep,
                        float tolerance2);

} // namespace tq
