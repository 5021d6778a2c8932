#pragma once
// Edge-preserving smoothing of several planes at once: the recursive-filter form of
// the domain transform, three iterations of a horizontal and a vertical pass. The
// edge distances come once from the unfiltered planes, summed over all of them, so
// the planes keep their edges in the same places.
#include "effects/classic/box_blur.h"

#include <vector>

namespace tq::classic {

// Smooths the planes in place. sigmaS: spatial sigma in pixels; sigmaR: range sigma
// in plane units. Rows (and blocks of 32 columns) run on the team; the result is the
// same for any team.
void DomainTransform(const std::vector<FloatPlane*>& planes, int32_t w, int32_t h, OPTeam* team, float sigmaS,
                     float sigmaR);

} // namespace tq::classic
