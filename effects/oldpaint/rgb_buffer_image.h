#pragma once
// A painter's canvas back into an effect surface.
#include "effects/oldpaint/op_image.h"

#include <QImage>

#include <cstdint>
#include <vector>

namespace tq {

// Clears `dest` to transparent and draws the w x h top-left pixels of `img` at (0, 0)
// (rows addressed with img's own width), each with alpha a = alpha[y * w + x], or 255
// when `alpha` is empty, premultiplied as byte * a / 255 (truncated). Draws nothing
// and leaves `dest` as it is when `img` holds fewer than w x h pixels, when a
// non-empty `alpha` holds fewer than w * h bytes, or when w or h is not positive.
void RGBBufferToImage(const OPImage& img, const std::vector<uint8_t>& alpha, int32_t w, int32_t h, QImage& dest);

} // namespace tq
