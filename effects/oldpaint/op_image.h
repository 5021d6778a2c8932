#pragma once
// The painters' picture: packed 3-byte pixels, row-major, rows without padding.
// Wherever a bridge fills one from a picture the bytes of a pixel are blue, green,
// red in this order. Copies share nothing.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tq {

struct OPImage {
    int32_t W = 0;
    int32_t H = 0;
    std::vector<uint8_t> Px;  // W * H * 3 bytes; pixel (x, y) starts at (y * W + x) * 3

    // W := w, H := h and Px resized to w * h * 3 bytes (new bytes zero, old ones not
    // rearranged). A size that is not positive leaves Px empty.
    void SetSize(int32_t w, int32_t h);
    // Every byte becomes `value`; an image without pixels stays as it is.
    void Fill(uint8_t value);
    // The first byte of row y; no bounds check.
    uint8_t* Row(int32_t y) { return Px.data() + static_cast<size_t>(y) * W * 3; }
    const uint8_t* Row(int32_t y) const { return Px.data() + static_cast<size_t>(y) * W * 3; }
};

} // namespace tq
