/*
 * Turns integer lattice points into repeatable pseudo-random values and blends the four around a
 * position into smooth noise. The fractal and tiled variants build on the same hash and blend; no
 * state is kept, so equal arguments give equal results.
 */
#include "effects/classic/value_noise.h"

#include <cmath>

namespace tq::classic {

float CellHash(int32_t i, int32_t j, int32_t s) {
    // Unsigned arithmetic makes the overflow wrap in a defined way, also for negative coordinates.
    uint32_t h = static_cast<uint32_t>(i) * 374761393u + static_cast<uint32_t>(j) * 668265263u +
                 static_cast<uint32_t>(s) * 2246822519u;
    h ^= h >> 13;
    h *= 1274126177u;
    h ^= h >> 16;
    // 24 bits fit a float exactly, so the result stays below 1.
    return static_cast<float>(h & 16777215u) * (1.0f / 16777216.0f);
}

namespace {

float Blend(float h00, float h10, float h01, float h11, float fx, float fy) {
    // The weights are flat at both ends, which avoids creases at cell borders; 0.25 becomes
    // 0.15625.
    const float sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    const float a = h00 + (h10 - h00) * sx;
    const float b = h01 + (h11 - h01) * sx;
    return a + (b - a) * sy;
}

} // namespace

float ValueNoise(int32_t seed, float x, float y) {
    const float fi = std::floor(x), fj = std::floor(y);
    const int32_t i = static_cast<int32_t>(fi), j = static_cast<int32_t>(fj);
    return Blend(CellHash(i, j, seed), CellHash(i + 1, j, seed), CellHash(i, j + 1, seed),
                 CellHash(i + 1, j + 1, seed), x - fi, y - fj);
}

float FractalNoise(int32_t seed, float x, float y) {
    return 0.57f * ValueNoise(seed, x, y) + 0.29f * ValueNoise(seed + 17, 2.03f * x, 2.03f * y) +
           0.14f * ValueNoise(seed + 31, 4.1f * x, 4.1f * y);
}

float TiledNoise(int32_t period, int32_t seed, float x, float y) {
    const float fi = std::floor(x), fj = std::floor(y);
    const int32_t i = static_cast<int32_t>(fi), j = static_cast<int32_t>(fj);
    // With period 4, x = 3.5 blends cells 3 and 0, which closes the seam.
    const int32_t i0 = i % period, i1 = (i + 1) % period, j0 = j % period, j1 = (j + 1) % period;
    return Blend(CellHash(i0, j0, seed), CellHash(i1, j0, seed), CellHash(i0, j1, seed), CellHash(i1, j1, seed),
                 x - fi, y - fj);
}

} // namespace tq::classic
