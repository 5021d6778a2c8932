// Size levels, size passes and the rescue pass of the space-filling effects.
#include "effects/stylize/space_fill_levels.h"

#include "effects/stylize/space_fill_seed_chains.h"

#include "engine/effect_context.h"
#include "gfx/image.h"
#include "gfx/parallel.h"
#include "gfx/rounding.h"

#include <QString>


#include <algorithm>
#include <cmath>
#include <limits>

namespace tq {

namespace {

constexpr float kLevelFactor = 0.93f;
// Trials of a seed chain picked (and then evaluated) as one piece of work.
constexpr int kSegment = 256;
constexpr float kCoverageGoal = 0.9998f;
constexpr float kRescueGoal = 0.999f;
// The last fill's smallest shape holds one pixel centre whatever its orientation.
constexpr float kSmallestHalf = 0.5f;
constexpr float kHalfPi = static_cast<float>(M_PI / 2);
constexpr float kTwoThirdsPi = static_cast<float>(2 * M_PI / 3);

struct KindConstants {
    float K1, edgeCap, K2, K3, F;
};

KindConstants ConstantsFor(SFDShapeKind kind) {
    switch (kind) {
    case SFDShapeKind::Disc: return {0.55f, 0.9f, 3.5f, 2.0f, 1.6f};
    default: return {0.5f, 0.85f, 2.5f, 1.5f, 1.0f};
    }
}

// The symmetry angle of the kind (0: no orientation).
float SymmetryAngle(SFDShapeKind kind) {
    switch (kind) {
    case SFDShapeKind::Square: return kHalfPi;
    case SFDShapeKind::Triangle: return kTwoThirdsPi;
    default: return 0;
    }
}

int64_t Goal(float fraction, int64_t total) {
    return RoundHalfEven(static_cast<double>(fraction) * static_cast<double>(total));
}

uint32_t NonZero(uint32_t s) { return s == 0 ? 1u : s; }

void Place(SFDRun& run, const SFDCandidate& c) {
    MarkShapeCovered(run.ctx, run.kind, c.X, c.Y, c.Half, c.CosR, c.SinR);
    if (run.DrawShape) run.DrawShape(c);
}

} // namespace

float SpaceFillTrialScale(int w, int h) {
    constexpr double kFullTrialsArea = 8.0e6;  // pixels
    return static_cast<float>(std::min(1.0, static_cast<double>(w) * h / kFullTrialsArea));
}

int SpaceFillLevelCount(float maxHalf, float minHalf) {
    int n = 0;
    for (float h = maxHalf; h >= minHalf; h = kLevelFactor * h) ++n;
    return std::max(1, n);
}

int RotationsFor(int q, float half) {
    if (half <= 2 || half > 25) return 1;
    if (half > 12) return std::min(q, 3);
    if (half > 5) return std::min(q, 5);
    return q;
}

void PlaceUniformIslands(SFDRun& run, float hiHalf, float loHalf) {
    SFDContext& ctx = run.ctx;
    if (ctx.UniformCount == 0) return;
    uint32_t state = NonZero(run.seed + 104729u);
    const float sym = SymmetryAngle(run.kind);
    int placed = 0;
    while (ctx.UniformCursor < ctx.UniformCount) {
        const SFDUniformCenter& u = ctx.UniformCenters[ctx.UniformCursor];
        const float c = u.MaxHalf;
        if (c >= hiHalf) {
            ++ctx.UniformCursor;
            continue;
        }
        if (c < std::max(run.minHalf, 0.9f * loHalf)) break;
        const float cx = u.X + 0.5f, cy = u.Y + 0.5f;
        ++ctx.UniformCursor;
        if (ctx.IsCovered(u.X, u.Y)) continue;
        float cosR = 1, sinR = 0;
        if (sym > 0) {
            const float a = SFDContext::RngFloat(state) * sym;
            cosR = std::cos(a);
            sinR = std::sin(a);
        }
        if (!ShapeIsFree(ctx, run.kind, cx, cy, c, cosR, sinR)) continue;
        SFDCandidate cand;
        if (!EvaluateShape(ctx, run.kind, cx, cy, c, cosR, sinR, 0.9f, run.colorTolSq, cand)) continue;
        Place(run, cand);
        run.started = true;
        ++placed;
    }
    if (placed > 0) ctx.CompactOpenTiles();
}

int RunSizePass(SFDRun& run, int trials, int lo, int hi, float half, float contourFrac, float edgeRejectLevel,
                float tolerance) {
    SFDContext& ctx = run.ctx;
    const int workers = std::max(1, run.NumWorkers);
    const int numRot = run.kind == SFDShapeKind::Disc ? 1 : RotationsFor(run.q, half);
    std::vector<float> rotCos(numRot, 1.0f), rotSin(numRot, 0.0f);
    const float sym = SymmetryAngle(run.kind);
    if (numRot > 1)
        for (int j = 0; j < numRot; ++j) {
            const float a = static_cast<float>(j) / static_cast<float>(numRot) * sym;
            rotCos[j] = std::cos(a);
            rotSin[j] = std::sin(a);
        }
    const bool randomOrientation = sym > 0 && numRot == 1 && half > 2;
    const bool shareRejection = numRot > 1;
    const float inscribed = InscribedRadius(run.kind, half);
    const int step = SampleStep(half);
    std::vector<SamplePhaseFinder> phaseAt;
    if (shareRejection)
        for (int j = 0; j < numRot; ++j) phaseAt.emplace_back(run.kind, half, rotCos[j], rotSin[j], step);
    std::vector<std::vector<SFDCandidate>> workerCands(workers);
    std::vector<int> workerCounts(workers, 0);
    const EffectContext runContext = ThreadEffectContext();
    int placed = 0, misses = 0;
    for (int subPass = 1; subPass <= 25; ++subPass) {
        CheckCancellation();
        if (ctx.CoveredCount >= Goal(kCoverageGoal, run.total)) break;
        auto shareOf = [&](int k) { return trials / workers + (k == workers - 1 ? trials % workers : 0); };
        for (int k = 0; k < workers; ++k) {
            workerCands[k].assign(static_cast<size_t>(std::max(0, shareOf(k))) + 64, SFDCandidate());
            workerCounts[k] = 0;
        }
        // Each worker's trials form a chain of seeds drawn from its own generator
        // (PickSeed retries on covered pixels, so where a trial's draws start depends on
        // every trial before it); the chains are picked in segments, one after another
        // within a chain, and the segments' candidates evaluated wherever a thread is free.
        // Trial i of chain k leaves its candidate in workerCands[k][i]; Half 0 marks a
        // trial without one. Until it is evaluated, the slot holds the seed and, in Score,
        // the drawn orientation angle.
        std::vector<uint32_t> chainState(workers);
        std::vector<int> picked(workers, 0), segments(workers);
        for (int k = 0; k < workers; ++k) {
            chainState[k] = NonZero(static_cast<uint32_t>(k) * 7919u + run.seed + static_cast<uint32_t>(subPass) * 31337u + 7919u);
            segments[k] = (std::max(0, shareOf(k)) + kSegment - 1) / kSegment;
        }
        const auto pick = [&](int k, int segment) {
            if (IsEffectCancelled()) return false;
            // The chain's state in a local of this thread: the states of all chains share
            // a cache line, which would pass between the picking threads at every draw.
            uint32_t state = chainState[k];
            std::vector<SFDCandidate>& buf = workerCands[k];
            const int end = std::min(shareOf(k), (segment + 1) * kSegment);
            for (int i = segment * kSegment; i < end; ++i) {
                SFDCandidate& t = buf[i];
                ctx.PickSeed(150, state, t.X, t.Y, half, contourFrac);
                t.Score = randomOrientation ? SFDContext::RngFloat(state) * sym : 0.0f;
            }
            chainState[k] = state;
            picked[k] = end;
            return true;
        };
        const auto evaluate = [&](int k, int segment) {
            std::vector<SFDCandidate>& buf = workerCands[k];
            std::vector<uint32_t> phase(static_cast<size_t>(numRot), 0);
            const int end = std::min(shareOf(k), (segment + 1) * kSegment);
            for (int i = segment * kSegment; i < end; ++i) {
                const float X = buf[i].X, Y = buf[i].Y, angle = buf[i].Score;
                buf[i].Half = 0;
                if (run.kind == SFDShapeKind::Disc) {
                    SFDCandidate c;
                    if (EvaluateShape(ctx, run.kind, X, Y, half, 1, 0, edgeRejectLevel, tolerance, c)) buf[i] = c;
                    continue;
                }
                // A covered pixel in the disc every orientation holds rejects each
                // orientation whose samples fall on it.
                uint32_t rejected = 0;
                if (shareRejection) {
                    uint32_t wanted = 0;
                    for (int j = 0; j < numRot; ++j) {
                        phase[j] = phaseAt[j](X, Y);
                        wanted |= phase[j];
                    }
                    rejected = CoveredPhasesWithin(ctx, X, Y, inscribed, step, wanted);
                    if (rejected == wanted) continue;
                }
                float best = -1;
                for (int j = 0; j < numRot; ++j) {
                    if (rejected & phase[j]) continue;
                    float cosR = 1, sinR = 0;
                    if (numRot > 1) {
                        cosR = rotCos[j];
                        sinR = rotSin[j];
                    } else if (randomOrientation) {
                        cosR = std::cos(angle);
                        sinR = std::sin(angle);
                    }
                    SFDCandidate c;
                    if (EvaluateShape(ctx, run.kind, X, Y, half, cosR, sinR, edgeRejectLevel, tolerance, c) &&
                        c.Score > best) {
                        buf[i] = c;
                        best = c.Score;
                    }
                }
            }
        };
        SpaceFillSeedChains chains(segments, pick, evaluate);
        ParallelFor(0, std::max(workers, EffectThreadCount()), [&](int) {
            // The pool thread answers cancellation questions as the run's thread would.
            const AdoptedEffectContext adopted(runContext);
            chains.Work();
        });
        // The candidates in trial order, chain after chain.
        for (int k = 0; k < workers; ++k) {
            std::vector<SFDCandidate>& buf = workerCands[k];
            int& count = workerCounts[k];
            for (int i = 0; i < picked[k]; ++i)
                if (buf[i].Half > 0) buf[count++] = buf[i];
        }
        int count = 0;
        for (int k = 0; k < workers; ++k) count += workerCounts[k];
        if (count == 0) {
            if (++misses > 2) break;
            continue;
        }
        std::vector<SFDCandidate> all;
        all.reserve(count);
        for (int k = 0; k < workers; ++k)
            all.insert(all.end(), workerCands[k].begin(), workerCands[k].begin() + workerCounts[k]);
        if (count >= 2) SortCandidates(all, 0, count - 1);
        int placedNow = 0;
        for (const SFDCandidate& c : all)
            if (ShapeIsFree(ctx, run.kind, c.X, c.Y, c.Half, c.CosR, c.SinR)) {
                Place(run, c);
                ++placedNow;
            }
        placed += placedNow;
        ctx.CompactOpenTiles();
        if (placedNow > 0) {
            misses = 0;
        } else if (++misses > 2) {
            break;
        }
        if (run.Feedback)
            run.Feedback(std::clamp(lo + RoundI(std::min(1.0f, subPass / 20.0f) * (hi - lo)), 0, 99));
    }
    return placed;
}

void RescuePass(SFDRun& run) {
    SFDContext& ctx = run.ctx;
    if (ctx.CoveredCount >= Goal(kRescueGoal, run.total)) return;
    const int step = std::max(1, RoundI(2.0f * run.minHalf));
    uint32_t state = NonZero(run.seed + 57781u);
    const float sym = SymmetryAngle(run.kind);
    int placed = 0;
    for (int y = 0; y < ctx.h;) {
        for (int x = 0; x < ctx.w; x += step) {
            if (ctx.IsCovered(x, y)) continue;
            const float cx = x + 0.5f, cy = y + 0.5f;
            float half = 0;
            if (run.kind == SFDShapeKind::Square) half = (0.8f + 0.4f * SFDContext::RngFloat(state)) * run.minHalf;
            for (int attempt = 0; attempt < 7; ++attempt) {
                float cosR = 1, sinR = 0;
                if (run.kind == SFDShapeKind::Disc)
                    half = (0.8f + 0.4f * SFDContext::RngFloat(state)) * run.minHalf;
                else if (run.kind == SFDShapeKind::Triangle)
                    half = (1.0f + 0.2f * SFDContext::RngFloat(state)) * run.minHalf;
                if (sym > 0) {
                    const float a = SFDContext::RngFloat(state) * sym;
                    cosR = std::cos(a);
                    sinR = std::sin(a);
                }
                if (!ShapeIsFree(ctx, run.kind, cx, cy, half, cosR, sinR)) continue;
                SFDCandidate c;
                if (!EvaluateShape(ctx, run.kind, cx, cy, half, cosR, sinR, 100.0f, 1e10f, c)) continue;
                if (run.DrawShape) run.DrawShape(c);
                MarkShapeCovered(ctx, run.kind, cx, cy, half, cosR, sinR);
                ++placed;
                break;
            }
        }
        y += step;
        if (y % 32 == 0) {
            CheckCancellation();
            if (run.Feedback) run.Feedback(std::clamp(RoundI(static_cast<double>(y) / ctx.h * 4) + 95, 95, 99));
        }
    }
    if (placed > 0) ctx.CompactOpenTiles();
}

namespace {

// The squared distance from pixel (x, y) to the nearest covered pixel within `reach`
// (at most 30) pixels in x and in y, centre to centre, so a whole number; INT_MAX
// when there is none.
int NearestCoveredSquared(const SFDContext& ctx, int x, int y, int reach) {
    reach = std::min(reach, 30);
    int best = std::numeric_limits<int>::max();
    const int u0 = std::max(0, x - reach), u1 = std::min(ctx.w - 1, x + reach);
    const int at = x - u0;
    // The nearest covered pixel of row v to column x, as a squared distance, into best.
    auto row = [&](int v, int dy2) {
        // The row's covered bits from u0 to u1 (at most 61 of them), bit 0 for u0.
        const size_t first = static_cast<size_t>(v) * ctx.w + u0;
        const int width = u1 - u0 + 1;
        uint64_t bits = ctx.CoveredBits[first >> 6] >> (first & 63);
        if ((first & 63) + width > 64) bits |= ctx.CoveredBits[(first >> 6) + 1] << (64 - (first & 63));
        if (width < 64) bits &= (uint64_t{1} << width) - 1;
        if (bits == 0) return;
        // Nearest covered column at or right of x, and at or left of it.
        const uint64_t right = bits >> at;
        if (right != 0) {
            const int dx = __builtin_ctzll(right);
            best = std::min(best, dy2 + dx * dx);
        }
        const uint64_t left = at >= 63 ? bits : bits & ((uint64_t{2} << at) - 1);
        if (left != 0) {
            const int dx = at - (63 - __builtin_clzll(left));
            best = std::min(best, dy2 + dx * dx);
        }
    };
    // Rows from the pixel's own outwards: once a covered pixel is found, rows at least
    // as far away cannot hold a nearer one (the left neighbour, filled just before, ends
    // the search in the first row).
    row(y, 0);
    for (int d = 1; d <= reach && d * d < best; ++d) {
        if (y - d >= 0) row(y - d, d * d);
        if (y + d < ctx.h) row(y + d, d * d);
    }
    return best;
}

// Whether a shape of this size centred on a pixel's centre holds that pixel alone,
// whatever its orientation: every other pixel centre lies at least 1 away, and a
// square reaches no farther than half x sqrt 2, a disc or a triangle no farther than
// half (kept a thousandth short of 1 against rounding in the inside tests).
bool HoldsItsPixelAlone(SFDShapeKind kind, float half) {
    return (kind == SFDShapeKind::Square ? half * 1.41421356f : half) < 0.999f;
}

} // namespace

void FillRemainingGaps(SFDRun& run) {
    SFDContext& ctx = run.ctx;
    if (ctx.CoveredCount >= run.total) return;
    uint32_t state = NonZero(run.seed + 104723u);
    const float sym = SymmetryAngle(run.kind);
    const float firstHalf = std::max(run.minHalf, kSmallestHalf);
    // How far a covered pixel centre can lie and still be within the inscribed disc
    // (less a hundredth) of the first size.
    const int reach = static_cast<int>(std::ceil(InscribedRadius(run.kind, firstHalf))) + 1;
    int placed = 0;
    for (int y = 0; y < ctx.h; ++y) {
        if (y % 32 == 0) CheckCancellation();
        for (int x = 0; x < ctx.w; ++x) {
            // Covered pixels 64 at a time.
            const size_t i = static_cast<size_t>(y) * ctx.w + x;
            const uint64_t open = ~ctx.CoveredBits[i >> 6] >> (i & 63);
            if (open == 0) {
                x += 63 - static_cast<int>(i & 63);
                continue;
            }
            if ((open & 1) == 0) {
                x += __builtin_ctzll(open) - 1;
                continue;
            }
            const float cx = x + 0.5f, cy = y + 0.5f;
            // A covered pixel centre within a size's inscribed disc (less a hundredth)
            // lies inside that shape whatever its orientation: those sizes cannot be free.
            const double nearest = NearestCoveredSquared(ctx, x, y, reach);
            // Shrinking sizes; the last holds the pixel's centre alone, so it always fits.
            for (float half = firstHalf;; half *= 0.7f) {
                const bool last = half < kSmallestHalf / 0.7f;
                if (last) half = kSmallestHalf;
                const double r = static_cast<double>(InscribedRadius(run.kind, half)) - 0.01;
                if (r > 0 && nearest <= r * r) {
                    if (sym > 0) SFDContext::RngFloat(state);  // the orientation it would have had
                    if (last) break;
                    continue;
                }
                if (HoldsItsPixelAlone(run.kind, half)) {
                    // Free (its one pixel is open) and, with a single sample, never
                    // evaluated as fitting: only the last size is placed, in the pixel's
                    // own colour.
                    if (!last) {
                        if (sym > 0) SFDContext::RngFloat(state);  // the orientation it would have had
                        continue;
                    }
                    SFDCandidate c;
                    if (sym > 0) {
                        const float a = SFDContext::RngFloat(state) * sym;
                        c.CosR = std::cos(a);
                        c.SinR = std::sin(a);
                    }
                    const uint32_t p = ctx.Pixel(x, y);
                    c.X = cx, c.Y = cy, c.Half = half;
                    c.R8 = static_cast<uint8_t>(PixR(p));
                    c.G8 = static_cast<uint8_t>(PixG(p));
                    c.B8 = static_cast<uint8_t>(PixB(p));
                    ctx.CoverPixel(x, y);
                    ++ctx.CoveredCount;
                    if (run.DrawShape) run.DrawShape(c);
                    ++placed;
                    break;
                }
                float cosR = 1, sinR = 0;
                if (sym > 0) {
                    const float a = SFDContext::RngFloat(state) * sym;
                    cosR = std::cos(a);
                    sinR = std::sin(a);
                }
                if (!ShapeIsFree(ctx, run.kind, cx, cy, half, cosR, sinR)) {
                    if (last) break;
                    continue;
                }
                SFDCandidate c;
                if (!EvaluateShape(ctx, run.kind, cx, cy, half, cosR, sinR, 100.0f, 1e10f, c)) {
                    if (!last) continue;
                    // The pixel alone: its own colour.
                    const uint32_t p = ctx.Pixel(x, y);
                    c.X = cx, c.Y = cy, c.Half = half, c.CosR = cosR, c.SinR = sinR;
                    c.R8 = static_cast<uint8_t>(PixR(p));
                    c.G8 = static_cast<uint8_t>(PixG(p));
                    c.B8 = static_cast<uint8_t>(PixB(p));
                }
                Place(run, c);
                ++placed;
                break;
            }
        }
    }
    if (placed > 0) ctx.CompactOpenTiles();
}

void RunSpaceFillLevels(SFDRun& run) {
    SFDContext& ctx = run.ctx;
    const KindConstants k = ConstantsFor(run.kind);
    const int N = SpaceFillLevelCount(run.maxHalf, run.minHalf);
    float half = run.maxHalf;
    int level = 0, misses = 0;
    run.started = false;
    while (half >= run.minHalf) {
        CheckCancellation();
        if (ctx.CoveredCount >= Goal(kCoverageGoal, run.total)) break;
        ++run.levelsRun;
        if (run.markPhases && level % 5 == 0)
            MarkPhase(QString::asprintf("lv%d(h%.0f,cov%.0f%%)", level, half,
                                        run.total > 0 ? ctx.CoveredCount * 100.0 / run.total : 0.0));
        const float t = run.maxHalf > run.minHalf ? (half - run.minHalf) / (run.maxHalf - run.minHalf) : 0.5f;
        float contourFrac = 0.4f * t + 0.1f;
        const float cov = run.total > 0 ? static_cast<float>(ctx.CoveredCount) / run.total : 1.0f;
        const float P = cov <= 0.78f ? 1 + 0.5f * cov : std::max(0.45f, 1.39f - 2.2f * (cov - 0.78f));
        const float fade = cov > 0.85f ? std::min(1.0f, (cov - 0.85f) / 0.15f) : 0.0f;
        const float small = t < 0.7f ? (0.7f - t) / 0.7f : 0.0f;
        const float edgeRejectLevel = std::min(k.edgeCap, 0.25f * t + 0.15f + k.K1 * small + 0.45f * fade);
        const float tolerance = (1 + k.K2 * small + k.K3 * fade) * run.colorTolSq;
        float boost = run.maxHalf / std::max(1.0f, half);
        boost = 0.5f * run.maxHalf > half ? std::min(8.0f, boost * boost) : std::min(5.0f, boost);
        if (boost < 1) boost = 1;
        const float damp = half > 15 ? std::max(0.5f, 15.0f / half) : 1.0f;
        int trials = std::max(1, RoundI(k.F * P * run.trialsBase * boost * damp * run.trialScale));
        if (run.restricted) {
            const float V = (1 - contourFrac) * run.fracInside + contourFrac * run.contourKeep;
            const int scaled = RoundI(V * trials);
            trials = scaled >= 1 ? scaled : 1;
            if (V > 0) contourFrac = contourFrac * run.contourKeep / V;
        }
        const int lo = RoundI(static_cast<double>(level) / N * 95), hi = RoundI(static_cast<double>(level + 1) / N * 95);
        PlaceUniformIslands(run, half / kLevelFactor, half);
        const int placed = RunSizePass(run, trials, lo, hi, half, contourFrac, edgeRejectLevel, tolerance);
        if (placed > 0) {
            run.started = true;
            misses = 0;
        } else if (run.started) {
            ++misses;
        }
        if (run.started && misses >= 12) break;
        half = kLevelFactor * half;
        ++level;
    }
    if (run.markPhases) MarkPhase(QStringLiteral("levels"));
    RescuePass(run);
    FillRemainingGaps(run);
    if (run.markPhases) MarkPhase(QStringLiteral("rescue"));
}

} // namespace tq
