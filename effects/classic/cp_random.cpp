/*
 * Produces a repeatable number sequence from a seed, with each draw advancing the state S once.
 */
#include "effects/classic/cp_random.h"

#include <algorithm>

namespace tq::classic {

void CPRandom::Init(int32_t seed) {
    S = static_cast<uint32_t>(seed) * 2654435761u + 1013904223u;
    // Zero would stay zero through all three shifts, so every draw would be 0.
    if (S == 0) S = 1;
}

float CPRandom::Next() {
    S ^= S << 13;
    S ^= S >> 17;
    S ^= S << 5;
    // 24 bits fit a float exactly, so the result cannot round up to 1.
    return static_cast<float>(S >> 8) * (1.0f / 16777216.0f);
}

float CPRandom::Range(float a, float b) { return a + (b - a) * Next(); }

int32_t CPRandom::Int(int32_t n) {
    const float product = static_cast<float>(n) * Next();
    return std::min(n - 1, static_cast<int32_t>(product));
}

} // namespace tq::classic
