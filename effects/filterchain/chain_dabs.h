#pragma once
// The filter chain's dabs: a noise field anchored in whole-picture coordinates, and
// streaks of colour dragged along the flow to the places where that field peaks.
#include "effects/filterchain/chain_params.h"
#include "effects/filterchain/chain_rows.h"

#include <cstdint>
#include <vector>

namespace tq {

// Integer hash of a lattice point and a seed (all arithmetic modulo 2^32); hash2 is
// the same with 0x572408E7 taken off the first sum.
uint32_t ChainHash(int32_t x, int32_t y, int32_t seed);
uint32_t ChainHash2(int32_t x, int32_t y, int32_t seed);

// The dab field of a w x h picture whose top-left lies at (offX, offY) in the whole
// picture, scale unit `s`: a lattice of hashed uniform noise (one cell per s pixels of
// the whole picture) blurred with DabWidth cells, normalized, sampled bilinearly,
// plus DabNoise times a per-pixel normal sample. A crop gets the values the whole
// picture has there.
std::vector<float> ChainSeeds(int32_t w, int32_t h, int32_t offX, int32_t offY, const ChainParams& params, float s,
                              ChainRows& rows);

// Every pixel takes the colour of the point along its tangent line (either way, up
// to about 2 DabLen x s) whose dab value, less the distance penalty and the colour
// penalty, beats its own; it keeps its colour when none does.
void ChainDabs(std::vector<float>& a, int32_t w, int32_t h, int32_t offX, int32_t offY, const std::vector<float>& tx,
               const std::vector<float>& ty, const ChainParams& params, float s, ChainRows& rows);

} // namespace tq
