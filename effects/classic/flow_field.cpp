/*
 * Finds for each pixel the direction that strokes follow. BuildFlow sums gradient tensors from the
 * picture's brightness, a default direction and an optional noise landscape, and takes the
 * direction at right angles to the strongest gradient. FlowC and FlowS hold the cosine and sine of
 * twice that angle, so a direction and its opposite are the same pair. MakeDir packs them into
 * bytes and must run after BuildFlow.
 */
#include "effects/classic/flow_field.h"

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
    const double sd = std::sqrt(std::max(0.0, squares / n - mean * mean));
    const double k = sd < 0.001 ? 0.0 : target / sd;
    for (float& v : p) v = static_cast<float>((v - mean) * k);
}

} // namespace

void FlowField::BuildFlow() {
    Painter& p = painter_;
    const size_t n = size_t(p.N);
    const CPStyle& s = p.St;
    auto at = [&](const FloatPlane& plane, int32_t x, int32_t y) {
        return plane[size_t(std::clamp(y, 0, p.H - 1)) * p.W + size_t(std::clamp(x, 0, p.W - 1))];
    };
    // 1. Blurred luma of the source.
    FloatPlane l(n);
    p.ParFor(p.H, [&](int32_t lo, int32_t hi) {
        for (size_t i = size_t(lo) * p.W; i < size_t(hi + 1) * p.W; ++i)
            l[i] = 0.299f * p.Src[0][i] + 0.587f * p.Src[1][i] + 0.114f * p.Src[2][i];
    });
    GaussBlur(l, p.W, p.H, std::max(0.8f, p.U), p.Team);
    // 2. Structure tensor.
    FloatPlane e(n), f(n), g(n);
    p.ParFor(p.H, [&](int32_t lo, int32_t hi) {
        for (int32_t y = lo; y <= hi; ++y)
            for (int32_t x = 0; x < p.W; ++x) {
                const float gx = at(l, x + 1, y) - at(l, x - 1, y), gy = at(l, x, y + 1) - at(l, x, y - 1);
                const size_t i = size_t(y) * p.W + x;
                // Products stay the same when a gradient changes sign, so the two sides of a thin
                // line add up in the blurs below instead of cancelling.
                e[i] = gx * gx, f[i] = gx * gy, g[i] = gy * gy;
            }
    });
    // 3. Wide and narrow smoothing.
    const FloatPlane e2 = GaussBlurCopy(e, p.W, p.H, s.FlowSigma * 4 * p.U, p.Team);
    const FloatPlane f2 = GaussBlurCopy(f, p.W, p.H, s.FlowSigma * 4 * p.U, p.Team);
    const FloatPlane g2 = GaussBlurCopy(g, p.W, p.H, s.FlowSigma * 4 * p.U, p.Team);
    // The narrow blurs overwrite e, f and g, so they must follow the wide copies above.
    GaussBlur(e, p.W, p.H, s.FlowSigma * p.U, p.Team);
    GaussBlur(f, p.W, p.H, s.FlowSigma * p.U, p.Team);
    GaussBlur(g, p.W, p.H, s.FlowSigma * p.U, p.Team);
    // 4. Mean trace, summed on this thread.
    double trace = 0;
    for (size_t i = 0; i < n; ++i) trace += double(e[i]) + double(g[i]);
    // The floor keeps tr, a divisor below, above zero on a blank picture.
    const float tr = std::max(static_cast<float>(trace / double(n)), 0.0005f / (p.U * p.U));
    // 5. The default direction (a vector across it).
    const double a = (double(s.DefaultAngle) + 90) * kPi / 180;
    // The tensor describes the gradient, so the vector stands across the wanted stroke: angle 0
    // gives (0, -1) and thus pulls towards level strokes. The sine is negated because y grows
    // downward.
    const float dx = static_cast<float>(std::cos(a)), dy = static_cast<float>(-std::sin(a));
    const float dw = s.DefaultWeight * tr;
    // 6. Vortex.
    float vk = 0;
    FloatPlane ps;
    if (s.Vortex > 0) {
        const float sc = s.SwirlScale * 2.5f * p.U;
        ps.resize(n);
        p.ParFor(p.H, [&](int32_t lo, int32_t hi) {
            for (int32_t y = lo; y <= hi; ++y)
                for (int32_t x = 0; x < p.W; ++x) {
                    const float px = (float(x) + p.OffX) / sc, py = (float(y) + p.OffY) / sc;
                    ps[size_t(y) * p.W + x] = ValueNoise(s.Seed + 102, px, py) + 0.35f * ValueNoise(s.Seed + 103, 2 * px, 2 * py);
                }
        });
        GaussBlur(ps, p.W, p.H, 0.2f * sc, p.Team);
        Standardize(ps, 1.0f);
        FloatPlane shapes = GaussBlurCopy(l, p.W, p.H, s.SwirlScale * 0.15f * p.U, p.Team);
        Standardize(shapes, 0.7f);
        for (size_t i = 0; i < n; ++i) ps[i] += shapes[i];
        double energy = 0;
        for (int32_t y = 0; y < p.H; ++y)
            for (int32_t x = 0; x < p.W; ++x) {
                const double py = double(at(ps, x, y + 1)) - at(ps, x, y - 1);
                const double px = double(at(ps, x + 1, y)) - at(ps, x - 1, y);
                energy += py * py + px * px;
            }
        // Scales the noise tensor so that its mean energy is Vortex times the picture's: with 0.5,
        // half of it. The lower limit avoids dividing by zero when ps is flat.
        vk = static_cast<float>(double(s.Vortex) * tr / std::max(1e-12, energy / double(n)));
    }
    // 7. Per pixel.
    p.FlowC.assign(n, 0.0f);
    p.FlowS.assign(n, 0.0f);
    p.ParFor(p.H, [&](int32_t lo, int32_t hi) {
        for (int32_t y = lo; y <= hi; ++y)
            for (int32_t x = 0; x < p.W; ++x) {
                const size_t i = size_t(y) * p.W + x;
                float te = e[i] + 0.5f * e2[i] + dx * dx * dw;
                float tf = f[i] + 0.5f * f2[i] + dx * dy * dw;
                float tg = g[i] + 0.5f * g2[i] + dy * dy * dw;
                if (vk > 0) {
                    const float px = at(ps, x + 1, y) - at(ps, x - 1, y), py = at(ps, x, y + 1) - at(ps, x, y - 1);
                    // q compares the local wide gradients with 12% of the mean. At q 0 the noise
                    // counts fully, at q 3 with 0.19 and never with less than 0.1, so it steers
                    // flat areas and yields at strong edges.
                    const float q = (e2[i] + g2[i]) / (0.12f * tr);
                    const float w = (0.9f / (q * q + 1) + 0.1f) * vk;
                    te += w * px * px, tf += w * px * py, tg += w * py * py;
                }
                const float t = std::sqrt((te - tg) * (te - tg) + 4 * tf * tf);
                // Without a dominant direction the pair stays (0, 0) as assigned above.
                if (t < 1e-12f) continue;
                // The minus signs turn the gradient's direction by 90 degrees: a purely horizontal
                // gradient gives (-1, 0), which is twice 90 degrees, a stroke running upright
                // along the edge.
                float c = -(te - tg) / t, sn = -2 * tf / t;
                if (s.Swirl != 0) {
                    const float scale = s.SwirlScale * p.U;
                    const float nz = FractalNoise(s.Seed + 101, (float(x) + p.OffX) / scale, (float(y) + p.OffY) / scale);
                    // The stored angle is doubled, so the turn is too: nz 1 with Swirl 0.5 adds 1
                    // radian to phi and turns the stroke by 0.5.
                    const float phi = std::atan2(sn, c) + 2 * s.Swirl * (nz - 0.5f) * 2;
                    c = std::cos(phi), sn = std::sin(phi);
                }
                p.FlowC[i] = c, p.FlowS[i] = sn;
            }
    });
}

void FlowField::MakeDir() {
    Painter& p = painter_;
    auto dir = std::make_shared<BytePlane>(size_t(p.N));
    p.ParFor(p.H, [&](int32_t lo, int32_t hi) {
        for (size_t i = size_t(lo) * p.W; i < size_t(hi + 1) * p.W; ++i) (*dir)[i] = DirectionByte(p.FlowC[i], p.FlowS[i]);
    });
    // Set only after the plane is filled; whoever still shares the former plane keeps it
    // unchanged.
    p.Dir = std::move(dir);
}

} // namespace tq::classic
