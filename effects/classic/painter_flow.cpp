// The painter's direction field: a structure tensor of the source luma smoothed at
// two scales, a weak default direction where the picture is flat, optional noise
// vortex and swirl, and its byte form (0..255 for 0..pi).
#include "effects/classic/gauss_blur.h"
#include "effects/classic/painter.h"
#include "effects/classic/unit_tables.h"
#include "effects/classic/value_noise.h"

#include <algorithm>
#include <cmath>

namespace tq::classic {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Mean and deviation in double precision, then every value (v - mean) * target / sd
// (0 when the deviation is below 0.001).
void Standardize(FloatPlane& p, float target) {
    double sum = 0, squares = 0;
    for (const float v : p) {
        sum += v;
        squares += double(v) * v;
    }
    const double n = double(p.size());
    const double mean = sum / n;
    // Rounding can push the variance of a nearly constant plane slightly below zero; the max keeps
    // the root from becoming NaN.
    const double sd = std::sqrt(std::max(0.0, squares / n - mean * mean));
    const double k = sd < 0.001 ? 0.0 : target / sd;
    for (float& v : p) v = static_cast<float>((v - mean) * k);
}

} // namespace

// Leaves cosine and sine of the doubled stroke angle in FlowC and FlowS. MakeDir must run
// afterwards, because Tan and FlowAt read only the byte plane it builds.
void Painter::BuildFlow() {
    const size_t n = size_t(N);
    const CPStyle& s = St;
    // Clamped lookup: outside the picture the border pixel repeats, so differences need no special
    // case at the edges.
    auto at = [&](const FloatPlane& p, int32_t x, int32_t y) {
        return p[size_t(std::clamp(y, 0, H - 1)) * W + size_t(std::clamp(x, 0, W - 1))];
    };
    // 1. Blurred luma of the source.
    FloatPlane l(n);
    ParFor(H, [&](int32_t lo, int32_t hi) {
        // ParFor hands out inclusive row ranges, hence hi + 1 for the end of the last row.
        for (size_t i = size_t(lo) * W; i < size_t(hi + 1) * W; ++i)
            l[i] = 0.299f * Src[0][i] + 0.587f * Src[1][i] + 0.114f * Src[2][i];
    });
    GaussBlur(l, W, H, std::max(0.8f, U), Team);
    // 2. Structure tensor.
    FloatPlane e(n), f(n), g(n);
    ParFor(H, [&](int32_t lo, int32_t hi) {
        for (int32_t y = lo; y <= hi; ++y)
            for (int32_t x = 0; x < W; ++x) {
                const float gx = at(l, x + 1, y) - at(l, x - 1, y), gy = at(l, x, y + 1) - at(l, x, y - 1);
                const size_t i = size_t(y) * W + x;
                // Products are smoothed rather than the gradients themselves, so the opposite
                // gradients on the two sides of a thin line reinforce instead of cancelling: +1
                // and -1 both give 1.
                e[i] = gx * gx, f[i] = gx * gy, g[i] = gy * gy;
            }
    });
    // 3. Wide and narrow smoothing.
    const FloatPlane e2 = GaussBlurCopy(e, W, H, s.FlowSigma * 4 * U, Team);
    const FloatPlane f2 = GaussBlurCopy(f, W, H, s.FlowSigma * 4 * U, Team);
    const FloatPlane g2 = GaussBlurCopy(g, W, H, s.FlowSigma * 4 * U, Team);
    // These blurs overwrite the raw tensor, so they must come after the wide copies have been
    // taken from it.
    GaussBlur(e, W, H, s.FlowSigma * U, Team);
    GaussBlur(f, W, H, s.FlowSigma * U, Team);
    GaussBlur(g, W, H, s.FlowSigma * U, Team);
    // 4. Mean trace, summed on this thread.
    double trace = 0;
    for (size_t i = 0; i < n; ++i) trace += double(e[i]) + double(g[i]);
    // The floor keeps tr above zero on a blank picture, where it is later a divisor. It shrinks
    // with U squared, as squared gradients do when the same picture is scaled up.
    const float tr = std::max(static_cast<float>(trace / double(n)), 0.0005f / (U * U));
    // 5. The default direction (a vector across it).
    const double a = (double(s.DefaultAngle) + 90) * kPi / 180;
    const float dx = static_cast<float>(std::cos(a)), dy = static_cast<float>(-std::sin(a));
    const float dw = s.DefaultWeight * tr;
    // 6. Vortex.
    float vk = 0;
    FloatPlane ps;
    if (s.Vortex > 0) {
        const float sc = s.SwirlScale * 2.5f * U;
        ps.resize(n);
        ParFor(H, [&](int32_t lo, int32_t hi) {
            for (int32_t y = lo; y <= hi; ++y)
                for (int32_t x = 0; x < W; ++x) {
                    // The offsets are added before scaling, so the noise follows the shifted
                    // coordinates rather than this plane's own corner.
                    const float px = (float(x) + OffX) / sc, py = (float(y) + OffY) / sc;
                    ps[size_t(y) * W + x] = ValueNoise(s.Seed + 102, px, py) + 0.35f * ValueNoise(s.Seed + 103, 2 * px, 2 * py);
                }
        });
        GaussBlur(ps, W, H, 0.2f * sc, Team);
        Standardize(ps, 1.0f);
        FloatPlane shapes = GaussBlurCopy(l, W, H, s.SwirlScale * 0.15f * U, Team);
        Standardize(shapes, 0.7f);
        for (size_t i = 0; i < n; ++i) ps[i] += shapes[i];
        double energy = 0;
        for (int32_t y = 0; y < H; ++y)
            for (int32_t x = 0; x < W; ++x) {
                const double py = double(at(ps, x, y + 1)) - at(ps, x, y - 1);
                const double px = double(at(ps, x + 1, y)) - at(ps, x - 1, y);
                energy += py * py + px * px;
            }
        // Normalises by the mean squared gradient of ps, so the vortex's strength is Vortex times
        // the picture's mean trace whatever the noise scale. The tiny floor covers a constant ps.
        vk = static_cast<float>(double(s.Vortex) * tr / std::max(1e-12, energy / double(n)));
    }
    // 7. Per pixel.
    FlowC.assign(n, 0.0f);
    FlowS.assign(n, 0.0f);
    ParFor(H, [&](int32_t lo, int32_t hi) {
        for (int32_t y = lo; y <= hi; ++y)
            for (int32_t x = 0; x < W; ++x) {
                const size_t i = size_t(y) * W + x;
                // Sums the narrow tensor, half the wide one and the default direction. Where the
                // first two vanish the default decides alone; strong edges outweigh it.
                float te = e[i] + 0.5f * e2[i] + dx * dx * dw;
                float tf = f[i] + 0.5f * f2[i] + dx * dy * dw;
                float tg = g[i] + 0.5f * g2[i] + dy * dy * dw;
                if (vk > 0) {
                    const float px = at(ps, x + 1, y) - at(ps, x - 1, y), py = at(ps, x, y + 1) - at(ps, x, y - 1);
                    const float q = (e2[i] + g2[i]) / (0.12f * tr);
                    // The vortex acts mostly where the picture is quiet: full vk at q = 0, 0.55 of
                    // it at q = 1, approaching a tenth beside strong edges.
                    const float w = (0.9f / (q * q + 1) + 0.1f) * vk;
                    te += w * px * px, tf += w * px * py, tg += w * py * py;
                }
                const float t = std::sqrt((te - tg) * (te - tg) + 4 * tf * tf);
                // With no dominant direction both components stay at the 0 assigned above, which
                // also avoids dividing by zero.
                if (t < 1e-12f) continue;
                // Unit vector of the doubled angle along the edge, so opposite directions
                // coincide. A vertical edge has te = 1, tf = tg = 0, giving (-1, 0): angle pi,
                // halved to 90 degrees.
                float c = -(te - tg) / t, sn = -2 * tf / t;
                if (s.Swirl != 0) {
                    const float scale = s.SwirlScale * U;
                    const float nz = FractalNoise(s.Seed + 101, (float(x) + OffX) / scale, (float(y) + OffY) / scale);
                    // The factor 2 before Swirl allows for the doubled angle. Swirl = 1 and nz =
                    // 0.75 add 1 radian to phi, turning the stroke by half a radian.
                    const float phi = std::atan2(sn, c) + 2 * s.Swirl * (nz - 0.5f) * 2;
                    c = std::cos(phi), sn = std::sin(phi);
                }
                FlowC[i] = c, FlowS[i] = sn;
            }
    });
}

void Painter::MakeDir() {
    // Fills a fresh plane and only then puts it in Dir, so a half-written plane never appears
    // there.
    auto dir = std::make_shared<BytePlane>(size_t(N));
    ParFor(H, [&](int32_t lo, int32_t hi) {
        for (size_t i = size_t(lo) * W; i < size_t(hi + 1) * W; ++i) (*dir)[i] = DirectionByte(FlowC[i], FlowS[i]);
    });
    Dir = std::move(dir);
}

// Unit direction for a pixel index, which must lie inside the plane. The bytes cover half a turn,
// so callers that need a consistent side must choose the sign themselves.
std::pair<float, float> Painter::Tan(int32_t i) const {
    const CPTables& t = ClassicTables();
    const uint8_t d = (*Dir)[size_t(i)];
    return {t.DirCos[d], t.DirSin[d]};
}

// Picks the pixel containing the point, without interpolation; points outside take the nearest
// border pixel.
std::pair<float, float> Painter::FlowAt(float x, float y) const {
    const int32_t cx = std::clamp(static_cast<int32_t>(x), 0, W - 1), cy = std::clamp(static_cast<int32_t>(y), 0, H - 1);
    return Tan(cy * W + cx);
}

} // namespace tq::classic
