// One brush stroke of the painter: its path traced along the flow, the quick gain
// estimate, the full evaluation into the scratch buffers with the acceptance test,
// and the calls that chain them.
#include "effects/classic/stroke_evaluation.h"

#include "effects/classic/brush_model.h"
#include "effects/classic/canvas_cell.h"
#include "effects/classic/paint_rows.h"
#include "effects/classic/painter.h"
#include "effects/classic/stroke_acceptance.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace tq::classic {

namespace {

// The factor is about 1 / sqrt(3), so black against white, with channels from 0 to 1, gives a
// distance of 1.
float ColourDistance(float r1, float g1, float b1, float r2, float g2, float b2) {
    const float dr = r1 - r2, dg = g1 - g2, db = b1 - b2;
    return std::sqrt(dr * dr + dg * dg + db * db) * 0.57735f;
}

float SmoothStep01(float x) {
    if (x <= 0) return 0;
    if (x >= 1) return 1;
    return x * x * (3 - 2 * x);
}

template <class V>
void GrowTo(V& v, size_t need, size_t to) {
    if (v.size() < need) v.resize(to);
}

} // namespace

float JoinReach(PointF a, PointF b, PointF c, float reach) {
    const float e1x = b.X - a.X, e1y = b.Y - a.Y, e2x = c.X - b.X, e2y = c.Y - b.Y;
    const float l1 = std::sqrt(e1x * e1x + e1y * e1y), l2 = std::sqrt(e2x * e2x + e2y * e2y);
    if (l1 < 1e-6f || l2 < 1e-6f) return reach;
    // k is the cosine of the turn, and the root below is the tangent of half the angle: 0 straight
    // on, about 0.58 at 60 degrees and 1 at a right angle, where `reach` becomes the limit. The
    // 1e-6 keeps a full reversal from dividing by zero.
    const float k = std::clamp((e1x * e2x + e1y * e2y) / (l1 * l2), -1.0f, 1.0f);
    return std::min(reach, reach * std::sqrt((1 - k) / (1 + k + 1e-6f))) + 1.5f;
}

// Walks from the seed twice, along the flow and against it, in steps of s. Each step blends the
// heading with the local flow, limits the turn and tests the colours; a half ends at the first
// failed test or at lmax. The halves are joined through the seed and smoothed. If neither
// advances, the path is the seed alone.
Polyline StrokeEvaluation::TraceStroke(float x0, float y0, float rad, float cr, float cg, float cb) {
    Painter& p = painter_;
    const float s = std::max(1.0f, 0.35f * rad);
    // Turning by at most a per step s keeps the path about as wide as a circle of radius 2.5 * rad
    // or wider. At rad = 10 the step is 3.5 pixels and a is 0.14 radians.
    const float a = s / (2.5f * rad);
    const float lmax = 0.5f * p.St.MaxLen * rad * p.LenMul, lmin = 0.5f * p.St.MinLen * rad * p.LenMul;
    const float curv = p.St.Curvature;
    const float ca = std::cos(a), sa = std::sin(a);
    size_t count[2] = {0, 0};
    auto rotated = [&](float px, float py) {
        const auto [dx, dy] = p.FlowAt(px, py);
        return PointF{dx * p.RotC - dy * p.RotS, dx * p.RotS + dy * p.RotC};
    };
    for (int side = 0; side < 2; ++side) {
        Polyline& half = p.TrHalf[size_t(side)];
        PointF at{x0, y0};
        PointF d = rotated(at.X, at.Y);
        if (side == 1) d = PointF{-d.X, -d.Y};
        float len = 0;
        while (lmax > len) {
            PointF n = rotated(at.X, at.Y);
            // The flow counts as an axis without a sign: a vector pointing backwards is flipped,
            // so the path does not double back where the field changes sign.
            if (n.X * d.X + n.Y * d.Y < 0) n = PointF{-n.X, -n.Y};
            PointF v{d.X * (1 - curv) + n.X * curv, d.Y * (1 - curv) + n.Y * curv};
            const float vl = std::sqrt(v.X * v.X + v.Y * v.Y);
            if (vl < 1e-6f) break;
            v.X /= vl, v.Y /= vl;
            const float turn = std::atan2(d.X * v.Y - d.Y * v.X, d.X * v.X + d.Y * v.Y);
            if (std::fabs(turn) > a) {
                const float sn = turn > 0 ? sa : -sa;
                v = PointF{d.X * ca - d.Y * sn, d.X * sn + d.Y * ca};
            }
            d = v;
            at = PointF{at.X + d.X * s, at.Y + d.Y * s};
            float rr, rg, rb;
            if (!p.RefAt(at.X, at.Y, rr, rg, rb)) break;
            if (ColourDistance(rr, rg, rb, cr, cg, cb) > p.St.EdgeStop) break;
            // Past the minimum length the path also ends where the canvas is already closer to the
            // reference than the stroke colour. Missing coverage adds up to BareW to the canvas
            // error, so paths run on more readily over bare canvas.
            if (len >= lmin) {
                const int32_t x = static_cast<int32_t>(at.X), y = static_cast<int32_t>(at.Y);
                // A tracked painter notes the 8 by 8 tile it reads, so that a commit can tell
                // whether a later stroke changed it. Pixel (20, 9) lies in tile column 2 of tile
                // row 1.
                if (p.Track) p.TouchTile((y >> 3) * p.TilesW + (x >> 3));
                const size_t i = size_t(y) * p.W + size_t(x);
                const float err = ColourDistance(CanvasLoad(*p.Cv[0], i), CanvasLoad(*p.Cv[1], i),
                                                 CanvasLoad(*p.Cv[2], i), rr, rg, rb) +
                                  (1 - CanvasLoad(*p.Cov, i)) * p.BareW;
                if (ColourDistance(rr, rg, rb, cr, cg, cb) > err) break;
            }
            if (count[side] >= half.size()) half.resize(std::max<size_t>(64, 2 * count[side]));
            half[count[side]++] = at;
            len += s;
        }
    }
    Polyline pts;
    pts.reserve(count[0] + count[1] + 1);
    // The second half is reversed, so the points run from its far end through the seed to the end
    // of the first half.
    for (size_t i = count[1]; i-- > 0;) pts.push_back(p.TrHalf[1][i]);
    pts.push_back(PointF{x0, y0});
    for (size_t i = 0; i < count[0]; ++i) pts.push_back(p.TrHalf[0][i]);
    const size_t n = pts.size();
    if (n >= 3) {
        for (int pass = 0; pass < 3; ++pass) {
            if (p.TrTmp.size() < n) p.TrTmp.resize(2 * n);
            // Each pass weighs neighbours 1-2-1 from a copy, because updating in place would mix
            // smoothed and unsmoothed points. The two end points stay where they are.
            std::copy(pts.begin(), pts.end(), p.TrTmp.begin());
            for (size_t i = 1; i + 1 < n; ++i) {
                pts[i].X = (p.TrTmp[i - 1].X + 2 * p.TrTmp[i].X + p.TrTmp[i + 1].X) / 4;
                pts[i].Y = (p.TrTmp[i - 1].Y + 2 * p.TrTmp[i].Y + p.TrTmp[i + 1].Y) / 4;
            }
        }
    }
    return pts;
}

// Averages how much the error would fall if the test colour were blended in at the stroke's
// opacity, over three samples across the path at each point: the centre and 0.7 * rad to either
// side. Positive means improvement, and nothing is painted.
float StrokeEvaluation::StrokeGain(const Polyline& pts, float rad, float cr, float cg, float cb) {
    Painter& p = painter_;
    float op = p.St.Opacity;
    if (p.St.ThinDarks > 0) {
        // 2.2222222 is 1 / 0.45, so colours with a brightness of 0.45 or more keep the full
        // opacity. With ThinDarks = 0.5, black gets half of it.
        const float t = SmoothStep01(std::clamp((0.299f * cr + 0.587f * cg + 0.114f * cb) * 2.2222222f, 0.0f, 1.0f));
        op = op * (1 - (1 - t) * p.St.ThinDarks);
    }
    const int32_t n = static_cast<int32_t>(pts.size());
    double sum = 0;
    int64_t samples = 0;
    for (int32_t j = 0; j < n; ++j) {
        const PointF& a = pts[size_t(std::min(j + 1, n - 1))];
        const PointF& b = pts[size_t(std::max(j - 1, 0))];
        const float dx = a.X - b.X, dy = a.Y - b.Y;
        float ox = -dy, oy = dx;
        const float tl = std::sqrt(dx * dx + dy * dy);
        if (tl > 1e-6f) ox = ox / tl * 0.7f * rad, oy = oy / tl * 0.7f * rad;
        for (int k = -1; k <= 1; ++k) {
            const float sx = pts[size_t(j)].X + float(k) * ox, sy = pts[size_t(j)].Y + float(k) * oy;
            if (!(sx >= 0 && sx < float(p.W) && sy >= 0 && sy < float(p.H))) continue;
            const int32_t x = static_cast<int32_t>(sx), y = static_cast<int32_t>(sy);
            if (p.Track) p.TouchTile((y >> 3) * p.TilesW + (x >> 3));
            const size_t i = size_t(y) * p.W + size_t(x);
            const float c0 = CanvasLoad(*p.Cv[0], i), c1 = CanvasLoad(*p.Cv[1], i), c2 = CanvasLoad(*p.Cv[2], i);
            const float r0 = (*p.Ref[0])[i], r1 = (*p.Ref[1])[i], r2 = (*p.Ref[2])[i];
            const float n0 = c0 + (p.TestR - c0) * op, n1 = c1 + (p.TestG - c1) * op, n2 = c2 + (p.TestB - c2) * op;
            const float gain = ColourDistance(c0, c1, c2, r0, r1, r2) + (1 - CanvasLoad(*p.Cov, i)) * p.BareW * op -
                               ColourDistance(n0, n1, n2, r0, r1, r2);
            sum += gain;
            ++samples;
        }
    }
    // A path with no sample inside the picture gives 0, which StrokeSkipped lets through to the
    // full evaluation.
    return samples == 0 ? 0.0f : static_cast<float>(sum / double(samples));
}

// Leaves the stroke in the painter's scratch arrays and box fields, where KeepStroke picks it up,
// so an accepted stroke has to be committed before this painter evaluates another. False means an
// empty path, no usable brush or box, or a checked stroke that failed acceptance. The canvas is
// not blended here.
bool StrokeEvaluation::EvalStroke(const Polyline& pts, float rad, float cr, float cg, float cb, bool check,
                                  int32_t seed) {
    Painter& p = painter_;
    const size_t n = pts.size();
    if (n == 0) return false;
    if (!(rad > 0) || !std::isfinite(rad)) return false;  // no brush to paint with
    const float reach = 1.5f * rad + 2;
    float minX = pts[0].X, maxX = pts[0].X, minY = pts[0].Y, maxY = pts[0].Y;
    for (const PointF& pt : pts) {
        if (!std::isfinite(pt.X) || !std::isfinite(pt.Y)) return false;  // no box to paint in
        minX = std::min(minX, pt.X), maxX = std::max(maxX, pt.X);
        minY = std::min(minY, pt.Y), maxY = std::max(maxY, pt.Y);
    }
    // Clamped first, because casting a float outside the integer range is undefined.
    auto toInt = [](float v) { return static_cast<int32_t>(std::clamp(v, -1e9f, 1e9f)); };
    const int32_t x0 = std::max(0, toInt(std::floor(minX - reach)));
    const int32_t y0 = std::max(0, toInt(std::floor(minY - reach)));
    const int32_t x1 = std::min(p.W - 1, toInt(std::ceil(maxX + reach)));
    const int32_t y1 = std::min(p.H - 1, toInt(std::ceil(maxY + reach)));
    if (x1 < x0 || y1 < y0) return false;
    // 3. The box and its scratch.
    p.BX0 = x0, p.BY0 = y0, p.BW = x1 - x0 + 1, p.BH = y1 - y0 + 1;
    const size_t need = size_t(p.BW) * size_t(p.BH);
    for (std::vector<float>* v : {&p.SDist, &p.SU, &p.SV, &p.SR, &p.SG, &p.SB, &p.SEo, &p.SEn, &p.SAl})
        GrowTo(*v, need, 2 * need);
    for (std::vector<float>* v : {&p.SA, &p.SCv, &p.STmp, &p.SGr, &p.SHt, &p.SAh, &p.SRim, &p.SVis})
        GrowTo(*v, need, need + need / 4);
    if (p.SMark.size() < p.SDist.size()) p.SMark.assign(p.SDist.size(), 0);
    GrowTo(p.RowL, size_t(p.BH), 2 * size_t(p.BH));
    GrowTo(p.RowR, size_t(p.BH), 2 * size_t(p.BH));
    ++p.Stamp;
    std::fill(p.RowL.begin(), p.RowL.begin() + p.BH, INT_MAX);
    std::fill(p.RowR.begin(), p.RowR.begin() + p.BH, -1);
    // 4. Arc lengths.
    GrowTo(p.SSeg, n, 2 * n);
    p.SSeg[0] = 0;
    for (size_t i = 1; i < n; ++i) {
        const float dx = pts[i].X - pts[i - 1].X, dy = pts[i].Y - pts[i - 1].Y;
        p.SSeg[i] = p.SSeg[i - 1] + std::sqrt(dx * dx + dy * dy);
    }
    // 5. Footprint.
    PaintRows(p).ParUV(pts, p.SSeg, reach, x0, y0, x1, y1);
    if (p.Track) p.TouchRows();
    // 6. Brush model and tufts.
    const StrokeLay lay = BrushModel(p).BuildBrush(pts, rad, cr, cg, cb, check, seed);
    // 7. Paint rows.
    p.ParRows(lay, false);
    // 8. The errors before and after.
    double eo = 0, en = 0, al = 0;
    int64_t pixels = 0;
    for (int32_t r = 0; r < p.BH; ++r) {
        const int32_t l = p.RowL[size_t(r)], rt = p.RowR[size_t(r)];
        if (rt < l) continue;
        pixels += rt - l + 1;
        if (!check) continue;
        for (int32_t x = l; x <= rt; ++x) {
            const size_t i = size_t(r) * p.BW + size_t(x - x0);
            if (!(p.SA[i] > 0)) continue;
            // With quality 1, an error of 10 before and an alpha sum of 100, acceptance needs an
            // error after of at most 10 - 0.4 = 9.6.
            eo += p.SEo[i], en += p.SEn[i], al += p.SAl[i];
        }
    }
    // 9.
    ++p.NTried;
    p.NBox += pixels;
    // 10. Acceptance.
    if (check && !StrokeAccepted(eo, en, al, p.St.Quality)) return false;
    // 11.
    ++p.NLaid;
    if (check) p.ParRows(lay, true);
    // 12. Relief figures.
    double gw = 0, gs = 0;
    for (int32_t r = 0; r < p.BH; ++r)
        for (int32_t x = p.RowL[size_t(r)]; x <= p.RowR[size_t(r)]; ++x) {
            const size_t i = size_t(r) * p.BW + size_t(x - x0);
            if (!(p.SA[i] > 0)) continue;
            const double w = double(p.SHt[i]) * p.SA[i];
            gw += w;
            gs += w * p.SGr[i];
        }
    // The mean of SGr weighted by height and alpha, which ShapeRelief later subtracts. A stroke
    // without weight takes 0 instead of dividing by zero.
    p.SGvM = gw == 0 ? 0.0f : static_cast<float>(gs / gw);
    p.SPixels = pixels;
    // The blur size K follows the brush and is at least 1: rad = 8 with BrushTail = 0.25 gives 4.
    p.SJobK = std::max(1, static_cast<int32_t>(std::nearbyint(2 * rad * p.BrushTail)));
    p.SKeep = 1.0f;
    return true;
}

bool StrokeEvaluation::RunStroke(const StrokeCall& c) {
    Painter& p = painter_;
    p.RotC = c.RotC, p.RotS = c.RotS;
    p.TestR = c.TestR, p.TestG = c.TestG, p.TestB = c.TestB;
    p.TwoR = c.TwoR, p.TwoG = c.TwoG, p.TwoB = c.TwoB, p.HasTwo = c.HasTwo;
    const Polyline pts = TraceStroke(c.PX, c.PY, c.Wf, c.TestR, c.TestG, c.TestB);
    // The path was traced with the base radius Wf, while the gain and the paint use the painted
    // radius Wf * Wv.
    if (c.Check && StrokeSkipped(StrokeGain(pts, c.Wf * c.Wv, c.R, c.G, c.B))) {
        // PaintStroke does not set HasTwo itself, so a skipped stroke lowers it here rather than
        // leave its second colour switched on.
        p.HasTwo = false;
        ++p.NSkipped;
        return false;
    }
    return EvalStroke(pts, c.Wf * c.Wv, c.R, c.G, c.B, c.Check, c.Seed);
}

// Unlike RunStroke this sets neither rotation nor test and second colours; the values the painter
// holds at the call apply.
bool StrokeEvaluation::PaintStroke(const Polyline& pts, float rad, float cr, float cg, float cb, bool check,
                                   int32_t seed) {
    Painter& p = painter_;
    const bool kept = EvalStroke(pts, rad, cr, cg, cb, check, seed);
    if (kept) p.Commit.KeepStroke(p);
    return kept;
}

} // namespace tq::classic
