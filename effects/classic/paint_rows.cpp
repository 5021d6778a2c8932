/*
 * Rasterises one stroke inside its bounding box, in passes over rows. The first pass gives each
 * reached pixel its position along and across the path; the second turns bristle data at that
 * position into coverage, colour and an error estimate; a last pass completes pixels whose colour
 * work was put off. The passes share the painter's box-sized buffers and the row extents RowL and
 * RowR, so they must run in this order for the same stamp. Team tasks get separate rows, hence
 * write separate pixels.
 */
#include "effects/classic/paint_rows.h"

#include "effects/classic/canvas_cell.h"
#include "effects/classic/paint_tiles.h"
#include "effects/classic/painter.h"
#include "effects/classic/pigment.h"
#include "effects/classic/stroke_acceptance.h"
#include "effects/classic/unit_tables.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace tq::classic {

namespace {

float Smooth(float x) {
    if (x <= 0) return 0;
    if (x >= 1) return 1;
    return x * x * (3 - 2 * x);
}

// Not scaled to 0..1; callers multiply by 0.57735 where they need that.
float Distance3(float a0, float a1, float a2, float b0, float b1, float b2) {
    const float d0 = a0 - b0, d1 = a1 - b1, d2 = a2 - b2;
    return std::sqrt(d0 * d0 + d1 * d1 + d2 * d2);
}

// Bilinear sample of the 512 x 512 grain at (column a, row b), wrapping.
float GrainBilinear(const float* g, float a, float b) {
    // The cast truncates toward 0, so the weights stay within 0..1 only for coordinates of at
    // least 0. The masks do the wrapping.
    const int32_t c0 = static_cast<int32_t>(a), r0 = static_cast<int32_t>(b);
    const float fa = a - float(c0), fb = b - float(r0);
    const int32_t ca = c0 & 511, cb = (c0 + 1) & 511, ra = r0 & 511, rb = (r0 + 1) & 511;
    return (1 - fb) * ((1 - fa) * g[ra * 512 + ca] + fa * g[ra * 512 + cb]) +
           fb * ((1 - fa) * g[rb * 512 + ca] + fa * g[rb * 512 + cb]);
}

} // namespace

// Small boxes, under 1500 pixels, stay on the calling thread. The product is taken in 64 bits
// against overflow.
void PaintRows::ParUV(const Polyline& path, const std::vector<float>& s, float reach, int32_t x0, int32_t y0,
                      int32_t x1, int32_t y1) {
    Painter& p = painter_;
    if (p.Team && p.Team->Size() >= 2 && int64_t(p.BW) * p.BH >= 1500) TeamUV(path, s, reach, x0, y0, x1, y1);
    else UVRows(path, s, reach, x0, y0, x1, y0, y1);
}

void PaintRows::TeamUV(const Polyline& path, const std::vector<float>& s, float reach, int32_t x0, int32_t y0,
                       int32_t x1, int32_t y1) {
    Painter& p = painter_;
    (void)y1;
    // One reference in the closure keeps the team call free of allocations.
    struct Args {
        const Polyline& path;
        const std::vector<float>& s;
        float reach;
        int32_t x0, y0, x1, n;
    } args{path, s, reach, x0, y0, x1, std::min(p.BH, 2 * p.Team->Size())};
    p.Team->Run(args.n, [this, &args](int32_t a) {
        // Whole-number division shares the rows without gap or overlap: 10 rows in 4 bands give
        // 0-1, 2-4, 5-6 and 7-9.
        const int32_t lo = args.y0 + static_cast<int32_t>(int64_t(a) * painter_.BH / args.n);
        const int32_t hi = args.y0 + static_cast<int32_t>(int64_t(a + 1) * painter_.BH / args.n) - 1;
        if (hi >= lo) UVRows(args.path, args.s, args.reach, args.x0, args.y0, args.x1, lo, hi);
    });
}

// Visits the path segment by segment and lets the nearest segment own a pixel. Rather than test
// the whole box, it solves for the part of each row inside the segment's strip. The path must hold
// at least one point, and the row extents must be reset beforehand because they are only widened
// here.
void PaintRows::UVRows(const Polyline& path, const std::vector<float>& s, float reach, int32_t x0, int32_t y0,
                       int32_t x1, int32_t row0, int32_t row1) {
    Painter& p = painter_;
    const int32_t n = static_cast<int32_t>(path.size());
    for (int32_t i = 0; i <= std::max(n - 2, 0); ++i) {
        const float px = path[size_t(i)].X, py = path[size_t(i)].Y;
        float dx, dy;
        if (n >= 2) {
            dx = path[size_t(i) + 1].X - px, dy = path[size_t(i) + 1].Y - py;
        } else {
            const auto [fx, fy] = p.FlowAt(px, py);
            // A single point has no direction, so a tiny segment along the flow supplies one.
            dx = 0.01f * fx, dy = 0.01f * fy;
        }
        const float len = std::sqrt(dx * dx + dy * dy);
        if (len < 1e-6f) continue;
        dx /= len, dy /= len;
        // At the path's ends the strip runs on by the full reach; at inner joints JoinReach sets
        // how far it goes past the corner.
        const float lo = -(i == 0 ? reach : JoinReach(path[size_t(i) - 1], path[size_t(i)], path[size_t(i) + 1], reach));
        const float hi =
            len + (i < n - 2 ? JoinReach(path[size_t(i)], path[size_t(i) + 1], path[size_t(i) + 2], reach) : reach);
        const float ey = py + len * dy;
        // Limiting the rows to row0..row1 is what keeps parallel bands apart.
        const int32_t ra = std::max(static_cast<int32_t>(std::floor(std::min(py, ey) - reach)), row0);
        const int32_t rb = std::min(static_cast<int32_t>(std::ceil(std::max(py, ey) + reach)), row1);
        for (int32_t j = ra; j <= rb; ++j) {
            const float k = float(j) + 0.5f - py;
            float l = float(x0) - px, m = float(x1 + 1) - px;
            if (std::fabs(dx) > 1e-6f) {
                // Bounds of q from lo <= dx * q + dy * k <= hi. For dx = 1, length 10 and reach 5
                // at a path end on both sides, q runs from -5 to 15.
                const float a = (lo - dy * k) / dx, b = (hi - dy * k) / dx;
                l = std::max(l, std::min(a, b)), m = std::min(m, std::max(a, b));
            } else if (dy * k < lo || dy * k > hi) {
                continue;
            }
            if (std::fabs(dy) > 1e-6f) {
                const float a = (dx * k - reach) / dy, b = (dx * k + reach) / dy;
                l = std::max(l, std::min(a, b)), m = std::min(m, std::max(a, b));
            } else if (std::fabs(dx * k) > reach) {
                continue;
            }
            if (l > m) continue;
            const int32_t xa = std::max(static_cast<int32_t>(std::floor(px + l - 0.5f)), x0);
            const int32_t xb = std::min(static_cast<int32_t>(std::ceil(px + m - 0.5f)), x1);
            if (xa > xb) continue;
            const size_t row = size_t(j - y0);
            // The extents may include pixels that fail the distance test below, so later passes
            // must check the stamp as well.
            p.RowL[row] = std::min(p.RowL[row], xa);
            p.RowR[row] = std::max(p.RowR[row], xb);
            for (int32_t x = xa; x <= xb; ++x) {
                const float q = float(x) + 0.5f - px;
                float along = dy * k + dx * q;
                const float across = dx * k - dy * q;
                float d;
                if (along < 0) d = std::sqrt(along * along + across * across);
                else if (along > len) d = std::sqrt((along - len) * (along - len) + across * across);
                else d = std::fabs(across);
                const size_t idx = row * size_t(p.BW) + size_t(x - x0);
                // A mark equal to Stamp means this stroke already wrote the pixel; older marks
                // count as empty, which saves clearing the buffers. On equal distance the earlier
                // segment stays.
                if (!(d <= reach) || (p.SMark[idx] == p.Stamp && !(d < p.SDist[idx]))) continue;
                p.SMark[idx] = p.Stamp;
                p.SDist[idx] = d;
                // Past an inner joint the position is held at the corner, so it can't run into the
                // next segment's range. At the path's ends it runs on: 3 pixels before the first
                // point gives -3 plus s[0].
                if (along < 0 && i >= 1) along = 0;
                else if (along > len && i < n - 2) along = len;
                p.SU[idx] = along + s[size_t(i)];
                p.SV[idx] = across;
            }
        }
    }
}

// Cuts the rows into bands of about equal pixel count rather than equal height, as the rows of a
// slanted or curved stroke differ in length. total must be the sum of the row extents.
void PaintRows::TeamRows(const StrokeLay& lay, bool finish, int64_t total) {
    Painter& p = painter_;
    const int32_t n = std::min(p.BH, 4 * p.Team->Size());
    if (p.RowCuts.size() < size_t(n) + 1) p.RowCuts.resize(size_t(n) + 1);
    // Cuts that are never reached stay at BH and make empty bands.
    std::fill(p.RowCuts.begin(), p.RowCuts.begin() + n + 1, p.BH);
    p.RowCuts[0] = 0;
    int32_t k = 1;
    int64_t acc = 0;
    for (int32_t y = 0; y < p.BH && k < n; ++y) {
        // Ten rows of 10 pixels in 4 bands pass 25, 50 and 75 after rows 2, 4 and 7, so the cuts
        // are 3, 5 and 8.
        if (p.RowR[size_t(y)] >= p.RowL[size_t(y)]) acc += p.RowR[size_t(y)] - p.RowL[size_t(y)] + 1;
        while (k < n && acc * n >= total * k) p.RowCuts[size_t(k++)] = y + 1;
    }
    struct Args {
        const StrokeLay& lay;
        bool finish;
    } args{lay, finish};
    p.Team->Run(n, [this, &args](int32_t a) {
        const int32_t lo = painter_.RowCuts[size_t(a)], hi = painter_.RowCuts[size_t(a) + 1] - 1;
        // One long row can pass several cuts at once, which leaves bands without rows.
        if (hi < lo) return;
        if (args.finish) FinishRows(args.lay, lo, hi);
        else LayRows(args.lay, lo, hi);
    });
}

// For each pixel, interpolates the nearby tufts between two stations along the stroke, then
// narrows coverage by landing, grain edge and dryness. Slopes are carried along with the depth
// because the edge's sharpness comes from them.
void PaintRows::LayRows(const StrokeLay& lay, int32_t row0, int32_t row1) {
    Painter& p = painter_;
    const float* grain = p.Grain->data();
    const int32_t ntu = lay.NTu;
    // Keeps station k + 1 inside the tables: with NU = 10, s ends at 8.999, so k is at most 8.
    const float lastS = float(lay.NU) - 1.001f;
    for (int32_t y = row0; y <= row1; ++y) {
        const int32_t cy = y + lay.Y0;
        for (int32_t x = p.RowL[size_t(y)]; x <= p.RowR[size_t(y)]; ++x) {
            const size_t i = size_t(y) * p.BW + size_t(x - lay.X0);
            // Cleared before any skip, so pixels left out don't show an earlier stroke's coverage.
            p.SA[i] = 0, p.SCv[i] = 0;
            if (p.SMark[i] != p.Stamp || !(p.SDist[i] <= lay.Reach)) continue;
            const float u = p.SU[i], v = p.SV[i];
            const float s = (u - lay.UMin) * lay.InvDU;
            if (s < 0 || s > lastS) continue;
            const int32_t k = static_cast<int32_t>(s);
            const float f = s - float(k);
            const size_t o0 = size_t(k) * ntu, o1 = size_t(k + 1) * ntu;
            auto lerp = [&](const std::vector<float>& a, int32_t t) {
                return a[o0 + size_t(t)] + (a[o1 + size_t(t)] - a[o0 + size_t(t)]) * f;
            };
            // Maps v to the nearest tuft: with 21 tufts, v = 0 gives 10, the middle one. Far
            // outside the width the loop below has no tufts and the pixel is dropped.
            const int32_t c = static_cast<int32_t>(
                std::nearbyint(0.5f * (v / (lay.Rad * p.KSpl[size_t(k)]) + 1) * float(ntu) - 0.5f));
            float sumE = 0, sumEB = 0, lip = 0, gu = 0, gv = 0, sumH = 0, cr = 0, cg = 0, cb = 0, sh = 0;
            for (int32_t t = std::max(c - 3, 0); t <= std::min(ntu - 1, c + 3); ++t) {
                const float pos = lerp(p.KPos, t);
                // Tufts may have different widths left and right; the minus sign keeps l from
                // going negative on the left.
                const float w = v > pos ? lerp(p.KIR, t) : -lerp(p.KIL, t);
                const float l = w * (v - pos);
                if (l >= 1) continue;
                const float b = lerp(p.KDep, t);
                if (b <= 0) continue;
                // A tuft is flat over the inner 55 per cent of its half-width and falls smoothly
                // to 0 at its border.
                const float cc = (1 - l) / 0.45f;
                const float d = cc >= 1 ? 1.0f : Smooth(cc);
                const float e = d * b;
                sumE += e;
                sumEB += e * b;
                lip += d * lerp(p.KLip, t);
                gu += (p.KDep[o1 + size_t(t)] - p.KDep[o0 + size_t(t)]) * d;
                // The slope of that smooth fall by the chain rule; the flat part adds none.
                if (cc < 1) gv += (1 / 0.45f) * -6.0f * b * cc * (1 - cc) * w;
                // The fourth power lets the strongest tuft rule the colour: contributions of 1 and
                // 0.5 weigh 1 and 1/16, so streaks stay distinct.
                const float e2 = e * e, hh = e2 * e2;
                sumH += hh;
                cr += hh * lerp(p.KR, t), cg += hh * lerp(p.KG, t), cb += hh * lerp(p.KB, t);
                sh += hh * p.TShade[size_t(t)];
            }
            if (sumE <= 0.01f) continue;
            // Landing.
            const int32_t li = std::clamp(static_cast<int32_t>(std::nearbyint(2 * v)) + lay.LandOff, 0, 2 * lay.LandOff);
            const float land = u - p.LandU[size_t(li)];
            const float am = land * lay.RampU;
            if (am <= 0) continue;
            if (am < 1) {
                const float b = Smooth(am);
                // Product rule for the ramped depth. It needs sumE before the next line scales it,
                // and DU turns the slope into one per station like the rest of gu.
                gu = b * gu + 6 * sumE * am * (1 - am) * lay.RampU * lay.DU;
                gv *= b, sumE *= b, sumEB *= b;
            }
            // p.Grain and edge.
            const float g = 0.55f * grain[((cy + p.WOffY) & 511) * 512 + ((x + p.WOffX) & 511)] +
                            0.45f * GrainBilinear(grain, v + lay.GOffV, 0.3f * u + lay.GOffU);
            float grad = std::sqrt(gv * gv + (gu * lay.InvDU) * (gu * lay.InvDU));
            const float level = sumE + 0.6f * g - 0.54f;
            // Level over slope estimates the distance to the edge in pixels. It uses the true
            // slope, so it comes before the floor of Sig.
            const float rim = level / std::max(grad, 0.0001f);
            if (grad < lay.Sig) grad = lay.Sig;
            // The outline lies at level 0, where coverage is one half; it goes from 0 to 1 over
            // about a pixel.
            float a = Smooth(level / grad + 0.5f);
            if (a <= 0) continue;
            // Dry break-up.
            const float depth = sumEB / sumE;
            float nn = 0.25f * g + 0.75f * GrainBilinear(grain, 0.8f * v + lay.GOffV, 0.12f * u + lay.GOffU);
            if (lay.Kind == 4) nn = 1 - nn;
            // Thin paint breaks up on the grain: at nn = 0.5 a depth of 0.6 gives full cover, 0.4
            // only about 0.18.
            a = a * Smooth(3 * (0.8f * (nn - 0.5f) + 1.6f * depth - 0.55f));
            if (a <= 0.002f) continue;
            p.SA[i] = a, p.SCv[i] = a;
            p.STmp[i] = lip * p.St.Thickness * lay.ThickMul;
            const float r = cr / sumH, gg = cg / sumH, bb = cb / sumH, shade = sh / sumH;
            float hide;
            // FinishPaint adds 0.15 to the luminance, and 0.15 / 0.33 is about 0.4545, so its th
            // must exceed 6 here and its result is just alpha. The stroke can thus be judged
            // without the costly colour work, which is wasted if it is rejected.
            if (lay.Check && lay.HdLoad * depth * 0.4545f > 6.01f) {
                p.SR[i] = r, p.SG[i] = gg, p.SB[i] = bb;
                // The negative sign marks the pixel as put off for FinishRows and carries the
                // depth; SVis holds the landing distance meanwhile.
                p.SHt[i] = -depth;
                p.SRim[i] = rim;
                p.SVis[i] = land;
                hide = a;
            } else {
                hide = FinishPaint(lay, x, cy, static_cast<int32_t>(i), r, gg, bb, rim, land, u, v, depth, a);
            }
            if (lay.Check) {
                const size_t pix = size_t(cy) * p.W + size_t(x);
                const float c0 = CanvasLoad(*p.Cv[0], pix), c1 = CanvasLoad(*p.Cv[1], pix), c2 = CanvasLoad(*p.Cv[2], pix),
                            cov = CanvasLoad(*p.Cov, pix);
                const float r0 = (*p.Ref[0])[pix], r1 = (*p.Ref[1])[pix], r2 = (*p.Ref[2])[pix];
                // The same measure as LayerPainting::PixelError, here for the canvas before the
                // stroke.
                p.SEo[i] = Distance3(c0, c1, c2, r0, r1, r2) * 0.57735f + (1 - cov) * p.BareW;
                // The forecast uses the test colour, not the one laid, so jitter and wet mixing
                // don't count against the stroke.
                const float n0 = c0 + hide * (p.TestR * shade - c0), n1 = c1 + hide * (p.TestG * shade - c1),
                            n2 = c2 + hide * (p.TestB * shade - c2);
                const float cov2 = cov + hide * (1 - cov);
                p.SEn[i] = Distance3(n0, n1, n2, r0, r1, r2) * 0.57735f + (1 - cov2) * p.BareW;
                p.SAl[i] = hide;
            }
        }
    }
}

// Completes what LayRows put off, from the values it stored. It must run before those buffers
// serve another stroke; FinishPaint replaces both the stored colour and the marked depth.
void PaintRows::FinishRows(const StrokeLay& lay, int32_t row0, int32_t row1) {
    Painter& p = painter_;
    for (int32_t y = row0; y <= row1; ++y)
        for (int32_t x = p.RowL[size_t(y)]; x <= p.RowR[size_t(y)]; ++x) {
            const size_t i = size_t(y) * p.BW + size_t(x - lay.X0);
            if (!(p.SA[i] > 0) || !(p.SHt[i] < 0)) continue;
            FinishPaint(lay, x, y + lay.Y0, static_cast<int32_t>(i), p.SR[i], p.SG[i], p.SB[i], p.SRim[i], p.SVis[i], p.SU[i],
                        p.SV[i], -p.SHt[i], p.SA[i]);
        }
}

// Mixes canvas paint into the stroke's colour, glazes the result over the canvas, and stores
// colour, height and paint grain for the pixel. Returns how far the stroke hides what lies below.
// The canvas itself is only read.
float PaintRows::FinishPaint(const StrokeLay& lay, int32_t x, int32_t y, int32_t i, float r, float g, float b,
                             float rim, float land, float u, float v, float depth, float alpha) {
    Painter& p = painter_;
    const size_t pix = size_t(y) * p.W + size_t(x);
    const float* grain = p.Grain->data();
    const float cov = CanvasLoad(*p.Cov, pix);
    const float c0 = CanvasLoad(*p.Cv[0], pix), c1 = CanvasLoad(*p.Cv[1], pix), c2 = CanvasLoad(*p.Cv[2], pix);
    // 1. Wet edge.
    if (lay.WetEdgeK > 0 && rim < 2 * lay.EdgeW && cov > 0 && p.Ref[0]) {
        const int32_t xl = std::max(0, x - 1), xr = std::min(p.W - 1, x + 1);
        const int32_t yu = std::max(0, y - 1), yd = std::min(p.H - 1, y + 1);
        float gs = 0;
        for (int c = 0; c < 3; ++c) {
            const FloatPlane& rf = *p.Ref[size_t(c)];
            gs += std::fabs(rf[size_t(y) * p.W + size_t(xr)] - rf[size_t(y) * p.W + size_t(xl)]) +
                  std::fabs(rf[size_t(yd) * p.W + size_t(x)] - rf[size_t(yu) * p.W + size_t(x)]);
        }
        const float flat = 1 - Smooth((gs * p.RefSigma * 0.5f - 0.04f) * 12);
        // Flat reference areas get a wider soft edge, up to 2 edge widths, and detailed ones 0.6.
        // The test rim < 2 * EdgeW therefore skips no pixel that would blend.
        float edge = 1 - Smooth(rim * lay.InvEdgeW / (1.4f * flat + 0.6f));
        const float err = Distance3(c0, c1, c2, (*p.Ref[0])[pix], (*p.Ref[1])[pix], (*p.Ref[2])[pix]) * 0.57735f;
        // Canvas that is already wrong is not dragged in: the blend fades from an error of 0.04
        // and is gone at 0.165.
        edge = edge * (1 - Smooth((err - 0.04f) * 8));
        const float gr = GrainBilinear(grain, 0.7f * v + lay.GOffV + 57, 0.04f * u + lay.GOffU);
        const float k = (0.7f * flat + 0.3f) * lay.WetEdgeK * cov * edge * (1.5f * gr + 0.25f);
        if (k > 0) MixPigment(r, g, b, c0, c1, c2, std::min(0.92f, k));
    }
    // 2. Landing pick-up.
    if (lay.LandK > 0 && land < lay.LandL && cov > 0) {
        // Pick-up fades as the two colours part, from a distance of 0.05 to none near 0.217.
        const float e = Smooth((Distance3(r, g, b, c0, c1, c2) * 0.57735f - 0.05f) * 6);
        const float g2 = GrainBilinear(grain, 0.7f * v + lay.GOffV + 91, 0.05f * u + lay.GOffU);
        // Falls with the square of the distance: half way through LandL a quarter of the pick-up
        // is left.
        const float q = 1 - std::max(0.0f, land) / lay.LandL;
        const float k = (g2 + 0.5f) * q * q * lay.LandK * cov * (1 - e);
        if (k > 0) MixPigment(r, g, b, c0, c1, c2, std::min(0.9f, k));
    }
    // 3. Glaze over the canvas.
    const CPTables& tb = ClassicTables();
    // Taken after both mixes, as lighter paint counts as more opaque; the 0.15 keeps dark paint
    // from having no body.
    const float lum = 0.2126f * tb.SrgbDecode[PigmentIndex(r)] + 0.7152f * tb.SrgbDecode[PigmentIndex(g)] +
                      0.0722f * tb.SrgbDecode[PigmentIndex(b)] + 0.15f;
    const float th = lay.HdLoad * depth * lum / 0.33f;
    if (th < 40) {
        r = GlazeLayer(r, c0, th);
        g = GlazeLayer(g, c1, th);
        b = GlazeLayer(b, c2, th);
    }
    // A th of 1 hides about 78 per cent; above 6 the remainder is negligible and the exponential
    // is saved.
    const float hide = alpha * (th > 6 ? 1.0f : 1 - std::exp(-1.5f * th));
    // 4-6.
    p.SR[size_t(i)] = r, p.SG[size_t(i)] = g, p.SB[size_t(i)] = b;
    // Height levels off at depth 1.8 and drops faster in thin paint: depth 0.4 counts as 0.4 * 0.5
    // = 0.2.
    p.SHt[size_t(i)] = 0.7f * p.St.Thickness * lay.ThickMul * std::min(depth, 1.8f) * std::min(1.0f, 1.25f * depth) *
                     alpha * lay.Op;
    const float tu = std::fabs(u - lay.UMin) * lay.PaintSU + lay.PaintOU;
    const float tv = std::fabs(v + lay.Reach + lay.VaryM) * lay.PaintS + lay.PaintOV;
    p.SGr[size_t(i)] = lay.PaintK * (lay.CutU || lay.CutV ? CutPaintAt(lay, tu, tv) : PaintTileAt(lay.PaintI, tu, tv));
    return hide;
}

} // namespace tq::classic
