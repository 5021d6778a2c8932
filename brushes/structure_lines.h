#pragma once
// Structure lines: straight edges of the picture that run into the hole and continue
// through it, found as pairs of edge fragments facing each other across the hole (and,
// with a neural first result, traced through that result).
#include "brushes/fill_records.h"

#include <vector>

namespace tq {

// segs := the structure lines of a w x h block around its hole, in block coordinates.
// d is the hole width; net the neural first result or empty.
void DetectStructureLines(std::vector<FillSegment>& segs, const PixelWords& pixels, const BytePlane& hole, int w, int h,
                          int d, const PixelWords& net);

} // namespace tq
