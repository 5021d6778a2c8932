#pragma once
// Small pictures the painter renderers are tried on: flat colour, and a busy one of
// coloured blocks, stripes and smooth waves (edges of every strength).
#include "effects/oldpaint/op_image.h"

#include <cmath>
#include <cstdint>

namespace tq::testing {

inline OPImage FlatPicture(int32_t w, int32_t h, uint8_t b, uint8_t g, uint8_t r) {
    OPImage img;
    img.SetSize(w, h);
    for (size_t i = 0; i < img.Px.size(); i += 3) img.Px[i] = b, img.Px[i + 1] = g, img.Px[i + 2] = r;
    return img;
}

inline OPImage BusyPicture(int32_t w, int32_t h) {
    OPImage img;
    img.SetSize(w, h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            uint8_t* p = img.Row(y) + size_t(x) * 3;
            const bool block = ((x / 23) + (y / 17)) % 2 != 0;
            p[0] = uint8_t(block ? 30 : 200 + 50 * std::sin(x * 0.05));
            p[1] = uint8_t(((x + 2 * y) / 9) % 2 ? 180 : 70);
            p[2] = uint8_t(128 + 100 * std::sin(x * 0.11) * std::cos(y * 0.07));
        }
    return img;
}

inline uint8_t ByteAt(const OPImage& img, int32_t x, int32_t y, int k) { return img.Row(y)[size_t(x) * 3 + size_t(k)]; }

} // namespace tq::testing
