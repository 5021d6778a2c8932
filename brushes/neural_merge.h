#pragma once
// The merge of the neural first result into the patch fill's answer: the patch
// result stays, except where it invented a seam, a strong edge inside the hole on
// flat, texture-free ground where the neural result is smooth and which does not
// continue outside the hole. There the neural colours are blended in with a smooth
// weight. If any candidate seam continues as a real edge outside the hole, nothing
// changes.
#include "brushes/fill_records.h"

#include <vector>

namespace tq {

// pixels: the patch result of a w x h block, changed in place only inside the hole
// (alpha bytes never); net: the neural result; d: the hole width.
// The two rules with thresholds: a candidate group is big when its larger extent is
// at least max(40, d / 2); a repair part is accepted with more than 11 candidate
// pixels and a 90th percentile (element min(count - 1, 9 count / 10) of the sorted
// values) of the neural result's gradient of at most 8 over it.
bool IsBigSeamGroup(int extent, int d);
bool AcceptRepairPart(int candidatePixels, std::vector<float> neuralGradient);

void MergeNeuralResult(PixelWords& pixels, const PixelWords& net, const BytePlane& hole, int w, int h, int d);

} // namespace tq
