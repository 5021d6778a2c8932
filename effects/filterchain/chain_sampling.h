#pragma once
// The filter chain's two ways of reading a plane outside its grid: the mirrored
// index (without repeating the edge sample) and the clamped bilinear sample.
#include <cstddef>
#include <cstdint>

namespace tq {

// m folded into 0..n - 1 by mirroring at both ends (-1 -> 1, n -> n - 2), as often
// as needed; 0 when n is 1.
inline int32_t ReflectIndex(int32_t m, int32_t n) {
    if (n <= 1) return 0;
    while (m < 0 || m > n - 1) m = m < 0 ? -m : 2 * (n - 1) - m;
    return m;
}

// Channel `c` of a plane of `channels` floats a pixel at (fx, fy), clamped to the
// plane and interpolated between the four pixels around it.
inline float SampleBilinear(const float* plane, int32_t w, int32_t h, int32_t channels, int32_t c, float fx,
                            float fy) {
    fx = fx < 0.0f ? 0.0f : (fx > float(w - 1) ? float(w - 1) : fx);
    fy = fy < 0.0f ? 0.0f : (fy > float(h - 1) ? float(h - 1) : fy);
    const int32_t x0 = static_cast<int32_t>(fx), y0 = static_cast<int32_t>(fy);
    const float tx = fx - float(x0), ty = fy - float(y0);
    const int32_t x1 = x0 + 1 < w ? x0 + 1 : w - 1;
    const int32_t y1 = y0 + 1 < h ? y0 + 1 : h - 1;
    auto v = [&](int32_t x, int32_t y) { return plane[(size_t(y) * w + x) * channels + c]; };
    return (1.0f - ty) * ((1.0f - tx) * v(x0, y0) + tx * v(x1, y0)) + ty * ((1.0f - tx) * v(x0, y1) + tx * v(x1, y1));
}

// All three channels of a 3-channel plane at (fx, fy), as SampleBilinear gives each.
inline void SampleBilinear3(const float* plane, int32_t w, int32_t h, float fx, float fy, float* out) {
    fx = fx < 0.0f ? 0.0f : (fx > float(w - 1) ? float(w - 1) : fx);
    fy = fy < 0.0f ? 0.0f : (fy > float(h - 1) ? float(h - 1) : fy);
    const int32_t x0 = static_cast<int32_t>(fx), y0 = static_cast<int32_t>(fy);
    const float tx = fx - float(x0), ty = fy - float(y0);
    const int32_t x1 = x0 + 1 < w ? x0 + 1 : w - 1;
    const int32_t y1 = y0 + 1 < h ? y0 + 1 : h - 1;
    const float* a = plane + (size_t(y0) * w + x0) * 3;
    const float* b = plane + (size_t(y0) * w + x1) * 3;
    const float* c = plane + (size_t(y1) * w + x0) * 3;
    const float* d = plane + (size_t(y1) * w + x1) * 3;
    for (int k = 0; k < 3; ++k)
        out[k] = (1.0f - ty) * ((1.0f - tx) * a[k] + tx * b[k]) + ty * ((1.0f - tx) * c[k] + tx * d[k]);
}

} // namespace tq
