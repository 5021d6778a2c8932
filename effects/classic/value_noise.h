#pragma once
// Hashed lattice noise of the classic painters: the lattice hash, the smooth value
// noise built on it, its fractal sum and a variant that repeats with a period.
#include <cstdint>

namespace tq::classic {

// The hash of lattice point (i, j) with seed s, in [0, 1) (a multiple of 2^-24).
float CellHash(int32_t i, int32_t j, int32_t s);
// Smooth-step interpolation of the four lattice hashes around (x, y).
float ValueNoise(int32_t seed, float x, float y);
// 0.57, 0.29 and 0.14 of three octaves (seeds +0, +17, +31; scales 1, 2.03, 4.1).
float FractalNoise(int32_t seed, float x, float y);
// ValueNoise with the lattice coordinates taken modulo `period` (not 0): it repeats
// every `period` units for x, y >= 0.
float TiledNoise(int32_t period, int32_t seed, float x, float y);

} // namespace tq::classic
