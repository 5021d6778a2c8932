// Effect 303, Watercolor splashes: rotated brush stamps from the blot sheet, from the
// largest size down to the smallest. The first, coarse passes place stamps on a
// jittered grid; the later ones where the canvas still differs most from the source.
// Every stamp is tinted with the source colour under it, turned along the local
// edge, tried with several brushes and small turns, and kept only when it brings the
// canvas measurably closer to the source; larger stamps get a lit edge.
#include "effects/painting/watercolor_splashes_effect.h"

#include "core/picture_repository.h"
#include "effects/painting/brush_sheet.h"
#include "effects/painting/brush_stamps.h"
#include "effects/painting/impasto_stamp_rows.h"
#include "effects/painting/painting_effects.h"
#include "effects/painting/start_canvas.h"
#include "effects/painting/source_alpha.h"
#include "engine/effect_context.h"
#include "engine/effect_host.h"
#include "gfx/main_thread.h"
#include "gfx/random.h"
#include "gfx/rounding.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace tq {

// Turns the five parameters into pixel sizes and work limits. Sizes are 5.12 pixels per unit, held
// within 3 to 512: p1 = 2 gives 10 and p2 = 20 gives 102. Raising p2 to at least p1 keeps the
// smallest stamp no larger than the largest. p4 buys quality: more tries, candidates and passes,
// and from 75 on no early acceptance, so p4 = 50 gives 3 tries, 10 candidates and passes = 12.
SplashSettings SplashSettingsFor(int p1, int p2, int p3, int p4, int p5) {
    SplashSettings s;
    p2 = std::max(p1, p2);
    s.minSize = std::clamp(RoundI(5.12 * p1), 3, 512);
    s.maxSize = std::clamp(RoundI(5.12 * p2), 3, 512);
    if (s.minSize > s.maxSize) s.minSize = s.maxSize;
    s.density = std::max(1, p3);
    s.opacity = std::max(0.1, p5 / 100.0);
    s.triesBase = p4 <= 19 ? 1 : p4 <= 49 ? 2 : p4 <= 69 ? 3 : p4 <= 89 ? 5 : 8;
    s.candidates = p4 >= 81 ? 30 : p4 >= 51 ? 20 : 10;
    s.passes = 10 + RoundI(p4 * 4 / 100.0);
    s.earlyAccept = p4 < 75;
    return s;
}

// Size falls with the cube of the share of passes left, so big stamps are gone quickly and most
// passes refine. With N = 10 and sizes 10 to 100, pass 0 gives 100, pass 5 gives 10 + 11 = 21 and
// pass 10 gives exactly 10.
int SplashPassSize(int p, int N, int minSize, int maxSize) {
    const double t = static_cast<double>(N - p) / N;
    return minSize + RoundI(t * t * t * (maxSize - minSize));
}

// Runs from 3 at the largest size up to 53 at the smallest, so fine stamps need a larger
// difference to be worth laying. For size 21 between 10 and 100 the ratio 79 / 90 gives 44 + 3 =
// 47, then 37 when p4 is 71 or more, and 18 if the canvas was not cleared. The floor of 2 comes
// before the halving, so the result is at least 1.
int SplashColorThreshold(int size, int minSize, int maxSize, int p4, bool doClear) {
    // The lower bound of 1 avoids a division by zero when both sizes are equal; the ratio is then
    // 0 for that size.
    const double ratio = static_cast<double>(maxSize - size) / std::max(1, maxSize - minSize);
    int thresh = RoundI(ratio * 50) + 3;
    if (p4 >= 71) thresh -= 10;
    if (thresh <= 1) thresh = 2;
    if (!doClear) thresh /= 2;
    return thresh;
}

std::vector<GradientInfo> GradientMapOf(const QImage& small) {
    const int w = small.width(), h = small.height();
    std::vector<GradientInfo> map(static_cast<size_t>(std::max(0, w)) * std::max(0, h));
    auto L = [&](int x, int y) {
        const uint32_t p = ConstRow(small, y)[x];
        return (11 * static_cast<int>(PixB(p)) + 30 * static_cast<int>(PixR(p)) + 59 * static_cast<int>(PixG(p))) / 100;
    };
    for (int y = 1; y < h - 1; ++y)
        for (int x = 1; x < w - 1; ++x) {
            // Positive gx means brighter to the right and positive gy brighter downwards, as rows
            // count from the top. Both loops leave out the outermost pixels because the sums read
            // all eight neighbours.
            const int gx = (2 * L(x + 1, y) + L(x + 1, y - 1) + L(x + 1, y + 1)) -
                           (2 * L(x - 1, y) + L(x - 1, y - 1) + L(x - 1, y + 1));
            const int gy = (2 * L(x, y + 1) + L(x - 1, y + 1) + L(x + 1, y + 1)) -
                           (2 * L(x, y - 1) + L(x - 1, y - 1) + L(x + 1, y - 1));
            GradientInfo& g = map[static_cast<size_t>(y) * w + x];
            // Each sum can reach 4 x 255 = 1020, so the total is cut to 255 before it goes into a
            // byte.
            g.Magnitude = static_cast<uint8_t>(std::min(255, std::abs(gx) + std::abs(gy)));
            g.Angle = static_cast<float>(std::atan2(gy, gx));
        }
    return map;
}

namespace {

constexpr int kScratch = 778;
constexpr int kCell = 256;
constexpr int kColumns = 8;
constexpr int kRelief = 20;
// Draws of a candidate under a brush-work grid before the stroke is given up.
constexpr int kMaxCandidateDraws = 1000;

} // namespace

// Paints the splashes into dest, which must have the size of the source. Setup fixes the start
// canvas, the edge map and the stamps; then each pass derives its own limits from its stamp size
// and places strokes by grid or by search. All passes paint in the same canvas, so every stroke is
// judged against what the earlier ones left.
void NewDirectionalStrokesgood(const SharedPicture& source, QImage& dest, int p1, int p2, int p3, int p4, int p5,
                               bool preview) {
    const SplashSettings set = SplashSettingsFor(p1, p2, p3, p4, p5);
    int minSize = set.minSize, maxSize = set.maxSize;
    CheckCancellation();
    if (!source || source->isNull() || dest.isNull()) return;
    const QImage src = source->format() == kPixelFormat ? *source : source->convertToFormat(kPixelFormat);
    RequireAllocated(src);
    const int W = src.width(), H = src.height();
    // Equal sizes are a precondition for the rest: the same x and y index both the source and the
    // canvas without further checks.
    if (W < 10 || H < 10 || dest.width() != W || dest.height() != H) return;
    CheckCancellation();

    const QRect PR = CurrentPreviewRect();
    // doClear tells whether painting starts on an empty ground. It also steers the sizes, the
    // thresholds and the scoring below.
    const bool doClear = PrepareStartCanvas(dest, source, preview, PR, EmptyGround::TransparentOrWhite);
    if (!preview && HasEffectHost()) {
        const SharedPicture initial = MakeImage(dest.copy());
        if (initial) Queue([initial] { ShowEffectImage(initial, 1); });
    }
    // Over an existing picture the largest stamp loses a third, 102 becoming 68, and the smallest
    // is lowered if it would now exceed it.
    if (!doClear) {
        maxSize = (2 * maxSize) / 3;
        minSize = std::min(minSize, maxSize);
    }
    CheckCancellation();

    // Edge directions on a copy at most 256 wide.
    const int SW = std::min(W, 256), SH = std::max(1, RoundI(static_cast<double>(SW) / W * H));
    const QImage small = src.scaled(SW, SH, Qt::IgnoreAspectRatio, Qt::FastTransformation).convertToFormat(kPixelFormat);
    RequireAllocated(small);
    const std::vector<GradientInfo> gradient = GradientMapOf(small);

    StampScratch scratch(kScratch);
    scratch.ClearOnlyWhatDrawsLeft();
    const int C = scratch.Centre();
    ScoringGrid grid;  // the points a stroke's tries are scored at

    const std::vector<BrushStamp> stamps =
        CutSheetStamps(TakeBrushSheet().sheet, kCell, kColumns, -1, true);
    // The axis of each stamp is measured once here; a stroke subtracts it so that the stamp's own
    // length falls along the wanted direction.
    std::vector<float> angles(stamps.size());
    for (size_t i = 0; i < stamps.size(); ++i) angles[i] = StampAxisAngle(stamps[i]);
    const int stampCount = static_cast<int>(stamps.size());

    const BrushWork work = GetBrushWork();
    const bool hasGrid = !work.Dist.empty() && work.Cols > 0 && work.Rows > 0;
    MarkPhase(QStringLiteral("setup"));

    RowWriter canvas(dest);
    auto srcAt = [&](int x, int y) { return ConstRow(src, y)[x]; };
    // Looks up the edge direction in the reduced map. The gradient points across an edge, so a
    // quarter turn is added to follow it. Below magnitude 16 the ground counts as flat and the
    // angle is random. The products are 64-bit so that large pictures cannot overflow them.
    auto direction = [&](int x, int y) {
        const int gx = std::min<int64_t>(SW - 1, static_cast<int64_t>(x) * SW / W);
        const int gy = std::min<int64_t>(SH - 1, static_cast<int64_t>(y) * SH / H);
        const GradientInfo& g = gradient[static_cast<size_t>(gy) * SW + gx];
        if (g.Magnitude >= 16) return g.Angle + M_PI / 2;
        return Random(360) * M_PI / 180.0;
    };
    const int N = set.passes;

    // N is included, so the last pass has t = 0 and paints at exactly the smallest size.
    for (int p = 0; p <= N; ++p) {
        if (p > 0) MarkPhase(QStringLiteral("pass%1").arg(p - 1));
        CheckCancellation();
        const double t = static_cast<double>(N - p) / N;
        const int size = SplashPassSize(p, N, minSize, maxSize);
        const int B = std::max(1, size);
        // With N from 10 to 14 this holds for passes 0 and 1 only: for N = 14 they have t = 1 and
        // 0.93, while pass 2 has 0.857.
        const bool coarse = t > 0.87;
        const double spacing = 0.8 + set.density / 15.0;
        // A higher density narrows the grid: size 102 at density 15 gives 102 / 1.8, a step of 57.
        // The minimum of 1 keeps the grid loops advancing.
        const int gridStep = std::max(1, RoundI(size / spacing));
        // About half the diagonal of a square of side B, so a turned stamp still fits, plus a
        // small margin.
        const int radius = RoundI(0.7 * B) + 2;
        const int x0 = std::max(0, C - radius), x1 = std::min(kScratch - 1, C + radius);
        const int E = std::min(C, std::max(radius, B / 2 + 3) + 2);
        // Allows two extra cells of 16 pixels, because the distance is looked up per cell and not
        // per pixel.
        const int cellLimit = radius + 32;
        const int tries = set.triesBase + (size >= 41 ? 2 : 0);
        const int colorThresh = SplashColorThreshold(size, minSize, maxSize, p4, doClear);
        const bool firstOnBlank = p == 0 && doClear;
        // The least gain a stroke must exceed, growing with the stamp's area: 1040 for a side of
        // 102, or 260 over an existing picture.
        int64_t minImprove = RoundHalfEven(0.1 * B * B);
        if (!doClear) minImprove /= 4;
        // Larger stamps are scored on a sparser grid, which keeps the cost of a try down.
        const int k = B >= 51 ? 4 : B >= 31 ? 3 : 2;
        const int gridLo = ((C - E + k - 1) / k) * k;  // first multiple of k in the cleared square
        // Rounded up to a multiple of k, like gridLo, so the sampled canvas points coincide with
        // the points at which the stamp is scored.
        const int sampleX0 = ((x0 + k - 1) / k) * k;

        auto inside = [&](int x, int y) {
            if (!hasGrid) return true;
            const int cx = std::clamp(x / 16, 0, work.Cols - 1), cy = std::clamp(y / 16, 0, work.Rows - 1);
            return work.Dist[static_cast<size_t>(cy) * work.Cols + cx] <= cellLimit;
        };

        // Lays at most one stamp centred on (x, y). Each try picks a random stamp and a small turn
        // and is only scored; the best one is then drawn in the scratch and merged into the
        // canvas, or nothing is painted if its gain is too small.
        auto stroke = [&](int x, int y, uint32_t colour, double A, bool inCoarse) {
            if (stampCount == 0) return;
            int64_t best = -2147483647;
            int bestStamp = -1;
            double bestRot = 0;
            bool gridFilled = false;
            for (int tr = 0; tr < tries; ++tr) {
                const int i = Random(stampCount);
                // The jitter runs from -20 to 19 degrees around the direction A.
                const double rot = A - angles[i] + (Random(40) - 20) * M_PI / 180.0;
                int64_t score = 0;
                if (firstOnBlank && inCoarse) {
                    // On a blank canvas there is nothing to compare with, so every try gets the
                    // same score. It lies above twice the largest possible minImprove (26214 for a
                    // side of 512), so the first stamp is taken.
                    score = 100000;
                } else {
                    // Filled once per stroke: all tries share the place and the sample points, and
                    // only stamp and turn change.
                    if (!gridFilled) {
                        // The sampled rows and columns over the canvas, on the grid of k.
                        auto onGrid = [k](int v) { return v <= 0 ? 0 : (v + k - 1) / k * k; };
                        // Scratch row sy lies over canvas row y - C + sy, and columns likewise.
                        // These bounds keep the samples on the canvas; the lower one is rounded up
                        // to the grid, so with k = 4 a start of 5 becomes 8.
                        const int ey0 = std::max(sampleX0, onGrid(C - y)), sy1 = std::min(x1, H - 1 + C - y);
                        const int ex0 = std::max(sampleX0, onGrid(C - x)), sx1 = std::min(x1, W - 1 + C - x);
                        grid.Fill(src, canvas, x - C, y - C, ex0, sx1, ey0, sy1, k);
                        gridFilled = true;
                    }
                    // As drawn on the scratch's grid of k from gridLo and summed where it has alpha.
                    const CandidateScore sums =
                        ScoreStampOnGrid(stamps[i], rot, B, set.opacity, colour, kScratch, gridLo, C + E, grid);
                    const int64_t sum = sums.gain + sums.sumAfter, n = sums.n;
                    score += sums.gain;
                    if (n > 0) {
                        const int64_t average = sum / n;
                        // At this point score equals the gain, so sum - score is the difference
                        // left after the stamp. Over an existing picture a remainder of at most 18
                        // per point is good enough to pass minImprove. Otherwise a place whose
                        // average difference was already under the threshold is pushed far down.
                        if (!doClear && sum - score <= 18 * n) score = std::max(score, minImprove + 1);
                        else if (average < colorThresh) score -= 100000;
                    }
                }
                if (score > best) {
                    best = score;
                    bestStamp = i;
                    bestRot = rot;
                }
                // Settles for a clearly good stamp instead of using up the remaining tries.
                if (set.earlyAccept && score > 2 * minImprove) break;
            }
            if (bestStamp < 0 || best <= minImprove) return;
            scratch.Draw(stamps[bestStamp], bestRot, B, set.opacity, colour, C - E, C + E);
            // Shading works on the drawn scratch, so it has to come after Draw and before the rows
            // are laid; stamps of 14 pixels or less stay flat.
            if (size > 14) ShadeStampRelief(scratch, B, kRelief, true);
            for (int sy = x0; sy <= x1; ++sy) {
                const int py = y - C + sy;
                if (py < 0 || py >= H) continue;
                uint32_t* crow = canvas(py);
                const uint32_t* trow = scratch.Row(sy);
                int first, last;
                scratch.RunOf(sy, first, last);
                // The columns laid are those common to the stamp's square, the drawn run of this
                // row and the canvas.
                LayStampRow(trow, crow, x - C, std::max({x0, first, C - x}), std::min({x1, last, W - 1 + C - x}));
            }
        };

        if (coarse) {
            // Every row of the grid draws its own starting x, so the stamps do not line up in
            // columns.
            for (int y = Random(gridStep); y < H; y += gridStep) {
                CheckCancellation();
                for (int x = Random(gridStep); x < W; x += gridStep)
                    if (inside(x, y)) {
                        const double A = direction(x, y);
                        stroke(x, y, srcAt(x, y), A, true);
                    }
            }
        } else {
            // Enough strokes to cover the picture about three times by stamp squares: 1000 x 800
            // at size 21 gives 5442. Size 3 would give 266667 and is cut to 30000.
            int64_t strokes = std::clamp<int64_t>(
                RoundHalfEven(static_cast<double>(W) * H * 3 / (static_cast<double>(size) * size)), 200, 30000);
            // Estimates by 4000 trial picks, weighted towards strong edges, which share of places
            // lies within reach of the brushed cells, and scales the strokes by it: 2000 hits turn
            // 5442 strokes into 2721.
            if (hasGrid) {
                int counted = 0;
                for (int trial = 0; trial < 4000; ++trial) {
                    double bestScore = -1;
                    int bx = 0, by = 0;
                    for (int c = 0; c < set.candidates; ++c) {
                        const int cx = Random(W), cy = Random(H);
                        const int gx = std::min<int64_t>(SW - 1, static_cast<int64_t>(cx) * SW / W);
                        const int gy = std::min<int64_t>(SH - 1, static_cast<int64_t>(cy) * SH / H);
                        const double score = gradient[static_cast<size_t>(gy) * SW + gx].Magnitude + RandomReal();
                        if (score > bestScore) {
                            bestScore = score;
                            bx = cx;
                            by = cy;
                        }
                    }
                    counted += inside(bx, by);
                }
                // No brushed place within reach: nothing to paint in this pass.
                strokes = counted == 0 ? 0 : std::max<int64_t>(1, RoundHalfEven(static_cast<double>(strokes) * counted / 4000));
            }
            for (int64_t s = 0; s < strokes; ++s) {
                CheckCancellation();
                int bestD = -1, bx = 0, by = 0;
                bool found = true;
                // Picks the candidate where the canvas now differs most from the source. Places
                // out of reach are drawn again, and after 1000 draws for one candidate the whole
                // stroke is dropped, so a tiny brushed area cannot hold up the loop.
                for (int c = 0; c < set.candidates && found; ++c) {
                    int cx = Random(W), cy = Random(H);
                    for (int draws = 1; !inside(cx, cy); ++draws) {
                        if (draws >= kMaxCandidateDraws) {
                            found = false;
                            break;
                        }
                        cx = Random(W);
                        cy = Random(H);
                    }
                    if (!found) break;
                    const int d = StampDistance(srcAt(cx, cy), canvas(cy)[cx]);
                    if (d > bestD) {
                        bestD = d;
                        bx = cx;
                        by = cy;
                    }
                }
                if (!found) continue;
                // On a canvas that began empty, a best candidate under the threshold means this
                // spot is painted well enough. Over an existing picture the decision is left to
                // the scoring in stroke.
                if (doClear && bestD < colorThresh) continue;
                const double A = direction(bx, by);
                stroke(bx, by, srcAt(bx, by), A, false);
            }
        }

        const int percent = RoundI(static_cast<double>(p + 1) / (N + 1) * 100) + 1;
        if (preview) {
            SafeUpdatePreview(&dest, percent);
        } else {
            // The last pass computes 101, which is kept for the finished picture, so progress
            // stops at 100 here.
            const int progress = std::min(100, percent);
            // A deep copy, since later passes go on painting in dest while the queued call still
            // holds the picture.
            const SharedPicture snap = HasEffectHost() ? MakeImage(dest.copy()) : nullptr;
            if (snap) Queue([snap, progress] { ShowEffectImage(snap, progress); });
        }
    }
    // Runs after the last stroke and before the final copy, so the finished picture shown has this
    // alpha too.
    KeepSourceAlpha(dest, *source);
    if (!preview && HasEffectHost()) {
        const SharedPicture finalImg = MakeImage(dest.copy());
        if (finalImg) Queue([finalImg] { ShowEffectImage(finalImg, 101); });
    }
}

} // namespace tq
