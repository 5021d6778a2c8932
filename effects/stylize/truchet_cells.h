#pragma once
// The per-cell hash that gives every cell of a tile grid a stable pseudo-random
// orientation (integer arithmetic only: the same on every platform).
#include <cstdint>

namespace tq {

uint32_t CellHash(int32_t seed, int32_t x, int32_t y);
// True for about the share p (clamped to 0..1, in steps of 1/1000) of hashes.
bool CellChance(uint32_t hash, float p);
// A quarter turn 0..3 from the hash.
int CellQuarter(uint32_t hash);
// The hashed quarter for cells that pass the jitter chance, 0 for the others.
int CellOrientation(int32_t seed, int32_t x, int32_t y, float jitter);

} // namespace tq
