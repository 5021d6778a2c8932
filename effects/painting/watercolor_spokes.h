#pragma once
// The spokes of a watercolour wash: from the seed pixel's centre each spoke steps
// outward one pixel at a time (the nearest pixel to the exact point) with a budget
// that every step spends: one, more where the source's colour drifts from the seed's,
// a large share where it differs by more than the colour limit (and under
// transparency half of what is left). A spoke reaches its last step with budget left,
// at least 1; it stops at the picture's edge. Eight spokes are walked at once on
// processors with AVX2 (the same reaches).
#include <cstddef>
#include <cstdint>

namespace tq {

struct SpokeSource {
    const uint32_t* pixels = nullptr;  // premultiplied
    size_t stride = 0;                 // pixels a row
    int width = 0, height = 0;
    bool transparent = false;  // the picture counts as transparent
    double softness = 0;       // the spoke parameter over 100, 0 to 1
    int colorLimit = 0;
};

// Reaches of the `count` spokes from (cx, cy) in directions (cosines[j], sines[j])
// with budgets[j] (at least 1), for the seed colour `seed`.
void WalkSpokes(const SpokeSource& source, double cx, double cy, uint32_t seed, const double* cosines,
                const double* sines, const int* budgets, int count, int* reaches);

// The same, one spoke at a time (the reference of the wide form).
void WalkSpokesOneByOne(const SpokeSource& source, double cx, double cy, uint32_t seed, const double* cosines,
                        const double* sines, const int* budgets, int count, int* reaches);

} // namespace tq
