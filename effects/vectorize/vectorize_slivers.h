#pragma once
// Sliver rounds of Vectorize: thin ribbons of an in-between colour along the border of
// two regions (anti-aliased edges) are split between those regions; a region held
// between two regions of one colour takes it when that colour is near (up to 4 rounds).
#include "effects/vectorize/vectorize_run_state.h"

namespace tq {

void SliverRounds(VectorizeRunState& state);

} // namespace tq
