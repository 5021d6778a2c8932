/*
 * Finds straight edges in the source picture and draws them on the canvas as slightly uneven ruled
 * lines. VeduteLines thins the luminance gradient to edge pixels, follows them from the strongest
 * seeds and fits a segment to each chain. DrawVedute filters these segments and sends them to
 * VLine in a dark pass and then a light pass, and VLine blends straight into the colour planes.
 * The order of the segments matters, because a segment's index seeds its random variation.
 * Analysis uses ParFor, but tracing and drawing run in sequence, so the result does not depend on
 * how threads are scheduled.
 */
#include "effects/classic/city_view_lines.h"

#include "effects/classic/city_view_map.h"
#include "effects/classic/gauss_blur.h"
#include "effects/classic/painter.h"
#include "effects/classic/rgb_to_hsv.h"
#include "effects/classic/value_noise.h"

#include <algorithm>
#include <cmath>

namespace tq::classic {

namespace {

// Limits one chain, counting both directions from its seed; tracing stops when the point buffers
// are full.
constexpr int32_t kTracePoints = 4096;

float SmoothStep(float a, float b, float x) {
    const float t = std::min(1.0f, std::max(0.0f, (x - a) / (b - a)));
    return t * t * (3 - 2 * t);
}

// Under the default rounding mode halves go to the even number: 2.5 gives 2 and 3.5 gives 4.
int32_t RoundI(float v) { return static_cast<int32_t>(std::nearbyint(v)); }

} // namespace

void CityViewLines::PaintVedute() {
    painter_.Commit.WaitRelief();
    DrawVedute(VeduteLines());
}

std::vector<CityLine> CityViewLines::VeduteLines() {
    Painter& p = painter_;
    // A wider blur flattens an edge's gradient in proportion to its width. Multiplying by that
    // width makes the fixed contrast thresholds below mean much the same at any scale.
    const float s0 = std::max(0.8f, 0.7f * p.U), norm = 2.5f * s0;
    const float minLen = std::max(12.0f, 12 * p.U);
    const int32_t maxGap = RoundI(p.U) + 2;
    const size_t n = size_t(p.N);
    auto inside = [&](int32_t x, int32_t y) { return x >= 0 && x < p.W && y >= 0 && y < p.H; };

    // Luminance, its gradient and the thin edges.
    FloatPlane l(n);
    p.ParFor(p.H, [&](int32_t y0, int32_t y1) {
        for (size_t i = size_t(y0) * p.W; i < size_t(y1 + 1) * p.W; ++i) l[i] = float(p.SrcL[i]) / 255;
    });
    GaussBlur(l, p.W, p.H, s0, p.Team);
    FloatPlane gxp(n), gyp(n), mg(n);
    p.ParFor(p.H, [&](int32_t y0, int32_t y1) {
        for (int32_t y = y0; y <= y1; ++y) {
            const size_t row = size_t(y) * p.W, up = size_t(std::max(y - 1, 0)) * p.W;
            const size_t down = size_t(std::min(y + 1, p.H - 1)) * p.W;
            for (int32_t x = 0; x < p.W; ++x) {
                const float right = l[row + size_t(std::min(x + 1, p.W - 1))], left = l[row + size_t(std::max(x - 1, 0))];
                const float gx = norm * (right - left) / 2;
                const float gy = norm * (l[down + x] - l[up + x]) / 2;
                gxp[row + x] = gx, gyp[row + x] = gy, mg[row + x] = std::sqrt(gx * gx + gy * gy);
            }
        }
    });
    // Swapping with an empty temporary releases the luminance plane now, before the further
    // full-size planes are allocated.
    FloatPlane().swap(l);
    BytePlane edge(n, 0);
    p.ParFor(p.H, [&](int32_t y0, int32_t y1) {
        // The outermost pixels are left out because the test below reads a neighbour one pixel
        // away on either side.
        for (int32_t y = std::max(1, y0); y <= std::min(p.H - 2, y1); ++y)
            for (int32_t x = 1; x < p.W - 1; ++x) {
                const size_t i = size_t(y) * p.W + x;
                const float d = mg[i];
                if (!(d >= 0.05f)) continue;
                // Rounds the unit gradient to one of the eight neighbours: (0.95, 0.31) gives (1,
                // 0), while (0.8, 0.6) gives (1, 1). The 0.05 threshold above also rules out
                // division by zero.
                const int32_t ix = RoundI(gxp[i] / d), iy = RoundI(gyp[i] / d);
                // The mix of >= and > breaks ties: of two equal pixels side by side along the
                // gradient, just the one on the darker side stays, so the edge is thin.
                if (d >= mg[size_t(y + iy) * p.W + size_t(x + ix)] && d > mg[size_t(y - iy) * p.W + size_t(x - ix)])
                    edge[i] = 1;
            }
    });

    // Seeds by decreasing gradient (256 buckets, each in raster order).
    std::vector<int32_t> count(257, 0);
    // The gradient can exceed 1, hence the cap at 255. Using 255 minus the bucket puts strong
    // edges first: 0.5 falls in bucket 127 and sorts into slot 128.
    auto bucket = [&](size_t i) { return std::min(255, static_cast<int32_t>(255 * mg[i])); };
    for (size_t i = 0; i < n; ++i)
        if (edge[i]) ++count[size_t(255 - bucket(i)) + 1];
    // Counts were stored one slot up, so after this running sum count[b] is the start of slot b.
    // The fill below advances that start as it places seeds.
    for (int b = 1; b <= 256; ++b) count[size_t(b)] += count[size_t(b - 1)];
    std::vector<int32_t> seeds(static_cast<size_t>(count[256]));
    for (size_t i = 0; i < n; ++i)
        if (edge[i]) seeds[size_t(count[size_t(255 - bucket(i))]++)] = static_cast<int32_t>(i);

    // Tracing and fitting.
    BytePlane used(n, 0);
    std::vector<int32_t> px(kTracePoints), py(kTracePoints);
    std::vector<CityLine> segs;
    for (const int32_t seed : seeds) {
        if (used[size_t(seed)]) continue;
        const int32_t sx = seed % p.W, sy = seed / p.W;
        const float gx = gxp[size_t(seed)] / mg[size_t(seed)], gy = gyp[size_t(seed)] / mg[size_t(seed)];
        // The tangent is the seed's gradient turned by 90 degrees and stays fixed for the whole
        // chain, so curved edges soon drop out of the trace.
        const float tx = -gy, ty = gx;
        int32_t np = 0;
        px[0] = sx, py[0] = sy, np = 1;
        // Both directions append to the same buffers, so the points are not in order along the
        // line; the fit below does not need them to be.
        for (const float dir : {1.0f, -1.0f}) {
            float x = float(sx), y = float(sy);
            int32_t gap = 0;
            for (;;) {
                if (np >= kTracePoints) break;
                x += dir * tx, y += dir * ty;
                bool taken = false, out = false;
                // Looks at the expected pixel first, then one step towards the brighter side, then
                // one towards the darker side.
                for (const int32_t k : {0, 1, -1}) {
                    const int32_t cx = RoundI(x + float(k) * gx), cy = RoundI(y + float(k) * gy);
                    if (cx < 1 || cx > p.W - 2 || cy < 1 || cy > p.H - 2) {
                        out = true;
                        break;
                    }
                    const size_t c = size_t(cy) * p.W + size_t(cx);
                    // The dot product demands that the pixel's gradient lie within about 16
                    // degrees of the seed's (cosine above 0.96), which keeps crossing edges out.
                    if (edge[c] && !used[c] && mg[c] * 0.96f < gxp[c] * gx + gyp[c] * gy) {
                        px[size_t(np)] = cx, py[size_t(np)] = cy, ++np;
                        // Moves the trace half a pixel towards the match, so it can follow an edge
                        // whose direction differs slightly from the seed's.
                        x += float(k) / 2 * gx, y += float(k) / 2 * gy;
                        gap = 0;
                        taken = true;
                        break;
                    }
                }
                if (out) break;
                // Counts misses in a row, as a match resets gap. With U = 1, maxGap is 3 and the
                // fourth miss ends this direction.
                if (!taken && ++gap > maxGap) break;
            }
        }
        // A cheap test before the fit. The factor 0.7 allows for diagonals, which have about 0.71
        // pixels per unit of length; a minimum length of 12 needs at least 9 points.
        if (float(np) < 0.7f * minLen) continue;
        double mx = 0, my = 0;
        for (int32_t k = 0; k < np; ++k) mx += px[size_t(k)], my += py[size_t(k)];
        mx /= np, my /= np;
        double sxx = 0, syy = 0, sxy = 0;
        for (int32_t k = 0; k < np; ++k) {
            const double dx = px[size_t(k)] - mx, dy = py[size_t(k)] - my;
            sxx += dx * dx, syy += dy * dy, sxy += dx * dy;
        }
        // The angle of the main axis of the points' scatter. Unlike a fit of y on x, it also
        // handles vertical lines: sxx = sxy = 0 gives half of pi, or 90 degrees.
        const double theta = 0.5 * std::atan2(2 * sxy, sxx - syy);
        const float c = static_cast<float>(std::cos(theta)), s = static_cast<float>(std::sin(theta));
        const float fmx = static_cast<float>(mx), fmy = static_cast<float>(my);
        float tmin = 0, tmax = 0, perp = 0;
        double sumMg = 0;
        for (int32_t k = 0; k < np; ++k) {
            const float dx = float(px[size_t(k)]) - fmx, dy = float(py[size_t(k)]) - fmy;
            const float t = dx * c + dy * s;
            tmin = std::min(tmin, t), tmax = std::max(tmax, t);
            perp = std::max(perp, std::fabs(dy * c - dx * s));
            sumMg += mg[size_t(py[size_t(k)]) * p.W + size_t(px[size_t(k)])];
        }
        // Drops chains that are too short or have a point more than 1.3 pixels off the fitted
        // line, which means they bend.
        if (!(tmax - tmin >= minLen) || perp > 1.3f) continue;
        // Short lines are sampled 3U away on both sides. If both samples are blue or pale like
        // sky, the line is dropped, as it more likely belongs to a cloud than to a building.
        if (tmax - tmin < 30 * p.U) {
            int sky = 0;
            for (const float side : {1.0f, -1.0f}) {
                const int32_t qx = std::clamp(RoundI(fmx + side * 3 * p.U * -s), 0, p.W - 1);
                const int32_t qy = std::clamp(RoundI(fmy + side * 3 * p.U * c), 0, p.H - 1);
                const size_t q = size_t(qy) * p.W + size_t(qx);
                float h, sat, v;
                RGBToHSV(float((*p.SceneB[0])[q]) / 255, float((*p.SceneB[1])[q]) / 255, float((*p.SceneB[2])[q]) / 255, h,
                         sat, v);
                if ((h > 0.5f && h < 0.71f && sat > 0.1f && v > 0.4f) || (v > 0.62f && sat < 0.22f)) ++sky;
            }
            if (sky == 2) continue;
        }
        // Pixels are marked here, after acceptance, so rejected chains stay free for later seeds.
        // The 3 x 3 block also stops close parallel pixels from yielding the same line again.
        for (int32_t k = 0; k < np; ++k)
            for (int32_t dy = -1; dy <= 1; ++dy)
                for (int32_t dx = -1; dx <= 1; ++dx)
                    if (inside(px[size_t(k)] + dx, py[size_t(k)] + dy))
                        used[size_t(py[size_t(k)] + dy) * p.W + size_t(px[size_t(k)] + dx)] = 1;
        CityLine g;
        g.X1 = fmx + tmin * c, g.Y1 = fmy + tmin * s, g.X2 = fmx + tmax * c, g.Y2 = fmy + tmax * s;
        // Picks the normal that agrees with the seed's gradient, so (NX, NY) points to the
        // brighter side; DrawVedute relies on this to place shadow and light.
        if (c * gy - s * gx >= 0) g.NX = -s, g.NY = c;
        else g.NX = s, g.NY = -c;
        g.Contrast = static_cast<float>(sumMg / np);
        if (segs.size() == segs.capacity()) segs.reserve(std::max<size_t>(1024, 2 * segs.size()));
        segs.push_back(g);
    }
    return segs;
}

void CityViewLines::DrawVedute(const std::vector<CityLine>& segs) {
    Painter& p = painter_;
    const size_t n = size_t(p.N);
    auto inside = [&](int32_t x, int32_t y) { return x >= 0 && x < p.W && y >= 0 && y < p.H; };
    // Where steep lines are near, and the water mask.
    FloatPlane arch(n, 0.0f);
    for (const CityLine& g : segs) {
        // Segments with a slope below 0.3 (about 17 degrees) are not entered. The blur below turns
        // the rest into a measure of how near steep lines are.
        if (std::fabs(g.Y2 - g.Y1) < 0.3f * std::fabs(g.X2 - g.X1)) continue;
        const int32_t steps = std::max(1, RoundI(std::hypot(g.X2 - g.X1, g.Y2 - g.Y1)));
        for (int32_t k = 0; k <= steps; ++k) {
            const int32_t x = RoundI(g.X1 + (g.X2 - g.X1) * float(k) / float(steps));
            const int32_t y = RoundI(g.Y1 + (g.Y2 - g.Y1) * float(k) / float(steps));
            if (inside(x, y)) arch[size_t(y) * p.W + size_t(x)] = 1;
        }
    }
    GaussBlur(arch, p.W, p.H, 10 * p.U, p.Team);
    FloatPlane wm(n);
    p.ParFor(p.H, [&](int32_t y0, int32_t y1) {
        for (size_t i = size_t(y0) * p.W; i < size_t(y1 + 1) * p.W; ++i) wm[i] = p.WatB.empty() ? 0.0f : float(p.WatB[i]) / 255;
    });

    // The ruled lines: the shadow lines first, then the light ones.
    const VedutaMap* map = p.St.VMap;
    for (int pass = 0; pass < 2; ++pass)
        for (size_t i = 0; i < segs.size(); ++i) {
            const CityLine& g = segs[i];
            const float mx = (g.X1 + g.X2) / 2, my = (g.Y1 + g.Y2) / 2;
            const int32_t qx = RoundI(mx), qy = RoundI(my);
            if (!inside(qx, qy)) continue;
            const size_t at = size_t(qy) * p.W + size_t(qx);
            if (wm[at] > 0.3f) continue;
            // Nearly level lines are kept just where steep ones are close by, so isolated
            // horizontals are not ruled.
            if (std::fabs(g.Y2 - g.Y1) < 0.3f * std::fabs(g.X2 - g.X1) && !(arch[at] >= 0.006f)) continue;
            CPRandom rnd;
            // The generator restarts from the segment's index in both passes, so its shadow and
            // light lines get the same width. Unsigned arithmetic lets the product wrap without
            // signed overflow.
            rnd.Init(static_cast<int32_t>(static_cast<uint32_t>(i) * 7919u + static_cast<uint32_t>(p.St.Seed)));
            const float len = std::hypot(g.X2 - g.X1, g.Y2 - g.Y1);
            if (len < 40 * p.U && (*p.ImpB)[at] < 30) continue;
            // VeduteLines returns no segment shorter than 12 pixels, so len cannot be zero here.
            const float ux = (g.X2 - g.X1) / len, uy = (g.Y2 - g.Y1) / len;
            const float e1 = 2.5f * p.U * rnd.Next();
            const float e2 = 2.5f * p.U * rnd.Next();
            const float w = std::max(1.2f, 1.1f * p.U) * (0.85f + 0.4f * rnd.Next());
            // The midpoint is turned into a fraction of the full picture before the lookup. A
            // value of 1 cuts the opacity to 40%; without a map nothing is reduced.
            const float far = map ? map->At(map->Far, (mx + p.OffX) / p.FullW, (my + p.OffY) / p.FullH) : 0.0f;
            const float alpha =
                std::min(1.0f, (0.6f + 0.4f * SmoothStep(0.06f, 0.31f, g.Contrast)) * p.St.RuledLines) * (1 - 0.6f * far);
            const int32_t seed = static_cast<int32_t>(i);
            if (pass == 0) {
                // Shifts the shadow line against the normal, onto the darker side of the edge.
                const float o = 0.4f * w;
                VLine(g.X1 - ux * e1 - o * g.NX, g.Y1 - uy * e1 - o * g.NY, g.X2 + ux * e2 - o * g.NX,
                      g.Y2 + uy * e2 - o * g.NY, w, 0.64f, 0.6f, 0.55f, alpha, seed, true);
            } else if (g.Contrast > 0.14f) {
                // Reads the canvas a little way into the brighter side, as painted so far, so a
                // light line is added just where the paint there is already bright.
                const int32_t lx = std::clamp(RoundI(mx + 3 * p.U * g.NX), 0, p.W - 1);
                const int32_t ly = std::clamp(RoundI(my + 3 * p.U * g.NY), 0, p.H - 1);
                const size_t q = size_t(ly) * p.W + size_t(lx);
                const float r = (*p.Cv[0])[q], gr = (*p.Cv[1])[q], b = (*p.Cv[2])[q];
                if (0.299f * r + 0.587f * gr + 0.114f * b > 0.55f) {
                    const float o = 0.8f * w + 0.5f;
                    VLine(g.X1 + o * g.NX, g.Y1 + o * g.NY, g.X2 + o * g.NX, g.Y2 + o * g.NY, 0.8f * w, 0.6f + 0.4f * r,
                          0.576f + 0.4f * gr, 0.504f + 0.4f * b, 0.45f * alpha, seed, false);
                }
            }
        }
}

// Walks pixel by pixel along the line's longer axis and fills a short antialiased span across it
// at each step. Waviness, width and opacity come from sines whose phases are hashed from seed, so
// equal arguments give an equal line.
void CityViewLines::VLine(float x0, float y0, float x1, float y1, float wd, float cr, float cg, float cb,
                          float alpha, int32_t seed, bool shade) {
    Painter& p = painter_;
    const float len = std::hypot(x1 - x0, y1 - y0);
    if (len < 1) return;
    const float us = std::max(1.0f, p.U);
    float r[7];
    for (int k = 1; k <= 6; ++k) r[k] = CellHash(seed, k, 931);
    const float d0 = 2 * r[1] - 1, d1 = 2 * r[2] - 1, bowK = 2 * r[3] - 1;
    const float ph1 = 6.28f * r[4], ph2 = 6.28f * r[5], ph3 = 6.28f * r[6];
    const float amp = std::max(0.7f, 0.8f * p.U), hw0 = wd / 2;
    const bool alongY = std::fabs(y1 - y0) > std::fabs(x1 - x0);
    // From here a runs along the longer axis and b across it; the swap makes a rise. After the
    // length test above, major is greater than zero, so dividing by it is sound.
    float a0 = alongY ? y0 : x0, b0 = alongY ? x0 : y0, a1 = alongY ? y1 : x1, b1 = alongY ? x1 : y1;
    if (a1 < a0) std::swap(a0, a1), std::swap(b0, b1);
    const float major = a1 - a0, minor = b1 - b0, cosA = major / len;
    const float colour[3] = {cr, cg, cb};
    for (int32_t i = static_cast<int32_t>(std::ceil(a0)); i <= static_cast<int32_t>(std::floor(a1)); ++i) {
        const float s = (float(i) - a0) / major;
        const float c0 = b0 + s * minor;
        const float a = len * s / us;
        // The end offsets blend linearly, plus a parabola that is 0 at both ends and peaks at the
        // middle. Lines shorter than 120 us bow proportionally less.
        const float bow =
            ((1 - s) * d0 + s * d1) / 2 + 0.8f * bowK * 4 * s * (1 - s) * std::min(1.0f, len / (120 * us));
        const float off = bow + 0.55f * std::sin(0.21f * a + ph1) + 0.3f * std::sin(0.6f * a + ph2);
        // Dividing by cosA (0.71 to 1) turns a distance perpendicular to the line into one along
        // the pixel column or row being filled.
        const float c = c0 + amp * off / cosA;
        const float hw = hw0 * (0.82f + 0.3f * std::sin(ph2 + 0.13f * a) + 0.12f * std::sin(ph1 + 0.9f * a));
        // Fades the stroke where the slow sine falls below -0.6, like a pen running dry; op below
        // still keeps 30% of the opacity there.
        const float g = SmoothStep(-0.95f, -0.6f, std::sin(0.085f * a + ph3));
        const float f =
            0.72f + 0.28f * std::sin(0.11f * a + 1.7f * float(seed)) * std::sin(float(seed) + 0.031f * a);
        // Softens the tips: e is about 0.28 at either end and reaches 1 roughly 2 us further in.
        const float e = SmoothStep(0, 1, 0.35f + len * std::min(s, 1 - s) / (3 * us));
        const float op = alpha * (0.3f + 0.7f * g) * f * e;
        const int32_t j0 = static_cast<int32_t>(std::floor(c - hw / cosA - 1));
        const int32_t j1 = static_cast<int32_t>(std::ceil(c + hw / cosA + 1));
        for (int32_t j = j0; j <= j1; ++j) {
            // Coverage falls off over one pixel at the rim: a half width of 0.6 at distance 0.8
            // gives 0.3. The span above has a pixel to spare for this rim.
            float cov = hw + 0.5f - cosA * std::fabs(float(j) - c);
            if (!(cov > 0)) continue;
            cov = std::min(cov, 1.0f);
            const int32_t x = alongY ? j : i, y = alongY ? i : j;
            // Clipping per pixel lets lines run past the picture, as the random lengthening and
            // the wobble can carry them over the border.
            if (x < 0 || x >= p.W || y < 0 || y >= p.H) continue;
            const float ak = cov * op;
            const size_t at = size_t(y) * p.W + size_t(x);
            for (int k = 0; k < 3; ++k) {
                float& v = (*p.Cv[size_t(k)])[at];
                // Shading multiplies, so the paint's own variation shows through: 0.5 with colour
                // 0.64 and ak 0.5 becomes 0.41. Light lines mix towards their colour instead, as
                // multiplying by a value below 1 could not brighten.
                v = shade ? v * (1 + ak * (colour[k] - 1)) : v + ak * (colour[k] - v);
            }
        }
    }
}

} // namespace tq::classic
