#pragma once
// Box-average reduction of a painters' picture, channels kept in their order.
#include "effects/oldpaint/op_image.h"

namespace tq::classic {

// A w2 x h2 picture: each pixel the rounded mean of the source box it covers
// (columns Trunc(x * SW / w2) up to at least one past it, rows likewise).
OPImage DownscaleImage(const OPImage& src, int32_t w2, int32_t h2);

} // namespace tq::classic
