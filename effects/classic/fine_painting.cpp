/*
 * Works straight on the painter's canvas colours and paint height in two passes. FineLayer looks
 * for grid cells where the canvas is still far from the reference, then lays soft dabs one by one
 * on the calling thread, each judged against the canvas the former ones left. FlatBlend turns the
 * reference's gradients into a weight, smooths reduced copies of the planes along the direction
 * field and adds just the change back. Past its first test FlatBlend drops the reference planes,
 * so FineLayer has to run before it.
 */
#include "effects/classic/fine_painting.h"

#include "effects/classic/gauss_blur.h"
#include "effects/classic/painter.h"

#include <algorithm>
#include <cmath>

namespace tq::classic {

namespace {

// The factor is 1 over the square root of 3, so black to white is 1 and a difference of 0.3 in all
// three channels counts as 0.3.
float Distance(float r1, float g1, float b1, float r2, float g2, float b2) {
    const float dr = r1 - r2, dg = g1 - g2, db = b1 - b2;
    return std::sqrt(dr * dr + dg * dg + db * db) * 0.57735f;
}

float Smooth(float x) {
    x = std::clamp(x, 0.0f, 1.0f);
    return x * x * (3 - 2 * x);
}

} // namespace

// Gathers at most one candidate per cell, then tests them in shuffled order. The tests that drop a
// candidate sit between random draws, so moving a test or a draw changes the random numbers that
// later dabs get.
void FinePainting::FineLayer(float R) {
    Painter& p = painter_;
    p.Commit.WaitRelief();
    const int32_t g = std::max(1, static_cast<int32_t>(std::nearbyint(p.St.GridFactor * R)));
    FloatPlane& c0 = *p.Cv[0];
    FloatPlane& c1 = *p.Cv[1];
    FloatPlane& c2 = *p.Cv[2];
    const FloatPlane& r0 = *p.Ref[0];
    const FloatPlane& r1 = *p.Ref[1];
    const FloatPlane& r2 = *p.Ref[2];
    FloatPlane& cov = *p.Cov;
    FloatPlane& hgt = *p.Hgt;
    auto err = [&](size_t i) { return Distance(c0[i], c1[i], c2[i], r0[i], r1[i], r2[i]); };

    std::vector<int32_t> cand;
    for (int32_t y = 0; y < p.H; y += g)
        for (int32_t x = 0; x < p.W; x += g) {
            float sum = 0, worst = -1;
            int32_t count = 0, wi = y * p.W + x;
            for (int32_t yy = y; yy < std::min(p.H, y + g); ++yy)
                for (int32_t xx = x; xx < std::min(p.W, x + g); ++xx) {
                    const int32_t i = yy * p.W + xx;
                    const float e = err(size_t(i));
                    sum += e;
                    ++count;
                    if (e > worst) worst = e, wi = i;
                }
            // The mean goes over the pixels really visited, as cells at the right and bottom
            // border can be cut short. The candidate itself is the cell's worst pixel, the first
            // in row order on a tie.
            if (sum / float(count) > p.St.Threshold) {
                if (cand.size() == cand.capacity()) cand.reserve(std::max<size_t>(1024, 2 * cand.size()));
                cand.push_back(wi);
            }
        }
    const int32_t n = static_cast<int32_t>(cand.size());
    for (int32_t i = n - 1; i >= 1; --i) std::swap(cand[size_t(i)], cand[size_t(p.Rnd.Int(i + 1))]);

    const float halfLen = p.St.MaxLen * R * 0.5f * p.LenMul;
    const float thick = 0.06f * p.St.Thickness;
    for (int32_t i = 0; i < n; ++i) {
        if (i % 1024 == 0) p.Tick(float(i) / float(n));
        const size_t pix = size_t(cand[size_t(i)]);
        const int32_t bx = static_cast<int32_t>(pix % size_t(p.W)), by = static_cast<int32_t>(pix / size_t(p.W));
        const float fr = r0[pix], fg = r1[pix], fb = r2[pix];
        // An earlier dab may have covered this pixel by now, so the error is measured anew. The
        // bar is twice that of the cell mean: with a threshold of 0.05, the pixel must be off by
        // at least 0.1.
        if (Distance(c0[pix], c1[pix], c2[pix], fr, fg, fb) < 2 * p.St.Threshold) continue;
        const float sal = p.SalB.empty() ? 1.0f : float(p.SalB[pix]) / 255;
        // Salience works as a chance: a byte of 51 gives 0.2, so a draw above 0.2 drops the dab.
        if (p.Rnd.Next() > sal) continue;
        const float cx = float(bx) + 0.5f, cy = float(by) + 0.5f;
        const auto [dx, dy] = p.FlowAt(cx, cy);
        // Walks from the centre to both sides in steps of the flow vector taken at the centre, so
        // the dab is straight. A side ends at the picture's border, at halfLen or where the
        // reference departs from the dab's own colour.
        int32_t ext[2] = {0, 0};
        for (int side = 0; side < 2; ++side) {
            const float s = side == 0 ? 1.0f : -1.0f;
            int32_t t = 0;
            while (float(t) < halfLen) {
                const float x = cx + s * float(t + 1) * dx, y = cy + s * float(t + 1) * dy;
                if (x < 0 || y < 0 || x >= float(p.W) || y >= float(p.H)) break;
                const size_t q = size_t(static_cast<int32_t>(y)) * p.W + size_t(static_cast<int32_t>(x));
                if (!(Distance(r0[q], r1[q], r2[q], fr, fg, fb) <= 0.5f * p.St.EdgeStop)) break;
                ++t;
            }
            ext[side] = t;
        }
        const int32_t ef = ext[0], eb = ext[1];
        if (float(ef + eb) < 2 * R) continue;
        float gain = 0;
        int32_t samples = 0;
        for (int32_t t = -eb; t <= ef; ++t) {
            const int32_t qx = std::clamp(static_cast<int32_t>(cx + float(t) * dx), 0, p.W - 1);
            const int32_t qy = std::clamp(static_cast<int32_t>(cy + float(t) * dy), 0, p.H - 1);
            const size_t q = size_t(qy) * p.W + size_t(qx);
            // Sums how much nearer the reference each sample on the axis would come with the dab's
            // colour: an error of 0.2 now and 0.05 after adds 0.15. The mean must reach 1.2 times
            // the threshold, so a dab that spoils as much as it mends is dropped.
            gain += err(q) - Distance(fr, fg, fb, r0[q], r1[q], r2[q]);
            ++samples;
        }
        if (gain < 1.2f * p.St.Threshold * float(samples)) continue;
        // One factor for the three channels shifts the brightness and mostly keeps the hue; with
        // JitterV 0.5 and draws from 0 to 1 it lies between 0.8 and 1.2.
        const float j = 1 + 0.4f * p.St.JitterV * (2 * p.Rnd.Next() - 1);
        const float col[3] = {std::clamp(fr * j, 0.0f, 1.0f), std::clamp(fg * j, 0.0f, 1.0f),
                              std::clamp(fb * j, 0.0f, 1.0f)};
        const float rr = std::max(1.0f, R * (0.8f + 0.3f * p.Rnd.Next()));
        const float ax = cx - float(eb) * dx, ay = cy - float(eb) * dy;
        const float ddx = float(ef + eb) * dx, ddy = float(ef + eb) * dy;
        const float dd = ddx * ddx + ddy * ddy;
        const int32_t x0 = std::max(0, static_cast<int32_t>(std::floor(std::min(ax, ax + ddx) - rr - 1)));
        const int32_t x1 = std::min(p.W - 1, static_cast<int32_t>(std::ceil(std::max(ax, ax + ddx) + rr + 1)));
        const int32_t y0 = std::max(0, static_cast<int32_t>(std::floor(std::min(ay, ay + ddy) - rr - 1)));
        const int32_t y1 = std::min(p.H - 1, static_cast<int32_t>(std::ceil(std::max(ay, ay + ddy) + rr + 1)));
        for (int32_t y = y0; y <= y1; ++y)
            for (int32_t x = x0; x <= x1; ++x) {
                const float px = float(x) + 0.5f - ax, py = float(y) + 0.5f - ay;
                // u is the nearest place on the axis, 0 at the back end and 1 at the front.
                // Clamping it gives the dab round ends, and an axis of zero length makes a disc
                // instead of a division by zero.
                const float u = dd == 0 ? 0.0f : std::clamp((px * ddx + py * ddy) / dd, 0.0f, 1.0f);
                const float ex = px - u * ddx, ey = py - u * ddy;
                const float dist = std::sqrt(ex * ex + ey * ey);
                // Opacity is full up to rr - 0.5 and fades to 0 at rr + 0.5: with rr 2, a pixel 2
                // away gets 0.5.
                float a = rr + 0.5f - dist;
                if (!(a > 0)) continue;
                a = std::min(a, 1.0f);
                const size_t q = size_t(y) * p.W + size_t(x);
                c0[q] += (col[0] - c0[q]) * a;
                c1[q] += (col[1] - c1[q]) * a;
                c2[q] += (col[2] - c2[q]) * a;
                // Coverage keeps the strongest dab, while height adds up. The height profile falls
                // from 1 on the axis to 0.4 at the outer edge, with 0.85 halfway.
                cov[q] = std::max(cov[q], a);
                const float k = dist / (rr + 0.5f);
                hgt[q] += (1 - 0.6f * (k * k)) * thick * a;
            }
        ++p.NLaid;
    }
}

FloatPlane FinePainting::DownPlane(const FloatPlane& a, int32_t lw, int32_t lh, float f) {
    Painter& p = painter_;
    FloatPlane out(size_t(lw) * size_t(lh));
    auto range = [f](int32_t i, int32_t size, int32_t& lo, int32_t& hi) {
        // With f 2.5, cell 0 is pixels 0 to 1 and cell 1 is 2 to 4. FlatBlend derives f from the
        // widths alone, so rows could run past the height and are held at the last one.
        lo = std::min(static_cast<int32_t>(float(i) * f), size - 1);
        hi = std::min(static_cast<int32_t>(float(i + 1) * f) - 1, size - 1);
        if (hi < lo) hi = lo;
    };
    p.ParFor(lh, [&](int32_t l0, int32_t l1) {
        for (int32_t ly = l0; ly <= l1; ++ly) {
            int32_t ya, yb;
            range(ly, p.H, ya, yb);
            for (int32_t lx = 0; lx < lw; ++lx) {
                int32_t xa, xb;
                range(lx, p.W, xa, xb);
                double sum = 0;
                for (int32_t y = ya; y <= yb; ++y)
                    for (int32_t x = xa; x <= xb; ++x) sum += a[size_t(y) * p.W + size_t(x)];
                out[size_t(ly) * lw + size_t(lx)] =
                    static_cast<float>(sum / double(int64_t(yb - ya + 1) * int64_t(xb - xa + 1)));
            }
        }
    });
    return out;
}

void FinePainting::FlatBlend() {
    Painter& p = painter_;
    if (p.St.FlatBlend <= 0) return;
    p.Commit.WaitRelief();
    FloatPlane flat(size_t(p.W) * size_t(p.H));
    p.ParFor(p.H, [&](int32_t y0, int32_t y1) {
        for (int32_t y = y0; y <= y1; ++y) {
            const int32_t yu = std::max(0, y - 1), yd = std::min(p.H - 1, y + 1);
            for (int32_t x = 0; x < p.W; ++x) {
                const int32_t xl = std::max(0, x - 1), xr = std::min(p.W - 1, x + 1);
                float s = 0;
                for (int c = 0; c < 3; ++c) {
                    const FloatPlane& r = *p.Ref[size_t(c)];
                    s += std::fabs(r[size_t(y) * p.W + size_t(xr)] - r[size_t(y) * p.W + size_t(xl)]) +
                         std::fabs(r[size_t(yd) * p.W + size_t(x)] - r[size_t(yu) * p.W + size_t(x)]);
                }
                flat[size_t(y) * p.W + size_t(x)] = s;
            }
        }
    });
    for (SharedFloats& r : p.Ref) r.reset();
    GaussBlur(flat, p.W, p.H, 3 * p.U, p.Team);
    // The weight is the full FlatBlend for a blurred gradient up to 0.01, half of it at 0.035 and
    // 0 from 0.06 on.
    for (float& v : flat) v = (1 - Smooth((v - 0.01f) / 0.05f)) * p.St.FlatBlend;

    float f = std::max(1.0f, p.U);
    const int32_t lw = std::max(1, static_cast<int32_t>(std::nearbyint(float(p.W) / f)));
    const int32_t lh = std::max(1, static_cast<int32_t>(std::nearbyint(float(p.H) / f)));
    // f is taken again from the rounded width so that the cells span it: 1000 pixels at U 3 give
    // 333 cells of about 3.003 pixels.
    f = float(p.W) / float(lw);
    std::array<FloatPlane, 4> lo = {DownPlane(*p.Cv[0], lw, lh, f), DownPlane(*p.Cv[1], lw, lh, f),
                                    DownPlane(*p.Cv[2], lw, lh, f), DownPlane(*p.Hgt, lw, lh, f)};
    const FloatPlane flatLo = DownPlane(flat, lw, lh, f);
    std::array<FloatPlane, 4> dl;
    for (FloatPlane& d : dl) d.assign(size_t(lw) * size_t(lh), 0.0f);

    auto dirAt = [&](float x, float y) {
        const int32_t px = std::min(p.W - 1, static_cast<int32_t>(x * f));
        const int32_t py = std::min(p.H - 1, static_cast<int32_t>(y * f));
        return p.Tan(py * p.W + px);
    };
    p.ParFor(lh, [&](int32_t l0, int32_t l1) {
        for (int32_t ly = l0; ly <= l1; ++ly)
            for (int32_t lx = 0; lx < lw; ++lx) {
                const size_t gi = size_t(ly) * lw + size_t(lx);
                if (!(flatLo[gi] >= 0.02f)) continue;
                float acc[4] = {lo[0][gi], lo[1][gi], lo[2][gi], lo[3][gi]};
                float wsum = 1;
                for (int side = 0; side < 2; ++side) {
                    float px = float(lx) + 0.5f, py = float(ly) + 0.5f;
                    auto [ux, uy] = dirAt(px, py);
                    if (side == 1) ux = -ux, uy = -uy;
                    for (int32_t k = 1; k <= 10; ++k) {
                        auto [vx, vy] = dirAt(px, py);
                        // A stroke direction has no sign, so the vector is flipped to agree with
                        // the last step; otherwise the walk could turn back on itself.
                        if (vx * ux + vy * uy < 0) vx = -vx, vy = -vy;
                        ux = vx, uy = vy;
                        px += ux, py += uy;
                        if (px < 0 || py < 0 || px >= float(lw) || py >= float(lh)) break;
                        const size_t g2 = size_t(static_cast<int32_t>(py)) * lw + size_t(static_cast<int32_t>(px));
                        // The weight falls from 10/11 at the first step to 1/11 at the tenth and
                        // is scaled by the flatness there, so detailed cells hardly mix in. The
                        // centre counts 1, which keeps wsum above zero.
                        const float w = (1 - float(k) / 11) * flatLo[g2];
                        for (int c = 0; c < 4; ++c) acc[c] += w * lo[size_t(c)][g2];
                        wsum += w;
                    }
                }
                // Keeps the change, not the smoothed value: added to the full-size planes, it
                // leaves detail finer than a cell in place.
                for (int c = 0; c < 4; ++c) dl[size_t(c)][gi] = acc[c] / wsum - lo[size_t(c)][gi];
            }
    });

    std::vector<int32_t> x0(static_cast<size_t>(p.W));
    std::vector<float> fx0(static_cast<size_t>(p.W));
    // The limit stays just under the last cell so that a + 1 is still in the row: with 4 cells, t
    // ends at 2.999 and x0 at 2.
    const float xmax = std::max(0.0f, float(lw) - 1.001f), ymax = std::max(0.0f, float(lh) - 1.001f);
    for (int32_t x = 0; x < p.W; ++x) {
        const float t = std::clamp((float(x) + 0.5f) / f - 0.5f, 0.0f, xmax);
        x0[size_t(x)] = static_cast<int32_t>(t);
        fx0[size_t(x)] = t - float(x0[size_t(x)]);
    }
    std::array<FloatPlane*, 4> planes = {p.Cv[0].get(), p.Cv[1].get(), p.Cv[2].get(), p.Hgt.get()};
    p.ParFor(p.H, [&](int32_t ya, int32_t yb) {
        for (int32_t y = ya; y <= yb; ++y) {
            const float t = std::clamp((float(y) + 0.5f) / f - 0.5f, 0.0f, ymax);
            const int32_t y0 = static_cast<int32_t>(t);
            const float fy = t - float(y0);
            for (int32_t x = 0; x < p.W; ++x) {
                const size_t i = size_t(y) * p.W + size_t(x);
                const float wgt = flat[i];
                if (!(wgt >= 0.02f)) continue;
                const size_t a = size_t(y0) * lw + size_t(x0[size_t(x)]);
                const float fx = fx0[size_t(x)];
                for (int c = 0; c < 4; ++c) {
                    const FloatPlane& d = dl[size_t(c)];
                    float v;
                    // One column has no right neighbour and one row no lower one, so these cases
                    // must not read past them.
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
