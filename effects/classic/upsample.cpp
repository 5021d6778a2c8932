/*
 * Enlarges small float maps to full-size byte planes with bilinear sampling. The column and row
 * positions are tabulated once and then shared, read-only, by bands that each write their own
 * rows.
 */
#include "effects/classic/upsample.h"

#include "effects/classic/par_bands.h"

#include <algorithm>
#include <cmath>

namespace tq::classic {

namespace {

struct Axis {
    std::vector<int32_t> i0;
    std::vector<float> f;
};

Axis Tabulate(int32_t sn, int32_t dn) {
    Axis a;
    a.i0.resize(size_t(dn));
    a.f.resize(size_t(dn));
    for (int32_t x = 0; x < dn; ++x) {
        // Pixel centres are aligned, and the upper limit keeps i0 + 1 inside the source. From 4 to
        // 8 samples, x = 7 gives 3.25, held to 2.999, so i0 is 2 and f about 0.999. The source
        // needs at least 2 samples per axis.
        const float s = std::clamp(static_cast<float>(sn) * (static_cast<float>(x) + 0.5f) / static_cast<float>(dn) - 0.5f,
                                   0.0f, static_cast<float>(sn) - 1.001f);
        a.i0[x] = static_cast<int32_t>(s);
        a.f[x] = s - static_cast<float>(a.i0[x]);
    }
    return a;
}

float Sample(const FloatPlane& p, int32_t sw, int32_t x0, int32_t y0, float fx, float fy) {
    const float* r0 = p.data() + size_t(y0) * sw + x0;
    const float* r1 = r0 + sw;
    const float top = r0[0] + (r0[1] - r0[0]) * fx;
    const float bottom = r1[0] + (r1[1] - r1[0]) * fx;
    return top + (bottom - top) * fy;
}

} // namespace

uint8_t DirectionByte(float c, float s) {
    if (std::fabs(c) + std::fabs(s) < 0.000001f) return 0;
    const double pi = 3.14159265358979323846;
    // The angle is halved because the pair holds the doubled one: (0, 1) gives pi / 4 and byte 64.
    // Angles just below pi round to 256, which the mask wraps to 0, the same undirected line.
    double a = std::atan2(double(s), double(c)) / 2;
    if (a < 0) a += pi;
    return static_cast<uint8_t>(static_cast<int32_t>(std::nearbyint(a * 256 / pi)) & 255);
}

BytePlane UpsampleBytes(const FloatPlane& src, int32_t sw, int32_t sh, int32_t dw, int32_t dh, float scale,
                        OPTeam* team) {
    BytePlane out(size_t(dw) * dh);
    const Axis ax = Tabulate(sw, dw), ay = Tabulate(sh, dh);
    ParBands(team, dh, [&](int32_t lo, int32_t hi) {
        for (int32_t y = lo; y <= hi; ++y)
            for (int32_t x = 0; x < dw; ++x) {
                const float v = Sample(src, sw, ax.i0[x], ay.i0[y], ax.f[x], ay.f[y]) * scale;
                out[size_t(y) * dw + x] = static_cast<uint8_t>(std::nearbyint(255 * std::clamp(v, 0.0f, 1.0f)));
            }
    });
    return out;
}

BytePlane UpsampleDir(const FloatPlane& flowC, const FloatPlane& flowS, int32_t sw, int32_t sh, int32_t dw,
                      int32_t dh, OPTeam* team) {
    BytePlane out(size_t(dw) * dh);
    const Axis ax = Tabulate(sw, dw), ay = Tabulate(sh, dh);
    ParBands(team, dh, [&](int32_t lo, int32_t hi) {
        for (int32_t y = lo; y <= hi; ++y)
            for (int32_t x = 0; x < dw; ++x) {
                // The pair is interpolated rather than the angle, since averaging angles would
                // fail where 0 and pi meet.
                const float c = Sample(flowC, sw, ax.i0[x], ay.i0[y], ax.f[x], ay.f[y]);
                const float s = Sample(flowS, sw, ax.i0[x], ay.i0[y], ax.f[x], ay.f[y]);
                out[size_t(y) * dw + x] = DirectionByte(c, s);
            }
    });
    return out;
}

} // namespace tq::classic
