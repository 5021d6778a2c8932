#include "effects/classic/domain_transform.h"

#include "effects/classic/par_bands.h"

#include <algorithm>
#include <cmath>

namespace tq::classic {

void DomainTransform(const std::vector<FloatPlane*>& planes, int32_t w, int32_t h, OPTeam* team, float sigmaS,
                     float sigmaR) {
    if (planes.empty() || w <= 0 || h <= 0) return;
    const size_t n = size_t(w) * h;
    const float ratio = sigmaS / sigmaR;
    FloatPlane dH(n), dV(n), v(n);
    ParBands(team, h, [&](int32_t lo, int32_t hi) {
        for (int32_t y = lo; y <= hi; ++y)
            for (int32_t x = 0; x < w; ++x) {
                const size_t i = size_t(y) * w + x;
                float sh = 0, sv = 0;
                for (const FloatPlane* p : planes) {
                    if (x > 0) sh += std::fabs((*p)[i] - (*p)[i - 1]);
                    if (y > 0) sv += std::fabs((*p)[i] - (*p)[i - w]);
                }
                dH[i] = x > 0 ? 1 + ratio * sh : 1.0f;
                dV[i] = y > 0 ? 1 + ratio * sv : 1.0f;
            }
    });
    for (int it = 0; it < 3; ++it) {
        const double sigma = double(sigmaS) * std::sqrt(3.0) * std::pow(2.0, 2 - it) / std::sqrt(63.0);
        const float lnA = static_cast<float>(-std::sqrt(2.0) / sigma);
        ParBands(team, h, [&](int32_t lo, int32_t hi) {
            for (int32_t y = lo; y <= hi; ++y) {
                float* vr = v.data() + size_t(y) * w;
                const float* dr = dH.data() + size_t(y) * w;
                for (int32_t x = 0; x < w; ++x) vr[x] = std::exp(dr[x] * lnA);
                for (FloatPlane* p : planes) {
                    float* r = p->data() + size_t(y) * w;
                    for (int32_t x = 1; x < w; ++x) r[x] += (r[x - 1] - r[x]) * vr[x];
                    for (int32_t x = w - 2; x >= 0; --x) r[x] += (r[x + 1] - r[x]) * vr[x + 1];
                }
            }
        });
        ParBands(team, h, [&](int32_t lo, int32_t hi) {
            for (size_t i = size_t(lo) * w; i < size_t(hi + 1) * w; ++i) v[i] = std::exp(dV[i] * lnA);
        });
        const int32_t blocks = (w + 31) / 32;
        ParBands(team, blocks, [&](int32_t lo, int32_t hi) {
            const int32_t x0 = lo * 32, x1 = std::min(w, (hi + 1) * 32);
            for (FloatPlane* p : planes) {
                float* d = p->data();
                for (int32_t y = 1; y < h; ++y) {
                    float* r = d + size_t(y) * w;
                    const float* up = r - w;
                    const float* vr = v.data() + size_t(y) * w;
                    for (int32_t x = x0; x < x1; ++x) r[x] += (up[x] - r[x]) * vr[x];
                }
                for (int32_t y = h - 2; y >= 0; --y) {
                    float* r = d + size_t(y) * w;
                    const float* down = r + w;
                    const float* vr = v.data() + size_t(y + 1) * w;
                    for (int32_t x = x0; x < x1; ++x) r[x] += (down[x] - r[x]) * vr[x];
                }
            }
        });
    }
}

} // namespace tq::classic
