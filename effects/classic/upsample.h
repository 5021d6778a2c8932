#pragma once
// Bilinear resampling of the reduced analysis maps into full-size byte planes.
#include "effects/classic/box_blur.h"

#include <cstdint>
#include <vector>

namespace tq::classic {

using BytePlane = std::vector<uint8_t>;

// Round(255 * clamp(sample * scale, 0, 1)) per pixel of a dw x dh plane.
BytePlane UpsampleBytes(const FloatPlane& src, int32_t sw, int32_t sh, int32_t dw, int32_t dh, float scale,
                        OPTeam* team);
// The doubled-angle pair sampled at the same point and turned into a direction byte
// (0..255 for 0..pi); 0 where both are (nearly) zero.
BytePlane UpsampleDir(const FloatPlane& flowC, const FloatPlane& flowS, int32_t sw, int32_t sh, int32_t dw,
                      int32_t dh, OPTeam* team);

// The direction byte of a doubled-angle pair: Round(theta * 256 / pi) kept in 8 bits.
uint8_t DirectionByte(float c, float s);

} // namespace tq::classic
