#pragma once
// Gradient-domain solver (multigrid-accelerated over-relaxation over a mask) and the
// seam correction that removes low-frequency colour jumps between copied patches.
#include "brushes/fill_records.h"

#include <array>
#include <vector>

namespace tq {

// Up to three float planes of W x H, one per channel (blue, green, red); the solver
// works on the leading planes that are not empty.
using PlaneSet = std::array<std::vector<float>, 3>;

PlaneSet ZeroPlanes(size_t n, int planes = 3);

// One grid the solver relaxed on, for looking at its schedule.
struct PoissonGrid {
    int w = 0, h = 0, f = 0, sweeps = 0;
    float omega = 0;
};

// Updates U on the masked pixels so that its differences follow gx (U(x+1) - U(x)) and
// gy (U(y+1) - U(y)), the unmasked values of U being fixed. `f` sizes the work: small
// problems relax on the full grid, others solve a half-size problem with f / 2 first.
// `grids`, when given, receives the grids relaxed on, coarsest first.
void SolvePoisson(const uint8_t* mask, int w, int h, const PlaneSet& gx, const PlaneSet& gy, PlaneSet& u, int f,
                  std::vector<PoissonGrid>* grids = nullptr);

// Weight of a mean-colour jump of size v (largest channel) between two copied
// neighbours: 1 up to 16, falling linearly to 0 at 48; 0 from 48 on (a real edge).
float SeamJumpWeight(float v);

// Smooths the colour jumps between hole pixels copied from non-neighbouring sources.
// `src` is the source map of the last vote (-1 for pixels not voted); r is the hole width.
void SeamCorrection(uint32_t* col, const uint8_t* hole, int w, int h, int r, const std::vector<int>& src);

} // namespace tq
