#pragma once
// Two-pass 3-4 chamfer distance transform and the width of a masked area.
#include <cstdint>
#include <vector>

namespace tq {

constexpr int kChamferUnreached = 0x1FFFFFFF;

// Pixels whose (mask != 0) equals `flag` get their chamfer distance (3 per straight
// step, 4 per diagonal) to the nearest other pixel; all others 0. Pixels no seed
// reaches keep kChamferUnreached.
void ChamferDistance(std::vector<int>& dist, const uint8_t* mask, int w, int h, uint8_t flag);

// Approximate width of the masked area in pixels: twice the largest depth plus one.
int HoleWidth(const uint8_t* mask, int w, int h);

} // namespace tq
