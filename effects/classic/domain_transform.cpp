#include "effects/classic/domain_transform.h"

#include "effects/classic/par_bands.h"
#include "gfx/vector_state.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace tq::classic {

namespace {

// Rows filtered side by side in the horizontal pass: each row of each plane is one
// chain of dependent steps, and several chains at once keep the processor's
// arithmetic units busy instead of waiting on one chain.
constexpr int32_t kRowGroup = 4;
// Columns of one block of the vertical pass.
constexpr int32_t kColumnBlock = 64;

// The left-to-right and right-to-left recursion of `m` rows of length w, row k with
// its feedback row f[k].
template <int M>
void FilterRows(float* const* r, const float* const* f, int32_t w) {
    for (int32_t x = 1; x < w; ++x)
        for (int k = 0; k < M; ++k) r[k][x] += (r[k][x - 1] - r[k][x]) * f[k][x];
    for (int32_t x = w - 2; x >= 0; --x)
        for (int k = 0; k < M; ++k) r[k][x] += (r[k][x + 1] - r[k][x]) * f[k][x + 1];
}

void FilterRowsAny(float* const* r, const float* const* f, int32_t m, int32_t w) {
    for (int32_t k = 0; k < m; ++k) FilterRows<1>(r + k, f + k, w);
}

} // namespace

void DomainTransform(const std::vector<FloatPlane*>& planes, int32_t w, int32_t h, OPTeam* team, float sigmaS,
                     float sigmaR) {
    if (planes.empty() || w <= 0 || h <= 0) return;
    ClearUpperVectorState();  // for the caller's own loops between the bands
    const size_t n = size_t(w) * h;
    const int32_t np = static_cast<int32_t>(planes.size());
    const float ratio = sigmaS / sigmaR;
    // Left uninitialised: every element is written by the bands before it is read, so
    // the pages are first touched on the threads that use them.
    const std::unique_ptr<float[]> dH(new float[n]), dV(new float[n]), v(new float[n]);
    ParBands(team, h, [&](int32_t lo, int32_t hi) {
        for (int32_t y = lo; y <= hi; ++y) {
            float* sh = dH.get() + size_t(y) * w;
            float* sv = dV.get() + size_t(y) * w;
            std::fill(sh, sh + w, 0.0f);
            std::fill(sv, sv + w, 0.0f);
            for (const FloatPlane* p : planes) {
                const float* r = p->data() + size_t(y) * w;
                for (int32_t x = 1; x < w; ++x) sh[x] += std::fabs(r[x] - r[x - 1]);
                if (y > 0)
                    for (int32_t x = 0; x < w; ++x) sv[x] += std::fabs(r[x] - r[x - w]);
            }
            sh[0] = 1.0f;
            for (int32_t x = 1; x < w; ++x) sh[x] = 1 + ratio * sh[x];
            if (y > 0)
                for (int32_t x = 0; x < w; ++x) sv[x] = 1 + ratio * sv[x];
            else std::fill(sv, sv + w, 1.0f);
        }
    });
    const int32_t chains = kRowGroup * np;
    for (int it = 0; it < 3; ++it) {
        const double sigma = double(sigmaS) * std::sqrt(3.0) * std::pow(2.0, 2 - it) / std::sqrt(63.0);
        const float lnA = static_cast<float>(-std::sqrt(2.0) / sigma);
        ParBands(team, h, [&](int32_t lo, int32_t hi) {
            std::vector<float*> r(static_cast<size_t>(chains));
            std::vector<const float*> f(static_cast<size_t>(chains));
            for (int32_t y0 = lo; y0 <= hi; y0 += kRowGroup) {
                const int32_t rows = std::min(kRowGroup, hi - y0 + 1);
                for (int32_t y = y0; y < y0 + rows; ++y) {
                    float* vr = v.get() + size_t(y) * w;
                    const float* dr = dH.get() + size_t(y) * w;
                    for (int32_t x = 0; x < w; ++x) vr[x] = std::exp(dr[x] * lnA);
                }
                int32_t m = 0;
                for (int32_t y = y0; y < y0 + rows; ++y)
                    for (FloatPlane* p : planes) {
                        r[size_t(m)] = p->data() + size_t(y) * w;
                        f[size_t(m)] = v.get() + size_t(y) * w;
                        ++m;
                    }
                if (m == 12) FilterRows<12>(r.data(), f.data(), w);
                else if (m == 4) FilterRows<4>(r.data(), f.data(), w);
                else FilterRowsAny(r.data(), f.data(), m, w);
            }
        });
        const int32_t blocks = (w + kColumnBlock - 1) / kColumnBlock;
        ParBands(team, blocks, [&](int32_t lo, int32_t hi) {
            const int32_t x0 = lo * kColumnBlock, x1 = std::min(w, (hi + 1) * kColumnBlock);
            for (int32_t y = 1; y < h; ++y) {
                float* vr = v.get() + size_t(y) * w;
                const float* dr = dV.get() + size_t(y) * w;
                for (int32_t x = x0; x < x1; ++x) vr[x] = std::exp(dr[x] * lnA);
                for (FloatPlane* p : planes) {
                    float* row = p->data() + size_t(y) * w;
                    const float* up = row - w;
                    for (int32_t x = x0; x < x1; ++x) row[x] += (up[x] - row[x]) * vr[x];
                }
            }
            for (int32_t y = h - 2; y >= 0; --y) {
                const float* vr = v.get() + size_t(y + 1) * w;
                for (FloatPlane* p : planes) {
                    float* row = p->data() + size_t(y) * w;
                    const float* down = row + w;
                    for (int32_t x = x0; x < x1; ++x) row[x] += (down[x] - row[x]) * vr[x];
                }
            }
        });
    }
}

} // namespace tq::classic
