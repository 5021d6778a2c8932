/*
 * Keeps the byte count of Px in step with W and H, and overwrites its bytes.
 */
#include "effects/oldpaint/op_image.h"

#include <algorithm>

namespace tq {

void OPImage::SetSize(int32_t w, int32_t h) {
    W = w;
    H = h;
    const size_t bytes = w > 0 && h > 0 ? static_cast<size_t>(w) * static_cast<size_t>(h) * 3 : 0;
    Px.resize(bytes);
}

void OPImage::Fill(uint8_t value) { std::fill(Px.begin(), Px.end(), value); }

} // namespace tq
