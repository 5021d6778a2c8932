#pragma once
// Intermediate pictures of a full Vectorize run: the palette index map, or the regions
// in their palette colours, shown while the run goes on.
#include "effects/vectorize/vectorize_run_state.h"

#include <QImage>

namespace tq {

// A w x h picture of the map: every pixel in the opaque colour of its palette index
// (`useLabels`: of its region's palette index), fully transparent where it has none.
QImage VectorizeMapPicture(const VectorizeRunState& s, bool useLabels);

// Full runs only: shows that picture and restarts the interval of the pictures that
// follow. Nothing in a preview.
void PaintIndexMapPreview(VectorizeRunState& s, bool useLabels);

} // namespace tq
