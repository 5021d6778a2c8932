#pragma once
// Palette vibrance of Vectorize: every palette entry's colour is pushed away from its
// luminance, less so for entries that are saturated already, never past 255.
#include "effects/vectorize/vectorize_run_state.h"

namespace tq {

// Over all 102 entries.
void PaletteVibrance(VectorizeRunState& state);

} // namespace tq
