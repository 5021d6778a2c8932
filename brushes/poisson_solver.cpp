/*
 * Solves for float planes whose differences follow given gradients inside a mask, and uses that to
 * even out colour jumps in a filled hole. The solver first recurses to a half-size grid, takes
 * that answer as its starting point, and then relaxes the masked pixels in place. The seam
 * correction turns the source map into wanted differences between neighbours, solves for an offset
 * per channel with zero offset outside the hole, and adds the offsets to the hole's colours.
 */
#include "brushes/poisson_solver.h"

#include <algorithm>
#include <cmath>

namespace tq {

PlaneSet ZeroPlanes(size_t n, int planes) {
    PlaneSet p;
    for (int k = 0; k < planes; ++k) p[size_t(k)].assign(n, 0.0f);
    return p;
}

void SolvePoisson(const uint8_t* mask, int w, int h, const PlaneSet& gx, const PlaneSet& gy, PlaneSet& u, int f,
                  std::vector<PoissonGrid>* grids) {
    // Only u decides how many planes are solved; gx and gy must have at least the same leading
    // planes filled.
    int planes = 0;
    while (planes < 3 && !u[size_t(planes)].empty()) ++planes;
    int sweeps;
    float omega;
    if (std::min(w, h) < 12 || f < 7) {
        // The smallest grid has no coarser start, so its sweeps grow with f: f = 6 is raised from
        // 24 to 40, f = 20 on a narrow grid gives 80.
        sweeps = EnsureRange(4 * f, 40, 400);
        omega = float(2.0 / (1.0 + std::sin(M_PI / double(std::max(f, 4) + 1))));
    } else {
        // Rounding up gives an odd last row or column a cell of its own: w = 13 makes 7 cells, and
        // x = 12 falls in cell 6.
        const int cw = (w + 1) / 2, ch = (h + 1) / 2;
        const size_t cn = size_t(cw) * ch;
        std::vector<uint8_t> cmask(cn, 0);
        PlaneSet cgx = ZeroPlanes(cn, planes), cgy = ZeroPlanes(cn, planes), cu = ZeroPlanes(cn, planes);
        std::vector<int> known(cn, 0);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const size_t i = size_t(y) * w + x, c = size_t(y / 2) * cw + x / 2;
                // One masked pixel masks the whole coarse cell, so a cell stays fixed only when
                // all its pixels are known.
                if (mask[i]) cmask[c] = 1;
                for (int k = 0; k < planes; ++k) {
                    // A coarse step spans two fine ones, so its difference is twice as large. Four
                    // fine gradients of 1, halved and summed, give 2.
                    cgx[k][c] += 0.5f * gx[k][i];
                    cgy[k][c] += 0.5f * gy[k][i];
                }
            }
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const size_t i = size_t(y) * w + x, c = size_t(y / 2) * cw + x / 2;
                if (mask[i]) continue;
                ++known[c];
                for (int k = 0; k < planes; ++k) cu[k][c] += u[k][i];
            }
        // Cells with known pixels start from their mean, even when masked; cells without any start
        // at 0.
        for (size_t c = 0; c < cn; ++c)
            if (known[c] > 0)
                for (int k = 0; k < planes; ++k) cu[k][c] = cu[k][c] / float(known[c]);
        SolvePoisson(cmask.data(), cw, ch, cgx, cgy, cu, f / 2, grids);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const size_t i = size_t(y) * w + x;
                // Known pixels keep their exact values; only masked ones take the coarse answer,
                // which replaces whatever u held there.
                if (!mask[i]) continue;
                const size_t c = size_t(y / 2) * cw + x / 2;
                for (int k = 0; k < planes; ++k) u[k][i] = cu[k][c];
            }
        sweeps = 12;
        omega = 1.5f;
    }
    if (grids) grids->push_back({w, h, f, sweeps, omega});

    // The masked pixels with their available neighbours, in raster order.
    struct Listed {
        size_t p;
        uint8_t sides;  // 1 left, 2 right, 4 above, 8 below
        uint8_t count;
    };
    std::vector<Listed> list;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const size_t p = size_t(y) * w + x;
            if (!mask[p]) continue;
            uint8_t s = 0, c = 0;
            if (x >= 1) s |= 1, ++c;
            if (x <= w - 2) s |= 2, ++c;
            if (y >= 1) s |= 4, ++c;
            if (y <= h - 2) s |= 8, ++c;
            // A 1 x 1 grid has no neighbours; leaving its pixel out avoids dividing by a zero
            // count below.
            if (c > 0) list.push_back({p, s, c});
        }
    for (int sweep = 0; sweep < sweeps; ++sweep)
        for (const Listed& l : list)
            for (int k = 0; k < planes; ++k) {
                float* U = u[k].data();
                const float* GX = gx[k].data();
                const float* GY = gy[k].data();
                const size_t p = l.p;
                float s = 0.0f;
                // Each neighbour predicts this pixel: the left and upper ones add the gradient
                // stored with them, the right and lower ones subtract the gradient stored here.
                if (l.sides & 1) s += U[p - 1] + GX[p - 1];
                if (l.sides & 2) s += U[p + 1] - GX[p];
                if (l.sides & 4) s += U[p - size_t(w)] + GY[p - size_t(w)];
                if (l.sides & 8) s += U[p + size_t(w)] - GY[p];
                // The update is in place, so later pixels of the same sweep already use it. An
                // omega above 1 steps past the neighbours' mean to converge sooner.
                U[p] += omega * (s / float(l.count) - U[p]);
            }
}

float SeamJumpWeight(float v) {
    if (v >= 48.0f) return 0.0f;
    // A jump of 32 gives (48 - 32) / 32 = 0.5.
    return v <= 16.0f ? 1.0f : (48.0f - v) / 32.0f;
}

void SeamCorrection(uint32_t* col, const uint8_t* hole, int w, int h, int r, const std::vector<int>& src) {
    const size_t n = size_t(w) * size_t(h);
    // Local mean of channel k of the known pixels over the 9 x 9 square around p
    // (integer sums, so the same value however it is summed); 0 when none is known.
    auto meanAt = [&](size_t p, float out[3]) {
        const int x = int(p % size_t(w)), y = int(p / size_t(w));
        int sum[3] = {0, 0, 0}, c = 0;
        for (int yy = std::max(y - 4, 0); yy <= std::min(y + 4, h - 1); ++yy)
            for (int xx = std::max(x - 4, 0); xx <= std::min(x + 4, w - 1); ++xx) {
                const size_t i = size_t(yy) * w + xx;
                if (hole[i]) continue;
                for (int k = 0; k < 3; ++k) sum[k] += Channel(col[i], k);
                ++c;
            }
        for (int k = 0; k < 3; ++k) out[k] = c > 0 ? float(sum[k]) / float(c) : 0.0f;
    };
    PlaneSet gx = ZeroPlanes(n), gy = ZeroPlanes(n), u = ZeroPlanes(n);
    for (size_t p = 0; p < n; ++p) {
        const int x = int(p % size_t(w));
        for (int dir = 0; dir < 2; ++dir) {
            const bool horizontal = dir == 0;
            if (horizontal ? x > w - 2 : p + size_t(w) >= n) continue;
            const long step = horizontal ? 1 : w;
            const size_t q = p + size_t(step);
            // Two known pixels need no wanted difference, since neither will change.
            if (!hole[p] && !hole[q]) continue;
            const long a = hole[p] ? src[p] : long(p);
            const long b = hole[q] ? src[q] : long(q);
            // Unvoted pixels have no source to compare, and sources that are themselves neighbours
            // in the same direction meet without a seam.
            if (a < 0 || b < 0 || a + step == b) continue;
            float diff[3] = {0, 0, 0};
            int m = 0;
            const long an = a + step;
            // The pixel after a's source is what a's patch would have shown at q. If its mean is
            // 110 and that of b is 100, the offset at q should exceed the one at p by 10. The
            // column test keeps a horizontal step from wrapping into the next row.
            if (an < long(n) && (!horizontal || a % w <= w - 2) && !hole[an]) {
                float ma[3], mb[3];
                meanAt(size_t(an), ma);
                meanAt(size_t(b), mb);
                for (int k = 0; k < 3; ++k) diff[k] += ma[k] - mb[k];
                ++m;
            }
            // The same comparison from the other side: what b's patch would have shown at p
            // against a itself. With both available, the two estimates are averaged.
            const long bp = b - step;
            if (bp >= 0 && (!horizontal || b % w >= 1) && !hole[bp]) {
                float ma[3], mb[3];
                meanAt(size_t(a), ma);
                meanAt(size_t(bp), mb);
                for (int k = 0; k < 3; ++k) diff[k] += ma[k] - mb[k];
                ++m;
            }
            if (m == 0) continue;
            float v = 0;
            for (int k = 0; k < 3; ++k) {
                diff[k] /= float(m);
                v = std::max(v, std::fabs(diff[k]));
            }
            if (v >= 48.0f) continue;
            const float wt = SeamJumpWeight(v);
            for (int k = 0; k < 3; ++k) (horizontal ? gx : gy)[k][p] = diff[k] * wt;
        }
    }
    SolvePoisson(hole, w, h, gx, gy, u, r);
    for (size_t p = 0; p < n; ++p) {
        if (!hole[p]) continue;
        uint32_t c = col[p] & 0xFF000000u;
        for (int k = 0; k < 3; ++k) {
            // Offsets are rounded and clamped per channel so that none carries into its
            // neighbour's byte; alpha is kept as it was.
            const int v = EnsureRange(Channel(col[p], k) + RoundEven(u[k][p]), 0, 255);
            c |= uint32_t(v) << (8 * k);
        }
        col[p] = c;
    }
}

} // namespace tq
