// Effect 302, Oil pastel: brush stamps from the pastel sheet, shrinking over 1001
// size steps from the largest to the smallest brush. At every step a best-of-N
// search finds places where the painting differs most from the source; there a few
// brushes and turns are tried in the source colour and the one that brings the
// painting closest to the source is stamped, when its gain passes a threshold that
// relaxes as the run goes on. Larger stamps get a small embossed relief.
#include "effects/painting/painting_effects.h"

#include "core/picture_repository.h"
#include "effects/painting/brush_sheet.h"
#include "effects/painting/brush_stamps.h"
#include "effects/painting/oil_pastel_effect.h"
#include "effects/painting/start_canvas.h"
#include "effects/painting/source_alpha.h"
#include "engine/effect_context.h"
#include "engine/effect_host.h"
#include "gfx/main_thread.h"
#include "gfx/random.h"
#include "gfx/rounding.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>

namespace tq {

// p5 is a percentage: 80 gives an opacity of 0.8, while 5 is raised to 0.1. With p1 = 12 and p2 =
// 10, p1 becomes 5, so the brushes run from 23 to 43 pixels.
OilPastelSettings OilPastelSettingsFor(int p1, int p2, int p3, int p4, int p5) {
    OilPastelSettings s;
    p4 = std::max(1, p4);
    s.base = 25 * p4;
    if (p1 >= p2) p1 = std::max(0, p2 - 5);
    s.minSize = 4 * p1 + 3;
    s.maxSize = 4 * p2 + 3;
    s.rounds = std::max(1, p3);
    s.opacity = std::max(0.1, p5 / 100.0);
    return s;
}

int OilPastelClampSize(int r, int minSize, int width, int height) {
    const int upper = std::min(width, height) / 2;
    return std::min(std::max(r, minSize), upper);
}

namespace {

constexpr int kCellSide = 256;
constexpr int kAtlasColumns = 8;
// Centre draws per trial under a brush-work grid before the trial is given up.
constexpr int kMaxCentreDraws = 1000;

} // namespace

// Each size step looks for badly matching places, scores a few stamps there and lays the best one,
// so later searches see what earlier stamps left. The random draws form one sequence: adding,
// dropping or moving one changes the strokes after it, even under a fixed seed.
void NewRandomStrokes_BestOfN(const SharedPicture& source, QImage& dest, int p1, int p2, int p3, int p4, int p5,
                              bool preview) {
    CheckCancellation();
    if (!source || source->isNull() || dest.isNull()) return;

    // One of 1000 starting states, unless a fixed seed is set.
    LcgRandom& rng = CurrentRandom();
    {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
        rng.seed = static_cast<uint32_t>(EffectSeed(static_cast<int>(ms % 1000)));
    }

    const OilPastelSettings set = OilPastelSettingsFor(p1, p2, p3, p4, p5);
    int minSize = set.minSize, maxSize = set.maxSize;

    const QImage src = source->format() == kPixelFormat ? *source : source->convertToFormat(kPixelFormat);
    RequireAllocated(src);
    const int W = src.width(), H = src.height();
    if (dest.width() != W || dest.height() != H) return;
    if (W < 100 || H < 100) {
        // Too small to paint: the picture stays as it is rather than vanishing.
        CopyIntoSurface(dest, src);
        return;
    }

    double areaRatio = 1.0;
    if (preview) {
        const SharedPicture whole = HostGet(SharedPicture(), [](IEffectHost& h) { return h.SourceImage(); });
        if (whole && !whole->isNull() && whole->width() > 0 && whole->height() > 0)
            areaRatio = static_cast<double>(W) * H / (static_cast<double>(whole->width()) * whole->height());
    }

    const QRect PR = CurrentPreviewRect();
    // doClear steers the rest of the run: without a clear canvas the brushes shrink to a third, a
    // stamp pays for touching points that already match, and the gain threshold is halved.
    const bool doClear = PrepareStartCanvas(dest, source, preview, PR, EmptyGround::TransparentOrWhite);
    if (!doClear) {
        maxSize /= 3;
        minSize = std::min(minSize, maxSize);
    }

    // A stamp's square spans about 1.5 * r + 8 pixels, so this side leaves room for the random
    // size change: S0 = 43 gives 89. At the cap of 370, lo and hi cut larger stamps to the
    // scratch.
    const int S0 = std::min(maxSize, std::min(W, H) / 2);
    const int Z = std::min(370, RoundI(1.6 * S0) + 20);
    StampScratch stamp(Z);
    stamp.ClearOnlyWhatDrawsLeft();
    const int c = stamp.Centre();

    const std::vector<BrushStamp> brushes =
        CutSheetStamps(TakeBrushSheet().sheet, kCellSide, kAtlasColumns, -1, true);
    const int brushCount = static_cast<int>(brushes.size());
    const BrushWork work = GetBrushWork();
    const bool hasGrid = !work.Dist.empty() && work.Cols > 0 && work.Rows > 0;

    RowWriter paint(dest);
    auto srcAt = [&](int x, int y) { return ConstRow(src, y)[x]; };
    // One grid cell covers 16 x 16 pixels, and the clamp lets pixels beyond the last cell read the
    // edge cell. Call it only when hasGrid is set, since an empty grid has no cell to read.
    auto cellDistance = [&](int x, int y) {
        const int cx = std::clamp(x / 16, 0, work.Cols - 1), cy = std::clamp(y / 16, 0, work.Rows - 1);
        return work.Dist[static_cast<size_t>(cy) * work.Cols + cx];
    };

    for (int s = 1000; s >= 0; --s) {
        CheckCancellation();
        int r;
        if (s >= 951) {
            r = maxSize;
        } else {
            // The fourth power keeps r near the smallest brush for much of the run. For sizes 23
            // to 43, s = 475 gives q = 0.5 and 0.0625 * 21, rounded to 1, so r = 24.
            const double q = s / 950.0;
            r = RoundI(q * q * q * q * (maxSize - minSize + 1)) + minSize;
            const int j = std::max(1, RoundI(0.2 * r));
            r = r + Random(j) - RoundI(0.1 * r);
        }
        r = OilPastelClampSize(r, minSize, W, H);
        const int h = RoundI(0.75 * r);
        const int lo = std::max(1, c - h - 4), hi = std::min(Z - 2, c + h + 4);
        const int reachLimit = h + 4 + 64;
        const float coverage = hasGrid ? BrushWorkCoverage(work, reachLimit) : 1.0f;

        // The cuts add up: with a base of 250 the largest brushes get 500, hence 15 trials, while
        // those under a quarter of maxSize get 500 / 2 / 3 / 2 = 41, hence 4.
        int budget = 2 * set.base;
        if (r < 0.75 * maxSize) budget /= 2;
        if (r < 0.5 * maxSize) budget /= 3;
        if (r < 0.25 * maxSize) budget /= 2;
        budget = std::max(1, budget);
        const int g = r >= 61 ? 4 : (r <= 30 ? 1 : 2);
        // Small brushes, which cover little, get extra attempts: r = 10 gives 140, then 93, then
        // 18 extra ones, while r = 49 gives none.
        const int extra = r < 50 ? std::clamp(((2 * (14000 / (r * r))) / 3 - 1) / 5, 0, 50) : 0;
        int rounds = set.rounds;
        if (r >= 31) rounds = std::max(1, rounds / 2);
        if (r >= 61) rounds = std::max(1, rounds / 3);
        const int penalty = r < 15 ? 5 : (r < 40 ? 15 : 35);

        for (int round = 0; round <= rounds; ++round) {
            // With a tenth of the picture in the preview, about a fifth of the rounds go ahead;
            // from half of it on, none is skipped.
            if (preview && areaRatio < 1.0 && RandomReal() > 2.0 * areaRatio) continue;
            for (int attempt = 0; attempt <= extra; ++attempt) {
                CheckCancellation();
                if (coverage < 1.0f && RandomReal() >= coverage) continue;

                // Best of N: where the painting differs most from the source.
                const int k = std::max(1, r / 3);
                const int N = std::clamp(budget / 10, 1, 15);
                int best = -1, seedX = 0, seedY = 0;
                for (int trial = 0; trial < N && best < 2001; ++trial) {
                    int cx = Random(W - 20) + 10, cy = Random(H - 20) + 10;
                    if (hasGrid) {
                        int draws = 0;
                        while (cellDistance(cx, cy) > reachLimit && ++draws < kMaxCentreDraws) {
                            cx = Random(W - 20) + 10;
                            cy = Random(H - 20) + 10;
                        }
                        if (cellDistance(cx, cy) > reachLimit) continue;
                    }
                    // Ten points up to 32 pixels from the centre; the picture's outermost pixels
                    // and nearly transparent source pixels are never seeds.
                    for (int t = 0; t < 10; ++t) {
                        const int x = cx + Random(64) - 32, y = cy + Random(64) - 32;
                        if (x < 1 || x >= W - 1 || y < 1 || y >= H - 1 || PixA(srcAt(x, y)) < 10) continue;
                        const uint32_t here = paint(y)[x];
                        int score = StampDistance(srcAt(x, y), here);
                        // During the first 200 steps on a cleared canvas, near-white spots count
                        // fifty-fold, which pulls the large brushes to bare ground: a distance of
                        // 41 becomes 2050 and ends the search.
                        if (doClear && s >= 801 && PixR(here) >= 231 && PixG(here) >= 231 && PixB(here) >= 231)
                            score *= 50;
                        // Only a clear mismatch gets the four corner samples, a third of the brush
                        // size away. They lift places that are wrong over a wider area above
                        // single stray pixels; corners outside the picture add nothing.
                        if (score >= 21) {
                            for (const auto& [ox, oy] : {std::pair{-k, -k}, {k, -k}, {-k, k}, {k, k}}) {
                                const int qx = x + ox, qy = y + oy;
                                if (qx >= 0 && qx < W && qy >= 0 && qy < H)
                                    score += StampDistance(srcAt(qx, qy), paint(qy)[qx]);
                            }
                        }
                        if (score > best) {
                            best = score;
                            seedX = x;
                            seedY = y;
                            if (best >= 2001) break;
                        }
                    }
                }
                if (best < 0) continue;

                // Variants: brushes and turns in the source colour.
                const int variants = r <= 14 ? 1 : std::max(1, p4) / 15 + 1;
                const int64_t enough = 20ll * r * r;
                int64_t bestGain = static_cast<int64_t>(INT_MIN) + 1;
                int bestBrush = -1;
                double bestAngle = 0;
                const uint32_t colour = srcAt(seedX, seedY);
                for (int v = 0; v < variants && brushCount > 0; ++v) {
                    const int b = Random(brushCount);
                    const double angle = Random(360) * M_PI / 180.0;
                    stamp.Draw(brushes[b], angle, r, set.opacity, colour, lo, hi, g);
                    StampRowSums sums;
                    for (int sy = lo; sy <= hi; sy += g) {
                        const int py = seedY + sy - c;
                        if (py < 0 || py >= H) continue;
                        // The stamp's alpha lies within the row's drawn run (on the grid), and
                        // only the columns over the painting count.
                        int first, last;
                        stamp.RunOf(sy, first, last);
                        first = std::max(first, lo);
                        // Moves first right in whole steps of g so that it stays on drawn columns:
                        // first = 10, a left edge at 15 and g = 4 give 18, as 14 would still lie
                        // outside.
                        if (first < c - seedX) first += ((c - seedX - first + g - 1) / g) * g;
                        last = std::min({last, hi, W - 1 + c - seedX});
                        AddStampRowSums(stamp.Row(sy), paint(py), ConstRow(src, py), seedX - c, first, last, g, sums);
                    }
                    // Where the painting already matched the source, a stamp only costs the penalty
                    // unless the canvas starts clear.
                    const int64_t total = sums.after, count = sums.count;
                    // On a canvas that was not cleared, a matched point costs the flat penalty
                    // however far the stamp moves it: ten of them at a penalty of 15 cost 150.
                    int64_t gain = doClear ? sums.before - sums.after
                                           : sums.before - (sums.after - sums.afterAtZero) - penalty * sums.zeroCount;
                    // Each sampled point stands for g * g pixels, 16 at g = 4, so the gain
                    // compares with limits expressed in r * r at each grid step.
                    gain *= static_cast<int64_t>(g) * g;
                    // A stamp that leaves an average distance of 18 or less is lifted to 3 * r *
                    // r. For r of 2 or more that beats the halved threshold, at most about 2.75 *
                    // r * r.
                    if (!doClear && count > 0 && total <= 18 * count) gain = std::max<int64_t>(gain, 3ll * r * r);
                    if (gain > bestGain) {
                        bestGain = gain;
                        bestBrush = b;
                        bestAngle = angle;
                    }
                    if (gain > enough) break;
                }
                if (bestBrush < 0) continue;

                // For r = 20 the gain must exceed 1000 while s is above 500, then 2200 at s = 500,
                // falling evenly to 880 at s = 0.
                int64_t T = s > 500 ? RoundHalfEven(2.5 * r * r) : RoundHalfEven(1.1 * r * r * (3.0 * s / 500 + 2));
                if (!doClear) T /= 2;
                if (bestGain <= T) continue;
                // The scratch holds the last variant tried, perhaps not the best one, and only its
                // grid points, so the winner is drawn again at every pixel.
                stamp.Draw(brushes[bestBrush], bestAngle, r, set.opacity, colour, lo, hi);
                if (r >= 30) ShadeRelief(stamp, lo + 1, hi - 1, std::max(1, r / 2 + r / 4), 35, true);
                for (int sy = lo; sy <= hi; ++sy) {
                    const int py = seedY + sy - c;
                    if (py < 0 || py >= H) continue;
                    uint32_t* prow = paint(py);
                    const uint32_t* trow = stamp.Row(sy);
                    int first, last;
                    stamp.RunOf(sy, first, last);
                    // The offset seedX - c turns scratch columns into picture columns, and the
                    // bounds keep the write between 0 and W - 1.
                    LayStampRow(trow, prow, seedX - c, std::max({lo, first, c - seedX}),
                                std::min({hi, last, W - 1 + c - seedX}));
                }
            }
        }

        if ((s + 10) % 50 == 0) {
            CheckCancellation();
            const int pct = (1000 - s) / 10;
            if (preview) {
                SafeUpdatePreview(&dest, pct);
            } else {
                SafeUpdateProgress(pct);
                if ((s + 10) % 100 == 0 && HasEffectHost()) {
                    // A copy, because painting goes on in dest while the main thread shows the
                    // snapshot.
                    const SharedPicture snap = MakeImage(dest.copy());
                    CheckCancellation();
                    if (snap) Queue([snap] { ShowEffectImage(snap, -1); });
                }
            }
        }
    }
    KeepSourceAlpha(dest, *source);
    if (preview) SafeUpdatePreview(&dest, 101);
    else SafeUpdateProgress(101);
}

} // namespace tq
