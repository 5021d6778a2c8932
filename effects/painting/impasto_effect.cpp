// Effect 304, Impasto brushstrokes: rotated brush stamps in a fixed number of passes
// from the largest brush to the smallest. The early passes stroke a jittered grid
// (one to three layers by density), the late ones stroke at random, mostly where the
// painting still differs from the source. Every stroke is tinted with the source
// colour, turned along the local edge, tried with several brushes and five-degree
// turns and kept only when it improves the likeness; kept strokes get a relief that
// looks like thick paint. Large pictures are searched at half size while every kept
// stroke is also painted at full size. Brushes are kept within three times the
// picture's shorter side, and a run that could keep no stroke at all gives the
// picture back as it was rather than a blank page.
//
// The picture is cut into horizontal bands painted in parallel. A stroke reaches
// into the rows next to its band, so every band is painted in two halves: first
// all upper halves side by side, then all lower halves. When a half is no taller
// than twice a stroke's reach the halves of that step are painted one after the
// other. Each half draws from its own generator, seeded from the run's generator in
// order, so a given band count gives the same painting whatever the pool. Larger
// strokes need more rows between halves painted at the same time: then every
// third (fourth, ...) half is painted at once. Within a half, a stroke's candidates
// are scored side by side and the best is chosen in their order; a kept stroke is
// drawn, shaded and laid down in row bands side by side.
#include "effects/painting/impasto_effect.h"

#include "core/picture_repository.h"
#include "effects/painting/brush_sheet.h"
#include "effects/painting/brush_stamps.h"
#include "effects/painting/impasto_stamp_rows.h"
#include "effects/painting/painting_effects.h"
#include "effects/painting/painting_support.h"
#include "effects/painting/start_canvas.h"
#include "effects/painting/watercolor_splashes_effect.h"
#include "effects/painting/source_alpha.h"
#include "engine/effect_context.h"
#include "engine/effect_host.h"
#include "gfx/main_thread.h"
#include "gfx/parallel.h"
#include "gfx/random.h"
#include "gfx/rounding.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <memory>
#include <mutex>
#include <vector>

namespace tq {

ImpastoSettings ImpastoSettingsFor(int p1, int p2, int p3, int p4, int p5) {
    ImpastoSettings s;
    s.minSize = std::clamp(RoundI(5.12 * p1), 3, 1024);
    s.maxSize = std::clamp(RoundI(5.12 * p2), s.minSize, 2048);
    s.opacity = std::max(0.05, std::clamp(p5, 0, 100) / 100.0);
    s.p3 = std::clamp(p3, 0, 100);
    s.p4 = std::clamp(p4, 0, 100);
    s.refineBase = s.p4 / 10 + 2;
    s.passes = std::clamp(RoundI(s.p4 / 25.0) * 4 + 8, 6, 18);
    return s;
}

ImpastoSettings ImpastoSettingsFitted(ImpastoSettings s, int width, int height) {
    const int largest = std::max(3, 3 * std::min(width, height));
    s.maxSize = std::min(s.maxSize, largest);
    s.minSize = std::min(s.minSize, s.maxSize);
    return s;
}

int ImpastoScaleFactor(int width, int height, int p4) {
    return static_cast<int64_t>(width) * height > 1920000 && p4 <= 97 ? 2 : 1;
}

ImpastoPass ImpastoPassFor(const ImpastoSettings& s, int a, int scale) {
    ImpastoPass p;
    const int N = s.passes;
    const double t = static_cast<double>(N - a) / std::max(1, N);
    p.brushSize = s.minSize + RoundI(t * t * t * t * (s.maxSize - s.minSize));
    p.workSize = std::max(1, p.brushSize / scale);
    const int WB = p.workSize;
    p.stochastic = a > 0.7 * N;
    p.scanLimit = RoundI(0.7 * WB) + 2;
    p.skipLimit = RoundI(0.45 * (100 - s.p4)) + 20;
    p.threshold = RoundI(0.35 * WB * WB);
    p.checkStep = WB >= 81 ? 5 : WB >= 41 ? 4 : WB >= 21 ? 3 : WB >= 9 ? 2 : 1;
    p.refineCount = s.refineBase;
    p.sideSteps = 4;
    if (WB <= 39) {
        p.refineCount = std::max(1, s.refineBase / 2);
        p.sideSteps = 1;
    }
    if (WB <= 9) {
        p.refineCount = 1;
        p.sideSteps = 0;
    }
    if (p.stochastic) {
        p.gridStep = 1;
        p.densityLayers = 1;
    } else {
        p.gridStep = std::max(2, RoundI(0.8 * WB));
        p.densityLayers = s.p3 >= 80 ? 3 : s.p3 >= 40 ? 2 : 1;
    }
    return p;
}

namespace {

constexpr int kCell = 256;
constexpr int kColumns = 8;
constexpr int kImpastoStrength = 30;
constexpr double kFiveDegrees = 0.0872664626;

struct HotCell {
    int left, top, right, bottom;
};

bool Cancelled() { return HostGet(false, [](IEffectHost& h) { return h.GetCancel(); }); }

// A stroke's candidates are scored side by side when their sampled points (all
// candidates together) reach this count, and its drawing and laying down run in row
// bands when its square has this many pixels; smaller ones stay where the stroke is.
constexpr int64_t kParallelScoringPoints = 20000;
constexpr int64_t kParallelPaintPixels = 128 * 128;
constexpr int kPaintBandRows = 24;

// Scratch squares of one side kept for the whole run, so that the halves of every
// pass do not each fault in a fresh one.
class ScratchPool {
public:
    explicit ScratchPool(int side) : side_(side) {}
    std::unique_ptr<StampScratch> Take() {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            if (!free_.empty()) {
                std::unique_ptr<StampScratch> s = std::move(free_.back());
                free_.pop_back();
                return s;
            }
        }
        return std::make_unique<StampScratch>(side_);
    }
    void Give(std::unique_ptr<StampScratch> s) {
        const std::lock_guard<std::mutex> lock(mutex_);
        free_.push_back(std::move(s));
    }

private:
    int side_;
    std::mutex mutex_;
    std::vector<std::unique_ptr<StampScratch>> free_;
};

} // namespace

void SystematicPainting(const SharedPicture& source, QImage& dest, int p1, int p2, int p3, int p4, int p5,
                        bool preview) {
    if (!source || source->isNull() || dest.isNull()) return;
    const QRect PR = CurrentPreviewRect();
    const bool doClear = PrepareStartCanvas(dest, source, preview, PR, EmptyGround::TransparentOrWhite);

    const QImage src = source->format() == kPixelFormat ? *source : source->convertToFormat(kPixelFormat);
    RequireAllocated(src);
    const int w = src.width(), h = src.height();
    if (w < 50 || h < 50 || dest.width() != w || dest.height() != h) return;
    const ImpastoSettings set = ImpastoSettingsFitted(ImpastoSettingsFor(p1, p2, p3, p4, p5), w, h);

    const int SF = ImpastoScaleFactor(w, h, set.p4);
    const int workW = std::max(1, w / SF), workH = std::max(1, h / SF);
    const QImage workSrc = SF == 1 ? src : src.scaled(workW, workH, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    RequireAllocated(workSrc);
    QImage workCanvas = MakeSurface(workW, workH);
    RequireAllocated(workCanvas);
    if (!doClear) CopyIntoSurface(workCanvas, SF == 1 ? dest : dest.scaled(workW, workH));

    const int gradW = std::min(workW, 256);
    const int gradH = std::max(1, RoundI(static_cast<double>(gradW) / std::max(1, workW) * workH));
    const QImage gradSmall = workSrc.scaled(gradW, gradH, Qt::IgnoreAspectRatio, Qt::FastTransformation)
                                 .convertToFormat(kPixelFormat);
    RequireAllocated(gradSmall);
    const std::vector<GradientInfo> gradient = GradientMapOf(gradSmall);

    // The brushes: the working sheet's first cells, as many as the brush count says
    // (read on the main thread before the run); cells beyond the sheet stay empty.
    const BrushSheetOfRun taken = TakeBrushSheet();
    const int brushCount = std::max(0, taken.brushCount);
    std::vector<BrushStamp> stamps = CutSheetStamps(taken.sheet, kCell, kColumns, brushCount, false);
    while (static_cast<int>(stamps.size()) < brushCount)
        stamps.push_back(MakeBrushStamp(std::vector<uint8_t>(static_cast<size_t>(kCell) * kCell, 0), kCell));
    std::vector<float> angles(stamps.size());
    for (size_t i = 0; i < stamps.size(); ++i) angles[i] = AlphaPrincipalAngle(StampPicture(stamps[i]));

    const int N = set.passes;
    const int threadCount = std::max(1, LimitedCPUCount() - 1);
    RowWriter workRows(workCanvas);
    RowWriter destRows(dest);
    LcgRandom& runRandom = CurrentRandom();
    std::atomic<bool> anyStroke{false};

    // Every pass draws into scratch squares of this side, its centre on the stroke.
    const int scratchSize = RoundI(1.5 * std::min(set.maxSize, std::min(workW, workH) / 2)) + 256;
    ScratchPool scratches(scratchSize);

    for (int a = 0; a <= N; ++a) {
        if (Cancelled()) {
            Synchronize([] { HostDo([](IEffectHost& host) { host.UpdateProgressBar(101); }); });
            return;
        }
        const ImpastoPass pass = ImpastoPassFor(set, a, SF);
        const int WB = pass.workSize, S = pass.brushSize;
        const int C = scratchSize / 2;
        const bool skipCheck = a == 0 && doClear;
        const int s0 = std::max(0, C - pass.scanLimit), s1 = std::min(scratchSize - 1, C + pass.scanLimit);
        const int R2 = RoundI(0.7 * S) + 2;
        const int fullLo = std::max(0, C - R2), fullHi = std::min(scratchSize - 1, C + R2);
        // At full size the destination's stroke is drawn exactly as the canvas's.
        const bool sameScratch = SF == 1 && WB == S && fullLo == s0 && fullHi == s1;

        // Two halves per band; each half's generator seeded in order.
        const int bandH = workH / threadCount;
        const int halves = 2 * threadCount;
        std::vector<int> top(halves), bottom(halves);
        std::vector<uint32_t> seeds(halves);
        for (int i = 0; i < threadCount; ++i) {
            const int y0 = bandH * i, y1 = i == threadCount - 1 ? workH : y0 + bandH;
            const int mid = y0 + (y1 - y0) / 2;
            top[2 * i] = y0;
            bottom[2 * i] = mid;
            top[2 * i + 1] = mid;
            bottom[2 * i + 1] = y1;
        }
        for (int i = 0; i < halves; ++i) seeds[i] = runRandom.Step();

        auto inMap = [&](int x, int y) -> const GradientInfo& {
            const int gx = static_cast<int>(static_cast<int64_t>(x) * gradW / workW);
            const int gy = static_cast<int>(static_cast<int64_t>(y) * gradH / workH);
            return gradient[static_cast<size_t>(std::min(gy, gradH - 1)) * gradW + std::min(gx, gradW - 1)];
        };

        // Hot cells of every half, from the canvas as the pass finds it.
        std::vector<std::vector<HotCell>> hot(halves);
        if (pass.stochastic) {
            const int d = std::max(32, WB);
            for (int i = 0; i < halves; ++i) {
                for (int cy = top[i]; cy < bottom[i]; cy += d) {
                    const int cb = std::min(bottom[i], cy + d);
                    for (int cx = 0; cx < workW; cx += d) {
                        const int cr = std::min(workW, cx + d);
                        int64_t sum = 0, n = 0;
                        for (int y = (cy + 3) / 4 * 4; y < cb; y += 4) {
                            const uint32_t* sr = ConstRow(workSrc, y);
                            const uint32_t* cr2 = workRows(y);
                            for (int x = (cx + 3) / 4 * 4; x < cr; x += 4) {
                                const uint32_t p = sr[x], q = cr2[x];
                                sum += std::abs(int(PixB(p)) - int(PixB(q))) + std::abs(int(PixG(p)) - int(PixG(q))) +
                                       std::abs(int(PixR(p)) - int(PixR(q)));
                                ++n;
                            }
                        }
                        if (n > 0 && sum / n > pass.skipLimit) hot[i].push_back({cx, cy, cr, cb});
                    }
                }
            }
        }

        auto paintHalf = [&](int i) {
            LcgRandom rng{seeds[i]};
            // A half starts on a clear scratch. Only the square round the centre that
            // the strokes of this pass draw, shade and lay down is ever read.
            std::unique_ptr<StampScratch> held = scratches.Take();
            struct GiveBack {
                ScratchPool& pool;
                std::unique_ptr<StampScratch>& scratch;
                ~GiveBack() { pool.Give(std::move(scratch)); }
            } giveBack{scratches, held};
            StampScratch& scratch = *held;
            std::vector<uint32_t> edgeRows;  // the drawn edge rows of a kept stroke's bands
            ScoringGrid grid;                // the points a stroke's candidates are scored at
            {
                const int reach = std::max({pass.scanLimit, R2, S / 2 + 3});
                const int lo = std::max(0, C - reach), hi = std::min(scratchSize - 1, C + reach);
                for (int sy = lo; sy <= hi; ++sy) std::fill(scratch.Row(sy) + lo, scratch.Row(sy) + hi + 1, 0u);
            }
            const int y0 = top[i], y1 = bottom[i];
            if (y1 <= y0) return;
            auto stroke = [&](int x, int y, uint32_t K) {
                if (PixA(K) <= 9 || brushCount == 0) return;
                if (doClear && !skipCheck && !pass.stochastic && StampDistance(K, workRows(y)[x]) < pass.skipLimit)
                    return;
                const GradientInfo& g = inMap(x, y);
                const double A = g.Magnitude >= 16 ? g.Angle + M_PI / 2 : 2 * M_PI * rng.NextReal();
                const int sy0 = std::max(s0, C - y), sy1 = std::min(s1, workH - 1 - (y - C));
                const int sx0 = std::max(s0, C - x), sx1 = std::min(s1, workW - 1 - (x - C));
                if (sy1 < sy0 || sx1 < sx0) return;
                const int step = pass.checkStep;
                const int ey0 = (sy0 + step - 1) / step * step, ex0 = (sx0 + step - 1) / step * step;
                const int gridLo = (s0 + step - 1) / step * step;
                // Every brush tried, then every turn of it; the best eligible candidate
                // in that order wins (a later one only when strictly better).
                const int turns = 2 * pass.sideSteps + 1;
                const int candidates = pass.refineCount * turns;
                std::vector<int> brushes(pass.refineCount);
                for (int& b : brushes) b = rng.Next(brushCount);
                std::vector<CandidateScore> scores(candidates);
                auto rotation = [&](int c) {
                    return A - angles[brushes[c / turns]] + (c % turns - pass.sideSteps) * kFiveDegrees;
                };
                auto score = [&](int c) {
                    const int b = brushes[c / turns];
                    scores[c] = ScoreStampOnGrid(stamps[b], rotation(c), WB, set.opacity, K,
                                                 scratchSize, gridLo, s1, grid);
                };
                grid.Fill(workSrc, workRows, x - C, y - C, ex0, sx1, ey0, sy1, step);
                const int64_t points = static_cast<int64_t>((sy1 - ey0) / step + 1) * ((sx1 - ex0) / step + 1);
                if (candidates > 1 && points * candidates >= kParallelScoringPoints) ParallelFor(0, candidates, score);
                else for (int c = 0; c < candidates; ++c) score(c);
                int64_t best = -2147483647;
                int bestStamp = -1;
                double bestRot = 0;
                for (int c = 0; c < candidates; ++c) {
                    const CandidateScore& cs = scores[c];
                    const int64_t avgAfter = cs.n > 0 ? cs.sumAfter / cs.n : 2147483647;
                    const int64_t value = cs.gain - 2 * avgAfter;
                    const bool eligible = cs.gain > pass.threshold || (!doClear && avgAfter <= 18);
                    if (eligible && value > best) {
                        best = value;
                        bestStamp = brushes[c / turns];
                        bestRot = rotation(c);
                    }
                }
                if (bestStamp < 0) return;
                anyStroke.store(true, std::memory_order_relaxed);
                const int X = x * SF, Y = y * SF;
                const int fy0 = std::max(fullLo, C - Y), fy1 = std::min(fullHi, h - 1 - (Y - C));
                const int fx0 = std::max(fullLo, C - X), fx1 = std::min(fullHi, w - 1 - (X - C));
                // The scratch rows r0..r1 of the stroke laid over the canvas (and over
                // the destination when the search runs at full size); below, those of
                // the full-size drawing over the destination.
                auto layCanvasRows = [&](int r0, int r1) {
                    for (int sy = std::max(r0, sy0), syEnd = std::min(r1, sy1); sy <= syEnd; ++sy) {
                        uint32_t* crow = workRows(y - C + sy);
                        uint32_t* drow = sameScratch ? destRows(Y - C + sy) : nullptr;
                        const uint32_t* trow = scratch.Row(sy);
                        LayStampRow(trow + sx0, crow + (x - C + sx0), sx1 - sx0 + 1);
                        if (drow) LayStampRow(trow + sx0, drow + (X - C + sx0), sx1 - sx0 + 1);
                    }
                };
                auto layDestRows = [&](int r0, int r1) {
                    for (int sy = std::max(r0, fy0), syEnd = std::min(r1, fy1); sy <= syEnd; ++sy) {
                        uint32_t* drow = destRows(Y - C + sy);
                        LayStampRow(scratch.Row(sy) + fx0, drow + (X - C + fx0), fx1 - fx0 + 1);
                    }
                };
                // The relief of a stroke of S full-size pixels may reach past the drawn
                // square (on the half-size canvas): its rows are shaded too.
                const int shadeLo = std::max(0, C - S / 2 - 2), shadeHi = std::min(scratchSize - 1, C + S / 2 + 2);
                auto paintInBands = [&](int size, int lo, int hi, auto&& lay) {
                    const bool shade = S >= 16;
                    const int r0 = shade ? std::min(lo, shadeLo) : lo, r1 = shade ? std::max(hi, shadeHi) : hi;
                    const int bands = (r1 - r0) / kPaintBandRows + 1;
                    auto draw = [&](int b0, int b1) {
                        if (std::max(b0, lo) <= std::min(b1, hi))
                            DrawStampRows(scratch, stamps[bestStamp], bestRot, size,
                                          set.opacity, K, lo, hi, std::max(b0, lo), std::min(b1, hi));
                    };
                    if (!shade) {
                        ParallelFor(0, bands, [&](int k) {
                            const int b0 = r0 + k * kPaintBandRows, b1 = std::min(r1, b0 + kPaintBandRows - 1);
                            draw(b0, b1);
                            lay(b0, b1);
                        });
                        return;
                    }
                    // A band's shading reads the alpha of its neighbours' edge rows: every
                    // band keeps a copy of its first and last rows as drawn, and the
                    // bands are then shaded and laid down all at once from those copies.
                    const size_t side = static_cast<size_t>(scratchSize);
                    edgeRows.resize(2 * static_cast<size_t>(bands) * side);
                    ParallelFor(0, bands, [&](int k) {
                        const int b0 = r0 + k * kPaintBandRows, b1 = std::min(r1, b0 + kPaintBandRows - 1);
                        draw(b0, b1);
                        std::copy_n(scratch.Row(b0), side, edgeRows.data() + 2 * k * side);
                        std::copy_n(scratch.Row(b1), side, edgeRows.data() + (2 * k + 1) * side);
                    });
                    ParallelFor(0, bands, [&](int k) {
                        const int b0 = r0 + k * kPaintBandRows, b1 = std::min(r1, b0 + kPaintBandRows - 1);
                        const uint32_t* above = k > 0 ? edgeRows.data() + (2 * k - 1) * side : nullptr;
                        const uint32_t* below = k + 1 < bands ? edgeRows.data() + (2 * k + 2) * side : nullptr;
                        ShadeStampReliefRows(scratch, S, kImpastoStrength, b0, b1, above, below);
                        lay(b0, b1);
                    });
                };
                const int64_t area = static_cast<int64_t>(s1 - s0 + 1) * (s1 - s0 + 1);
                if (area >= kParallelPaintPixels) {
                    paintInBands(WB, s0, s1, layCanvasRows);
                    if (!sameScratch) paintInBands(S, fullLo, fullHi, layDestRows);
                } else {
                    scratch.Draw(stamps[bestStamp], bestRot, WB, set.opacity, K, s0, s1);
                    if (S >= 16) ShadeStampRelief(scratch, S, kImpastoStrength);
                    layCanvasRows(s0, s1);
                    // The same stroke at full size on the destination (already laid
                    // there when the search runs at full size).
                    if (!sameScratch) {
                        scratch.Draw(stamps[bestStamp], bestRot, S, set.opacity, K, fullLo, fullHi);
                        if (S >= 16) ShadeStampRelief(scratch, S, kImpastoStrength);
                        layDestRows(fullLo, fullHi);
                    }
                }
            };

            for (int L = 1; L <= pass.densityLayers; ++L) {
                if (Cancelled()) return;
                if (!pass.stochastic) {
                    const int G = pass.gridStep;
                    int ox = 0, oy = 0;
                    if (L >= 2) {
                        ox = rng.Next(G);
                        oy = rng.Next(G);
                    }
                    int y = y0 + rng.Next(G / 2) + oy;
                    int x = rng.Next(G / 2) + ox;
                    while (true) {
                        if (Cancelled() || y >= y1) break;
                        if (x >= workW) {
                            y += G;
                            x = rng.Next(G / 2);
                            if (y >= y1) break;
                        }
                        if (x < workW) stroke(x, y, ConstRow(workSrc, y)[x]);
                        x += G;
                    }
                } else {
                    const double density = 0.002 + (set.p3 / 100.0) * (set.p3 / 100.0) * 8;
                    const int64_t target = std::clamp<int64_t>(
                        RoundHalfEven(density * workW * (y1 - y0) / std::max(1, WB * WB)), 1, 100000);
                    int64_t attempts = 0, placed = 0;
                    const std::vector<HotCell>& cells = hot[i];
                    while (attempts <= 20 * target && placed < target) {
                        ++attempts;
                        if (Cancelled()) return;
                        const bool fromHot = !cells.empty() && rng.Next(100) < 80;
                        int x, y;
                        if (fromHot) {
                            const HotCell& c = cells[rng.Next(static_cast<int>(cells.size()))];
                            x = c.left + rng.Next(std::max(1, c.right - c.left));
                            y = c.top + rng.Next(std::max(1, c.bottom - c.top));
                        } else {
                            y = y0 + rng.Next(y1 - y0);
                            x = rng.Next(workW);
                        }
                        if (x < 0 || x >= workW || y < y0 || y >= y1) continue;
                        const uint32_t K = ConstRow(workSrc, y)[x];
                        const int diff = StampDistance(K, workRows(y)[x]);
                        const int M = inMap(x, y).Magnitude;
                        int weight = M;
                        if (fromHot) {
                            weight = diff >= 31 ? 300 : 100;
                        } else {
                            if (diff > pass.skipLimit + 20) weight = 300;
                            else if (diff > pass.skipLimit && M <= 99) weight = 120;
                            if (diff < pass.skipLimit && M <= 19) weight = 5;
                        }
                        if (rng.Next(255) < ClampToByte(weight)) {
                            ++placed;
                            stroke(x, y, K);
                        }
                    }
                }
            }
        };

        // Halves m apart may run side by side when strokes from one cannot reach the
        // other: the m - 1 halves between them must be taller than twice the reach,
        // on the working canvas and at full size. Phase j paints the halves j, j + m,
        // j + 2m, ...; with m = 2 all upper halves, then all lower halves.
        int shortest = INT_MAX;
        for (int i = 0; i < halves; ++i) shortest = std::min(shortest, bottom[i] - top[i]);
        int m = 2;
        auto apart = [&](int mm) {
            const int64_t gap = static_cast<int64_t>(mm - 1) * shortest;
            return gap > 2 * (pass.scanLimit + 1) && gap * SF > 2 * (R2 + SF);
        };
        while (m < halves && !apart(m)) ++m;
        for (int phase = 0; phase < m; ++phase) {
            const int count = (halves - phase + m - 1) / m;
            if (count > 1) ParallelFor(0, count, [&](int k) { paintHalf(phase + k * m); });
            else if (count == 1) paintHalf(phase);
        }

        if (preview) {
            SafeUpdatePreview(&dest, RoundI(a * 100.0 / std::max(1, N) + 1));
        } else {
            const int progress = RoundI(a * 100.0 / std::max(1, N));
            const SharedPicture snap = HasEffectHost() ? MakeImage(dest.copy()) : nullptr;
            if (snap)
                Queue([snap, progress] {
                    if (!Cancelled()) ShowEffectImage(snap, progress);
                });
        }
    }
    // On a cleared canvas where no stroke could be kept (strokes too faint to improve
    // the likeness), the picture comes back as it was rather than as a blank page.
    if (doClear && !anyStroke.load()) CopyIntoSurface(dest, src);
    KeepSourceAlpha(dest, *source);
    if (!preview && HasEffectHost()) {
        const SharedPicture finalImg = MakeImage(dest.copy());
        if (finalImg) Queue([finalImg] { ShowEffectImage(finalImg, 101); });
    }
}

} // namespace tq
