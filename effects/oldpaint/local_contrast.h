#pragma once
// The old painters' local contrast: pushes each pixel away from a blend of its 9 x 9
// neighbourhood mean and a given colour.
#include "effects/oldpaint/op_image.h"

namespace tq {

// For each byte k of each pixel v (mean colour Mean0 = blue, Mean1 = green, Mean2 =
// red): M := (2 * ((window sum - v) / 80) + Mean_k) / 3 and v := v + (v - M) * amount
// / 100, held to 0..255. The window reads a padded copy whose top and left margins
// repeat the picture's first rows and columns shifted and whose right and bottom
// margins hold `fill`. The last row and column are left as they are. A pause point
// at every row.
void LocalContrast(OPImage& img, int32_t amount, int32_t meanR, int32_t meanG, int32_t meanB, uint8_t fill);

} // namespace tq
