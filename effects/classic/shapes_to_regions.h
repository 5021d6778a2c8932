#pragma once
// Painter shapes as vector regions: one opaque region per shape, one straight-sided
// loop through its corners, its area from the shoelace sum.
#include "effects/classic/cp_shape.h"
#include "vector/vector_records.h"

#include <vector>

namespace tq::classic {

// Color 0xFF000000 | shape colour; Area = Round(|A| / 2), A the shoelace sum taken
// in single precision; the loop starts at the first corner and runs through the
// others in order; no gradient.
RegionList ShapesToRegions(const std::vector<CPShape>& shapes);

} // namespace tq::classic
