#pragma once
// Guidance maps of the patch fill: colour and texture rarity around the hole, its
// penalty, the boundary axes, the structure-line map and the erosion test.
#include "brushes/fill_records.h"

#include <vector>

namespace tq {

// Level-0 rarity (0..1) of each pixel's colour and texture among the pixels around the
// hole; reads w0, h0, hole0, col0 and r of the context. Hole pixels are 0.
std::vector<float> BuildRarity(const FillContext& ctx);

// rarePen := Round(rareScale * rare) of the current level (zeros without a rarity map).
void BuildRarityPenalty(FillContext& ctx);

// Boundary axis of every pixel of the current level.
void BuildAxes(FillContext& ctx);

// In-place box mean of radius a over a w x h plane; the sums are divided by (2a + 1)^2
// whatever the clipping.
void BoxBlurPlane(std::vector<float>& plane, int w, int h, int a);

// 1 + index of the structure line each pixel of the current level lies on, 0 for none.
void BuildSegmentMap(FillContext& ctx);

// True when a hole pixel remains after two erosion steps.
bool HoleSurvivesErosion(const BytePlane& hole, int w);

// Adds 1 to a tile's bin, saturating at 65535.
void BumpBin(std::vector<uint16_t>& histogram, int tile, int bin);

} // namespace tq
