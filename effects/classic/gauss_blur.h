#pragma once
// A Gaussian blur approximated by three box passes (across rows, then down columns,
// each), in place or into a copy. Sigma below 0.4 leaves the plane as it is.
#include "effects/classic/box_blur.h"

namespace tq::classic {

// The three box widths' radii of the approximation (a radius of 0 skips its pass).
void GaussBoxRadii(float sigma, int32_t radii[3]);

void GaussBlur(FloatPlane& plane, int32_t w, int32_t h, float sigma, OPTeam* team);
FloatPlane GaussBlurCopy(const FloatPlane& plane, int32_t w, int32_t h, float sigma, OPTeam* team);

} // namespace tq::classic
