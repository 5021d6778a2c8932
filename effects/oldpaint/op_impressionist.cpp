/*
 * Paints the source as brush strokes that follow its edges, from large to small as level falls.
 * Each sample measures the gradient at a random place, and an accepted one becomes an ImpStroke
 * with colour, direction, size and row range. Strokes of the upper levels are painted at once;
 * below 1500 they are gathered and painted together at the end of their level. Both ways go
 * through PaintStrokeBand, which OPTeam may run on several bands of rows at a time. The finished
 * canvas is sharpened three times.
 */
#include "effects/oldpaint/op_impressionist.h"

#include "effects/oldpaint/impressionist_cuts.h"
#include "effects/oldpaint/impressionist_filters.h"
#include "effects/oldpaint/old_painting_banks.h"
#include "effects/oldpaint/op_team.h"
#include "effects/oldpaint/painter_hooks.h"
#include "gfx/random.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace tq {

namespace {

// With refine, a batched place whose PaintDiff reaches this bound gets a stroke even if its
// gradient is weak.
constexpr int32_t kRepaintBound = 60;

} // namespace

ImpEnv MakeImpEnv(const OPImage& src, OPImage& dst, int32_t t3) {
    LoadOldBrushes();
    const OPBrush& brush = OldBrushes()[0];
    ImpEnv e;
    // The environment points at both pictures, so they must outlive it.
    e.Src = &src;
    e.Dst = &dst;
    e.BW = brush.W;
    e.BWdiv2 = brush.W / 2;
    e.BHdiv2 = brush.H / 2;
    e.T3 = t3;
    const size_t n = size_t(brush.W) * size_t(brush.H);
    e.BrA.resize(n);
    e.BrR.resize(n);
    for (size_t i = 0; i < n; ++i) {
        // The brush alpha is scaled by t3: alpha 200 with t3 = 128 gives 200 * 128 / 255 = 100.
        e.BrA[i] = uint8_t(std::min(brush.Px[i * 4 + 3] * t3 / 255, 255));
        e.BrR[i] = brush.Px[i * 4 + 2];
    }
    MarkBrushRows(e);
    return e;
}

void PaintStrokeNow(OPTeam& team, const ImpStroke& k, const ImpEnv& e) {
    const int32_t rows = k.YHi - k.YLo + 1;
    // A band has at least 8 rows, and a stroke with a work estimate under 40,000 stays on the
    // calling thread.
    const int32_t bands = std::min(team.Size(), rows / 8);
    if (bands < 2 || 4 * int64_t(k.wy2) * k.steps * k.wx2 <= 39999) {
        PaintStrokeBand(k, e, 0, e.Dst->H);
        return;
    }
    team.Run(bands, [&](int32_t b) {
        // Each band ends where the next begins, so no row is painted twice: 20 rows in 2 bands
        // split at YLo + 10.
        PaintStrokeBand(k, e, k.YLo + b * rows / bands, k.YLo + (b + 1) * rows / bands);
    });
}

// Here the whole canvas is split, not a single stroke. Each band goes through the strokes in list
// order, so overlapping strokes stack as if painted one after another.
void PaintStrokeBatch(OPTeam& team, const std::vector<ImpStroke>& batch, int32_t n, int64_t work, const ImpEnv& e) {
    if (n <= 0) return;
    const int32_t h = e.Dst->H;
    int32_t bands = std::min(4 * team.Size(), h);
    if (work < 50000 || team.Size() == 1) bands = 1;
    team.Run(bands, [&](int32_t b) {
        const int32_t y0 = int32_t(int64_t(b) * h / bands), y1 = int32_t(int64_t(b + 1) * h / bands);
        for (int32_t i = 0; i < n; ++i) PaintStrokeBand(batch[size_t(i)], e, y0, y1);
    });
}

void OPImpressionist(const OPImage& src, OPImage& dst, int32_t p1, int32_t p2, int32_t p3, int32_t p4, int32_t p5,
                     bool enlarge, const OPProgress& progress, bool refine) {
    OPImpressionistObserved(src, dst, p1, p2, p3, p4, p5, enlarge, progress, refine, {});
}

void OPImpressionistObserved(const OPImage& srcIn, OPImage& dst, int32_t p1, int32_t p2, int32_t p3, int32_t p4,
                             int32_t p5, bool enlarge, const OPProgress& progress, bool refine,
                             const ImpressionistObserver& observer) {
    LoadOldBrushes();
    const int32_t w = srcIn.W, h = srcIn.H;
    dst = {};
    dst.SetSize(w, h);
    dst.Fill(255);
    // The gradient needs a neighbour on each side, and the draws from w - 2 and h - 2 need at
    // least one inner pixel, so tiny pictures are copied unpainted.
    if (w < 3 || h < 3) {
        dst = srcIn;
        return;
    }
    LcgRandom rnd{static_cast<uint32_t>(OPSeed(69006))};
    if (progress) progress(0, dst);

    // Saturation is raised on a copy, which then supplies gradients and stroke colours; the
    // caller's picture stays as it is.
    OPImage src = srcIn;
    Saturate(src, SaturationAmount(p5));

    const int32_t p1x = 4 * p1, t3 = p4 / 2 + 128, p3x = 10 * p3;
    int32_t density = 0;
    const ImpEnv e = MakeImpEnv(src, dst, t3);
    // The brush height is recovered from the number of alpha entries: width times height, divided
    // by the width.
    const int32_t bw = e.BW, bh = int32_t(e.BrA.size()) / std::max(e.BW, 1);

    ImpBlocks blocks;
    blocks.Build(src);
    int32_t prevLen = 0, prevWid = 0;
    // Repetitions grow with the area: 2000 x 1000 gives 50 * 100 / 100 = 50, and small pictures
    // get one.
    const int32_t reps = std::max(((h / 20) * (w / 20)) / 100, 1);
    OPTeam team(0);
    std::vector<ImpStroke> batch;
    int32_t count = 0;
    int64_t work = 0;

    for (int32_t level = 1800 + std::min(p2 / 2, 50); level >= p1x; --level) {
        if (level <= 1570) {
            // Density is 0 down to level 1561 and 10 at level 1200; the last 500 levels above p1x
            // triple it. With p2 = 80, density 10 gives samples = 20, and the loop below runs 21
            // times because its bound is included.
            density = (1600 - level) / 40;
            if (level <= p1x + 500) density *= 3;
        }
        if (level % 2 != 0) continue;
        if (observer.level) observer.level(level, density);
        const bool big = level >= 1700, batched = level < 1500;
        const int32_t samples = std::max(density * p2 / 40, 0);
        for (int32_t rep = 0; rep < reps; ++rep) {
            for (int32_t sample = 0; sample <= samples; ++sample) {
                int32_t x = 0, y = 0;
                if (batched) {
                    x = rnd.Next(w - 2) + 1;
                    y = rnd.Next(h - 2) + 1;
                } else {
                    // Looks for a spot whose byte 2 is still the white of the blank canvas, and
                    // settles for the last draw after 250 tries. This reads the current canvas,
                    // which is why strokes of these levels are not batched.
                    for (int32_t t = 0; t < 250; ++t) {
                        x = rnd.Next(w - 2) + 1;
                        y = rnd.Next(h - 2) + 1;
                        if (dst.Row(y)[size_t(x) * 3 + 2] == 255) break;
                    }
                }
                const uint8_t* top = src.Row(y - 1);
                const uint8_t* mid = src.Row(y);
                const uint8_t* bottom = src.Row(y + 1);
                int32_t gy = INT32_MIN, gx = INT32_MIN;
                const size_t l = size_t(x - 1) * 3, c = size_t(x) * 3, r = size_t(x + 1) * 3;
                for (size_t k = 0; k < 3; ++k) {
                    // Scharr weights 3, 10, 3 for top minus bottom and left minus right. The
                    // largest signed value of the three bytes is kept, not the largest magnitude.
                    gy = std::max(gy, 3 * top[l + k] + 10 * top[c + k] + 3 * top[r + k] - 3 * bottom[l + k] -
                                          10 * bottom[c + k] - 3 * bottom[r + k]);
                    gx = std::max(gx, 3 * top[l + k] + 10 * mid[l + k] + 3 * bottom[l + k] - 3 * top[r + k] -
                                          10 * mid[r + k] - 3 * bottom[r + k]);
                }
                const int32_t mag = std::abs(gy) + std::abs(gx);
                const int32_t slack = rnd.Next(p3);
                // With p3 = 40 the gradient must reach between 361 and 400, depending on the
                // slack. PaintDiff sees the canvas as the previous level left it, since this
                // level's strokes are still waiting in the batch.
                const bool accept = mag >= p3x - slack || big ||
                                    (refine && batched && PaintDiff(src, dst, x, y) >= kRepaintBound);
                if (!accept) continue;

                ImpStroke k;
                const int32_t m = (mag >> 7) + 1;
                // The range depends on the stroke before: length 24, width 12 and m = 8 give 36 /
                // 6 - 2 = 4, so Div2 falls in 1..4.
                const int32_t q = std::max((prevLen + prevWid) / 6 - m / 4, 0);
                k.Div2 = std::min(rnd.Next(q) + 1, 5);
                k.R = mid[c + 2], k.G = mid[c + 1], k.B = mid[c];
                k.r2 = std::min(2 * k.R, 255), k.g2 = std::min(2 * k.G, 255), k.b2 = std::min(2 * k.B, 255);
                double theta;
                // A gradient under 128 has no useful direction, so the angle is random; otherwise
                // a quarter turn from the gradient lays the stroke along the edge.
                if (m <= 1)
                    theta = rnd.Next(628) / 100.0;
                else
                    theta = double(std::atan2(float(gy), float(gx))) + 1.5707;
                // Sizes shrink with level: at 1600 and m = 1 the length is 2..21 and the width
                // 1..24, at 800 they are 2..11 and 1..12.
                int32_t len = rnd.Next(level / 80 + m / 2) + 2;
                int32_t wid = rnd.Next(level / 65) + 1;
                if (big) {
                    len = std::max(std::min(len * 180 / 100, bw), 20);
                    wid = std::max(std::min(wid * 220 / 100, bh), 20);
                }
                if (enlarge) len *= 3, wid *= 3;
                const double cs = std::cos(theta), sn = std::sin(theta);
                const int32_t dx = int32_t(std::floor(cs * len)), dy = int32_t(std::floor(sn * len));
                // The start is held inside the picture, but the end may lie beyond it.
                k.x0 = std::min(std::max(x - dx, 0), w - 1);
                k.y0 = std::min(std::max(y - dy, 0), h - 1);
                k.x1 = x + dx;
                k.y1 = y + dy;
                if (wid >= bh) wid = bh - 1;
                k.w = wid;
                k.wx2 = std::min(e.BWdiv2, wid * 143 / 100);
                k.wy2 = std::min(e.BHdiv2, wid * 143 / 100);
                prevLen = len;
                prevWid = wid;
                k.AlphaEarly = level > 1700;
                k.RowBreak = big;
                k.Fine = level <= t3 / 3 + p1x + 50 && wid <= 25 && len <= 25 && m >= 10;
                k.Coarse = wid >= 5 || len >= 5 || m < 17;
                const int32_t maxBad = level > 1700 ? 3 * wid * len : wid * len;
                k.BailT = 500;
                if (refine && !big) ClipStroke(k, src, x, y, len, cs, sn);
                // Length and rows are taken after ClipStroke has had the stroke, so they match the
                // end points that will be painted.
                const double ddx = double(k.x1 - k.x0), ddy = double(k.y1 - k.y0);
                k.steps = int32_t(std::floor(std::sqrt(ddx * ddx + ddy * ddy)));
                k.YLo = std::max(std::min(k.y0, k.y1) - k.wy2, 0);
                k.YHi = std::min(std::max(k.y0, k.y1) + k.wy2 - 1, h - 1);
                k.CutJ = kNoCut;
                // PlanCut runs just for strokes that MayBail does not rule out over their bounding
                // box; the others keep kNoCut.
                if (k.steps >= 1 &&
                    blocks.MayBail(k, std::max(std::min(k.x0, k.x1) - k.wx2, 0), k.YLo,
                                   std::min(std::max(k.x0, k.x1) + k.wx2 - 1, w - 1), k.YHi))
                    PlanCut(k, e, maxBad);
                if (observer.stroke) observer.stroke(level, x, y, k);
                if (batched) {
                    // The batch keeps its storage between levels and doubles when full (256, then
                    // 512), so count, not size(), tells how many entries are current.
                    if (count == int32_t(batch.size())) batch.resize(count > 255 ? size_t(2) * size_t(count) : 256);
                    batch[size_t(count++)] = k;
                    work += 4 * int64_t(k.wy2) * k.steps * k.wx2;
                } else {
                    PaintStrokeNow(team, k, e);
                }
                // Without refine, a cut stroke ends the remaining samples of this repetition.
                if (k.CutJ != kNoCut && !refine) break;
            }
        }
        // Painting the batch before progress runs puts this level's strokes in the reported
        // picture, and the next level's PaintDiff relies on it too.
        PaintStrokeBatch(team, batch, count, work, e);
        count = 0;
        work = 0;
        if (progress) {
            int32_t d = 1850 - p1x;
            if (d <= 0) d = 1;
            progress(std::min((1850 - level) * 100 / d, 99), dst);
        }
    }
    PaintStrokeBatch(team, batch, count, work, e);
    for (int i = 0; i < 3; ++i) Sharpen(dst);
}

} // namespace tq
