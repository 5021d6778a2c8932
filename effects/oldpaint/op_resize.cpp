/*
 * Resamples three-byte pixels into a picture already sized by the caller, blending four neighbours
 * or copying one. Both functions use integers alone, so results do not vary with floating-point
 * settings.
 */
#include "effects/oldpaint/op_resize.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace tq {

namespace {
bool HasPixels(const OPImage& img) {
    return img.W > 0 && img.H > 0 && img.Px.size() >= size_t(img.W) * size_t(img.H) * 3;
}
} // namespace

void ResizeBilinear(const OPImage& src, OPImage& dst) {
    if (!HasPixels(src) || !HasPixels(dst)) return;
    // Going from 5 to 8 pixels steps 4 * 32768 / 8 = 16384, half a pixel. The last sample falls at
    // 3.5, so the right neighbour, 4, is still inside.
    const int64_t stepX = (int64_t(src.W - 1) << 15) / dst.W, stepY = (int64_t(src.H - 1) << 15) / dst.H;
    int64_t fy = 0;
    for (int32_t y = 0; y < dst.H; ++y, fy += stepY) {
        const int32_t r0 = int32_t(fy >> 15), r1 = src.H == 1 ? r0 : r0 + 1;
        const int64_t wy = fy & 32767;
        const uint8_t* row0 = src.Row(r0);
        const uint8_t* row1 = src.Row(r1);
        uint8_t* out = dst.Row(y);
        int64_t fx = 0;
        for (int32_t x = 0; x < dst.W; ++x, fx += stepX) {
            const int32_t c0 = int32_t(fx >> 15), c1 = src.W == 1 ? c0 : c0 + 1;
            const int64_t wx = fx & 32767;
            // Taking b and d as remainders makes the four weights sum to exactly 32768, so flat
            // areas keep their value and no result exceeds 255.
            const int64_t a = (wx * (32768 - wy)) >> 15, b = (32768 - wy) - a, c = (wx * wy) >> 15, d = wy - c;
            for (int k = 0; k < 3; ++k)
                out[x * 3 + k] = uint8_t((b * row0[c0 * 3 + k] + a * row0[c1 * 3 + k] + d * row1[c0 * 3 + k] +
                                          c * row1[c1 * 3 + k]) >> 15);
        }
    }
}

void ResizeNearest(const OPImage& src, OPImage& dst) {
    if (!HasPixels(src) || !HasPixels(dst)) return;
    const bool near = std::abs(src.W - dst.W) <= 1 && std::abs(src.H - dst.H) <= 1;
    auto index = [near](int32_t i, int32_t ns, int32_t nd) {
        // From 10 to 4 pixels this picks 1, 3, 6 and 8.
        return near ? std::min(i, ns - 1) : int32_t(((2 * int64_t(i) + 1) * ns) / (2 * int64_t(nd)));
    };
    std::vector<int32_t> columns(dst.W);
    for (int32_t x = 0; x < dst.W; ++x) columns[x] = index(x, src.W, dst.W);
    for (int32_t y = 0; y < dst.H; ++y) {
        const uint8_t* in = src.Row(index(y, src.H, dst.H));
        uint8_t* out = dst.Row(y);
        for (int32_t x = 0; x < dst.W; ++x) std::copy_n(in + size_t(columns[x]) * 3, 3, out + size_t(x) * 3);
    }
}

} // namespace tq
