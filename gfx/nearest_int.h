#pragma once
// Rounding a float to the nearest int, halves to even, in one instruction: the same
// result as RoundI (gfx/rounding.h) for every float within the int range, without
// a library call. Relies on the default rounding mode, as RoundI does.
#include <immintrin.h>

namespace tq {

inline int NearestInt(float v) { return _mm_cvtss_si32(_mm_set_ss(v)); }

} // namespace tq
