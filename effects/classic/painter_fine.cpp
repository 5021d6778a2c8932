// Two passes straight on the canvas planes: the fine layer's soft dabs of the
// reference colour at salient places that are still wrong, and the flat blend that
// smooths colour and paint height along the strokes where the reference is flat.
#include "effects/classic/gauss_blur.h"
#include "effects/classic/painter.h"

#include <algorithm>
#include <cmath>

namespace tq::classic {

namespace {

// Euclidean RGB distance times 1/sqrt(3), so black against white gives about 1 and thresholds can
// be read on a 0..1 scale.
float Distance(float r1, float g1, float b1, float r2, float g2, float b2) {
    const float dr = r1 - r2, dg = g1 - g2, db = b1 - b2;
    return std::sqrt(dr * dr + dg * dg + db * db) * 0.57735f;
}

float Smooth(float x) {
    x = std::clamp(x, 0.0f, 1.0f);
    return x * x * (3 - 2 * x);
}

} // namespace

// Works in three stages: pick the worst pixel of each bad grid cell, shuffle the picks, then test
// and paint them one by one. Painting is serial and in place, so each candidate is judged against
// a canvas that already holds the earlier dabs, and the order of the random draws affects the
// result.
void Painter::FineLayer(float R) {
    WaitRelief();
    // The floor of 1 keeps both grid loops advancing when the factor times R rounds to 0.
    const int32_t g = std::max(1, static_cast<int32_t>(std::nearbyint(St.GridFactor * R)));
    FloatPlane& c0 = *Cv[0];
    FloatPlane& c1 = *Cv[1];
    FloatPlane& c2 = *Cv[2];
    const FloatPlane& r0 = *Ref[0];
    const FloatPlane& r1 = *Ref[1];
    const FloatPlane& r2 = *Ref[2];
    FloatPlane& cov = *Cov;
    FloatPlane& hgt = *Hgt;
    // Captures the planes by reference, so each call sees the canvas as it is at that moment,
    // including dabs laid earlier in this pass.
    auto err = [&](size_t i) { return Distance(c0[i], c1[i], c2[i], r0[i], r1[i], r2[i]); };

    std::vector<int32_t> cand;
    for (int32_t y = 0; y < H; y += g)
        for (int32_t x = 0; x < W; x += g) {
            // Errors are never negative, so starting at -1 lets the first pixel of the cell win;
            // on a tie the earlier pixel in row order stays.
            float sum = 0, worst = -1;
            int32_t count = 0, wi = y * W + x;
            for (int32_t yy = y; yy < std::min(H, y + g); ++yy)
                for (int32_t xx = x; xx < std::min(W, x + g); ++xx) {
                    const int32_t i = yy * W + xx;
                    const float e = err(size_t(i));
                    sum += e;
                    ++count;
                    if (e > worst) worst = e, wi = i;
                }
            // The cell's mean decides whether it is a candidate, but the dab is centred on its
            // worst pixel. One bad pixel in an otherwise good cell is therefore not enough.
            if (sum / float(count) > St.Threshold) {
                if (cand.size() == cand.capacity()) cand.reserve(std::max<size_t>(1024, 2 * cand.size()));
                cand.push_back(wi);
            }
        }
    const int32_t n = static_cast<int32_t>(cand.size());
    // Fisher-Yates shuffle, so dabs do not overlap in scan order. It relies on Rnd.Int(i + 1)
    // staying within 0..i; lists of 0 or 1 entries draw nothing.
    for (int32_t i = n - 1; i >= 1; --i) std::swap(cand[size_t(i)], cand[size_t(Rnd.Int(i + 1))]);

    const float halfLen = St.MaxLen * R * 0.5f * LenMul;
    const float thick = 0.06f * St.Thickness;
    for (int32_t i = 0; i < n; ++i) {
        if (i % 1024 == 0) Tick(float(i) / float(n));
        const size_t p = size_t(cand[size_t(i)]);
        const int32_t bx = static_cast<int32_t>(p % size_t(W)), by = static_cast<int32_t>(p / size_t(W));
        const float fr = r0[p], fg = r1[p], fb = r2[p];
        // Checked again because an earlier dab may have repaired this pixel since the list was
        // built. The bar is twice the cell threshold, and a candidate dropped here uses no random
        // draw.
        if (Distance(c0[p], c1[p], c2[p], fr, fg, fb) < 2 * St.Threshold) continue;
        // Without a salience plane each candidate passes at full weight. Otherwise the byte
        // becomes a chance of painting: 51 gives 0.2, so about four in five such candidates are
        // dropped.
        const float sal = SalB.empty() ? 1.0f : float(SalB[p]) / 255;
        if (Rnd.Next() > sal) continue;
        const float cx = float(bx) + 0.5f, cy = float(by) + 0.5f;
        const auto [dx, dy] = FlowAt(cx, cy);
        int32_t ext[2] = {0, 0};
        // Walks forward, then backward, in pixel steps along a straight line; the direction is
        // read once at the centre and does not bend with the flow. Each ext entry counts the steps
        // accepted on that side.
        for (int side = 0; side < 2; ++side) {
            const float s = side == 0 ? 1.0f : -1.0f;
            int32_t t = 0;
            while (float(t) < halfLen) {
                const float x = cx + s * float(t + 1) * dx, y = cy + s * float(t + 1) * dy;
                if (x < 0 || y < 0 || x >= float(W) || y >= float(H)) break;
                const size_t q = size_t(static_cast<int32_t>(y)) * W + size_t(static_cast<int32_t>(x));
                // Compares reference with reference, not with the canvas, so the dab ends where
                // the picture's own colour leaves that of the centre. The negated test also stops
                // on NaN.
                if (!(Distance(r0[q], r1[q], r2[q], fr, fg, fb) <= 0.5f * St.EdgeStop)) break;
                ++t;
            }
            ext[side] = t;
        }
        const int32_t ef = ext[0], eb = ext[1];
        // Drops dabs shorter than their nominal width: with R = 3 the two sides must reach 6 steps
        // together.
        if (float(ef + eb) < 2 * R) continue;
        float gain = 0;
        int32_t samples = 0;
        for (int32_t t = -eb; t <= ef; ++t) {
            const int32_t qx = std::clamp(static_cast<int32_t>(cx + float(t) * dx), 0, W - 1);
            const int32_t qy = std::clamp(static_cast<int32_t>(cy + float(t) * dy), 0, H - 1);
            const size_t q = size_t(qy) * W + size_t(qx);
            // Present error minus the error that would remain if this pixel took the centre's
            // reference colour. Pixels the dab would make worse count against it.
            gain += err(q) - Distance(fr, fg, fb, r0[q], r1[q], r2[q]);
            ++samples;
        }
        // The mean gain per sample must reach 1.2 times the threshold. With a threshold of 0.05
        // and 11 samples the sum must be at least 0.66.
        if (gain < 1.2f * St.Threshold * float(samples)) continue;
        // One factor for all three channels changes brightness but keeps their ratios, unless a
        // channel clips at 1. JitterV = 0.5 gives factors from 0.8 to 1.2.
        const float j = 1 + 0.4f * St.JitterV * (2 * Rnd.Next() - 1);
        const float col[3] = {std::clamp(fr * j, 0.0f, 1.0f), std::clamp(fg * j, 0.0f, 1.0f),
                              std::clamp(fb * j, 0.0f, 1.0f)};
        const float rr = std::max(1.0f, R * (0.8f + 0.3f * Rnd.Next()));
        // The dab is a capsule around the segment from its backward end (ax, ay) along (ddx, ddy);
        // the box below adds the radius and a soft rim, clipped to the picture.
        const float ax = cx - float(eb) * dx, ay = cy - float(eb) * dy;
        const float ddx = float(ef + eb) * dx, ddy = float(ef + eb) * dy;
        const float dd = ddx * ddx + ddy * ddy;
        const int32_t x0 = std::max(0, static_cast<int32_t>(std::floor(std::min(ax, ax + ddx) - rr - 1)));
        const int32_t x1 = std::min(W - 1, static_cast<int32_t>(std::ceil(std::max(ax, ax + ddx) + rr + 1)));
        const int32_t y0 = std::max(0, static_cast<int32_t>(std::floor(std::min(ay, ay + ddy) - rr - 1)));
        const int32_t y1 = std::min(H - 1, static_cast<int32_t>(std::ceil(std::max(ay, ay + ddy) + rr + 1)));
        for (int32_t y = y0; y <= y1; ++y)
            for (int32_t x = x0; x <= x1; ++x) {
                const float px = float(x) + 0.5f - ax, py = float(y) + 0.5f - ay;
                // Position of the nearest point on the segment. Clamping to 0..1 makes the ends
                // round, and the zero test avoids dividing by a segment without length.
                const float u = dd == 0 ? 0.0f : std::clamp((px * ddx + py * ddy) / dd, 0.0f, 1.0f);
                const float ex = px - u * ddx, ey = py - u * ddy;
                const float dist = std::sqrt(ex * ex + ey * ey);
                // Gives a rim one pixel wide. With rr = 2 the paint is opaque up to distance 1.5,
                // half strength at 2 and gone at 2.5.
                float a = rr + 0.5f - dist;
                if (!(a > 0)) continue;
                a = std::min(a, 1.0f);
                const size_t q = size_t(y) * W + size_t(x);
                c0[q] += (col[0] - c0[q]) * a;
                c1[q] += (col[1] - c1[q]) * a;
                c2[q] += (col[2] - c2[q]) * a;
                // Coverage keeps the larger value while height below accumulates, so overlapping
                // dabs pile up paint without pushing coverage past 1. The height profile falls
                // from 1 on the centre line to 0.4 at the rim.
                cov[q] = std::max(cov[q], a);
                const float k = dist / (rr + 0.5f);
                hgt[q] += (1 - 0.6f * (k * k)) * thick * a;
            }
        ++NLaid;
    }
}

// Box average onto an lw by lh grid, where f is the number of source pixels per output pixel on
// both axes.
FloatPlane Painter::DownPlane(const FloatPlane& a, int32_t lw, int32_t lh, float f) {
    FloatPlane out(size_t(lw) * size_t(lh));
    auto range = [f](int32_t i, int32_t size, int32_t& lo, int32_t& hi) {
        lo = std::min(static_cast<int32_t>(float(i) * f), size - 1);
        // Blocks are inclusive and meet without overlap. With f = 1.5, output 0 takes pixel 0,
        // output 1 takes pixels 1 to 2 and output 2 takes pixel 3; an empty block falls back to
        // one pixel.
        hi = std::min(static_cast<int32_t>(float(i + 1) * f) - 1, size - 1);
        if (hi < lo) hi = lo;
    };
    ParFor(lh, [&](int32_t l0, int32_t l1) {
        for (int32_t ly = l0; ly <= l1; ++ly) {
            int32_t ya, yb;
            range(ly, H, ya, yb);
            for (int32_t lx = 0; lx < lw; ++lx) {
                int32_t xa, xb;
                range(lx, W, xa, xb);
                double sum = 0;
                for (int32_t y = ya; y <= yb; ++y)
                    for (int32_t x = xa; x <= xb; ++x) sum += a[size_t(y) * W + size_t(x)];
                out[size_t(ly) * lw + size_t(lx)] =
                    static_cast<float>(sum / double(int64_t(yb - ya + 1) * int64_t(xb - xa + 1)));
            }
        }
    });
    return out;
}

// Smooths on a reduced grid and adds only the resulting change back at full size, so fine canvas
// texture survives. The steps depend on order: flatness is measured from Ref before Ref is
// released.
void Painter::FlatBlend() {
    if (St.FlatBlend <= 0) return;
    WaitRelief();
    FloatPlane flat(size_t(W) * size_t(H));
    ParFor(H, [&](int32_t y0, int32_t y1) {
        for (int32_t y = y0; y <= y1; ++y) {
            const int32_t yu = std::max(0, y - 1), yd = std::min(H - 1, y + 1);
            for (int32_t x = 0; x < W; ++x) {
                // Neighbour indices are clamped, so at the border the difference spans one pixel
                // instead of two.
                const int32_t xl = std::max(0, x - 1), xr = std::min(W - 1, x + 1);
                float s = 0;
                for (int c = 0; c < 3; ++c) {
                    const FloatPlane& r = *Ref[size_t(c)];
                    s += std::fabs(r[size_t(y) * W + size_t(xr)] - r[size_t(y) * W + size_t(xl)]) +
                         std::fabs(r[size_t(yd) * W + size_t(x)] - r[size_t(yu) * W + size_t(x)]);
                }
                flat[size_t(y) * W + size_t(x)] = s;
            }
        }
    });
    // Flatness was the last use of the reference here. After this point Ref holds null pointers,
    // so nothing may read it until it is set again.
    for (SharedFloats& r : Ref) r.reset();
    GaussBlur(flat, W, H, 3 * U, Team);
    // Turns gradient into blend weight: full FlatBlend up to 0.01, none from 0.06 on, and half of
    // it at 0.035.
    for (float& v : flat) v = (1 - Smooth((v - 0.01f) / 0.05f)) * St.FlatBlend;

    float f = std::max(1.0f, U);
    const int32_t lw = std::max(1, static_cast<int32_t>(std::nearbyint(float(W) / f)));
    const int32_t lh = std::max(1, static_cast<int32_t>(std::nearbyint(float(H) / f)));
    // Recomputed from the rounded width so that the columns span the picture exactly: W = 101 with
    // f = 2 gives lw = 50 and f = 2.02. Rows use the same factor.
    f = float(W) / float(lw);
    std::array<FloatPlane, 4> lo = {DownPlane(*Cv[0], lw, lh, f), DownPlane(*Cv[1], lw, lh, f),
                                    DownPlane(*Cv[2], lw, lh, f), DownPlane(*Hgt, lw, lh, f)};
    const FloatPlane flatLo = DownPlane(flat, lw, lh, f);
    std::array<FloatPlane, 4> dl;
    for (FloatPlane& d : dl) d.assign(size_t(lw) * size_t(lh), 0.0f);

    auto dirAt = [&](float x, float y) {
        const int32_t px = std::min(W - 1, static_cast<int32_t>(x * f));
        const int32_t py = std::min(H - 1, static_cast<int32_t>(y * f));
        return Tan(py * W + px);
    };
    ParFor(lh, [&](int32_t l0, int32_t l1) {
        for (int32_t ly = l0; ly <= l1; ++ly)
            for (int32_t lx = 0; lx < lw; ++lx) {
                const size_t gi = size_t(ly) * lw + size_t(lx);
                // Cells with almost no flatness keep their zero delta and skip the walk.
                if (!(flatLo[gi] >= 0.02f)) continue;
                float acc[4] = {lo[0][gi], lo[1][gi], lo[2][gi], lo[3][gi]};
                float wsum = 1;
                for (int side = 0; side < 2; ++side) {
                    float px = float(lx) + 0.5f, py = float(ly) + 0.5f;
                    auto [ux, uy] = dirAt(px, py);
                    if (side == 1) ux = -ux, uy = -uy;
                    for (int32_t k = 1; k <= 10; ++k) {
                        auto [vx, vy] = dirAt(px, py);
                        // The stored direction has no sense of forward or back, so it is flipped
                        // to agree with the previous step; otherwise the walk could turn round on
                        // itself.
                        if (vx * ux + vy * uy < 0) vx = -vx, vy = -vy;
                        ux = vx, uy = vy;
                        px += ux, py += uy;
                        if (px < 0 || py < 0 || px >= float(lw) || py >= float(lh)) break;
                        const size_t g2 = size_t(static_cast<int32_t>(py)) * lw + size_t(static_cast<int32_t>(px));
                        // Weight falls from 10/11 at the first step to 1/11 at the tenth, and is
                        // scaled by flatness there so that detailed areas bleed in little.
                        const float w = (1 - float(k) / 11) * flatLo[g2];
                        for (int c = 0; c < 4; ++c) acc[c] += w * lo[size_t(c)][g2];
                        wsum += w;
                    }
                }
                // Stores the change, not the smoothed value. Since lo is only read and each cell
                // writes its own dl entry, the rows can run in parallel.
                for (int c = 0; c < 4; ++c) dl[size_t(c)][gi] = acc[c] / wsum - lo[size_t(c)][gi];
            }
    });

    std::vector<int32_t> x0(static_cast<size_t>(W));
    std::vector<float> fx0(static_cast<size_t>(W));
    // Stopping just short of the last cell keeps the right and lower neighbours inside the grid:
    // lw = 50 caps the index at 48 with a fraction of 0.999.
    const float xmax = std::max(0.0f, float(lw) - 1.001f), ymax = std::max(0.0f, float(lh) - 1.001f);
    for (int32_t x = 0; x < W; ++x) {
        // Maps pixel centres to cell centres. With f = 2, x = 3 gives 1.25, which is cell 1 with a
        // quarter of cell 2.
        const float t = std::clamp((float(x) + 0.5f) / f - 0.5f, 0.0f, xmax);
        x0[size_t(x)] = static_cast<int32_t>(t);
        fx0[size_t(x)] = t - float(x0[size_t(x)]);
    }
    std::array<FloatPlane*, 4> planes = {Cv[0].get(), Cv[1].get(), Cv[2].get(), Hgt.get()};
    ParFor(H, [&](int32_t ya, int32_t yb) {
        for (int32_t y = ya; y <= yb; ++y) {
            const float t = std::clamp((float(y) + 0.5f) / f - 0.5f, 0.0f, ymax);
            const int32_t y0 = static_cast<int32_t>(t);
            const float fy = t - float(y0);
            for (int32_t x = 0; x < W; ++x) {
                const size_t i = size_t(y) * W + size_t(x);
                const float wgt = flat[i];
                if (!(wgt >= 0.02f)) continue;
                const size_t a = size_t(y0) * lw + size_t(x0[size_t(x)]);
                const float fx = fx0[size_t(x)];
                for (int c = 0; c < 4; ++c) {
                    const FloatPlane& d = dl[size_t(c)];
                    float v;
                    // A grid one cell wide or high has no neighbour on that axis, so these cases
                    // avoid reading past the plane.
                    if (lw < 2) v = d[a];
                    else if (lh < 2) v = (1 - fx) * d[a] + fx * d[a + 1];
                    else
                        v = (1 - fy) * ((1 - fx) * d[a] + fx * d[a + 1]) +
                            fy * ((1 - fx) * d[a + size_t(lw)] + fx * d[a + size_t(lw) + 1]);
                    (*planes[size_t(c)])[i] += v * wgt;
                }
            }
        }
    });
}

} // namespace tq::classic
