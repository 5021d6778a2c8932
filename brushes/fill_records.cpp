/*
 * Rounds to int in the current rounding mode, by default ties to even: 2.5 gives 2.
 */
#include "brushes/fill_records.h"

#include <cmath>

namespace tq {

int RoundEven(double v) { return int(std::nearbyint(v)); }

} // namespace tq
