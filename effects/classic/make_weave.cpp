/*
 * Computes a plain weave pixel by pixel: the cell's parity decides which thread lies on top, and a
 * hash plus slow noise gives that thread its tone.
 */
#include "effects/classic/make_weave.h"

#include "effects/classic/value_noise.h"

#include <algorithm>
#include <cmath>

namespace tq::classic {

namespace {

constexpr double kPi = 3.14159265358979323846;

float ThreadTone(int32_t i, uint32_t mul, uint32_t add, float noise) {
    uint32_t h = static_cast<uint32_t>(i) * mul + add;
    // Unsigned arithmetic wraps by definition, so a thread gets the same tone on each run.
    h = (h ^ (h >> 13)) * 1274126177u;
    h ^= h >> 16;
    return 0.75f + 0.5f * static_cast<float>(h & 16777215u) / 16777216.0f + 0.2f * (noise - 0.5f);
}

} // namespace

FloatPlane MakeWeave(float period, int32_t& n) {
    const float p = std::max(2.5f, period);
    // Clearing the low bit makes the count even, or over and under would clash at the seam. Period
    // 5 gives 19.2, then 19, then 18 threads and n = 90.
    int32_t threads = static_cast<int32_t>(std::nearbyint(96.0f / p)) & ~1;
    threads = std::max(4, threads);
    n = static_cast<int32_t>(std::nearbyint(float(threads) * p));
    const float cell = float(n) / float(threads);
    FloatPlane out(size_t(n) * size_t(n));
    for (int32_t y = 0; y < n; ++y)
        for (int32_t x = 0; x < n; ++x) {
            const float gx = float(x) / cell, gy = float(y) / cell;
            const int32_t ix = static_cast<int32_t>(gx), iy = static_cast<int32_t>(gy);
            const float fx = gx - float(ix), fy = gy - float(iy);
            const float tx = ThreadTone(ix, 374761393u, 1206642123u, ValueNoise(78, 3.1f * float(ix), float(y) / (5 * cell)));
            const float ty = ThreadTone(iy, 668265263u, 1405319865u, ValueNoise(80, float(x) / (5 * cell), 3.1f * float(iy)));
            const float sx = static_cast<float>(std::sin(kPi * fx)), sy = static_cast<float>(std::sin(kPi * fy));
            float v;
            // The power rounds the thread across its width; the other factor lowers it to 0.45
            // where it dips under its neighbours.
            if ((ix ^ iy) & 1) v = std::pow(sy, 0.6f) * (0.55f * sx + 0.45f) * ty * 0.85f;
            else v = std::pow(sx, 0.6f) * (0.55f * sy + 0.45f) * tx * 0.85f;
            out[size_t(y) * n + size_t(x)] = std::clamp(v, 0.0f, 1.0f);
        }
    return out;
}

} // namespace tq::classic
