/*
 * Builds a pyramid of ever smaller copies of the block and fills them from the coarsest to the
 * finest, the finest working straight on the caller's pixels. At each level, pixels near the hole
 * become targets and undisturbed ones donors; the field ctx.nnf gives a target its source, search
 * passes improve it and votes turn it into colours. The field, doubled in scale, then starts the
 * next finer level. The stages share one FillContext whose pointers and maps describe the current
 * level, so they must be set up again before the next level uses them.
 */
#include "brushes/patch_fill.h"

#include "brushes/chamfer_distance.h"
#include "brushes/guidance_maps.h"
#include "brushes/mode_vote.h"
#include "brushes/patch_matching.h"
#include "brushes/poisson_solver.h"
#include "brushes/region_model.h"
#include "gfx/exceptions.h"

#include <algorithm>
#include <cmath>

namespace tq {

namespace {

// The next coarser level of `last`, or false when it would have no hole pixel.
bool BuildCoarser(const FillLevel& last, FillLevel& next, const FillContext& ctx) {
    const int w = last.w, h = last.h;
    const int nw = (w + 1) / 2, nh = (h + 1) / 2;
    const size_t nn = size_t(nw) * nh;
    next.w = nw;
    next.h = nh;
    next.ownCol.assign(nn, 0);
    next.hole.assign(nn, 0);
    next.excluded.assign(nn, 0);
    const bool net = !last.net.empty(), p0 = !last.p0.empty(), rare = !last.rare.empty();
    if (net) next.net.assign(nn, 0);
    if (p0) next.p0.assign(nn, 0);
    if (rare) next.rare.assign(nn, 0.0f);
    bool anyHole = false;
    for (int y = 0; y < nh; ++y)
        for (int x = 0; x < nw; ++x) {
            // At an odd width or height the clamp takes the last column or row twice, so a cell
            // still has four samples and no index leaves the plane: with w = 5, x = 2 reads column
            // 4 twice.
            const size_t s[4] = {size_t(2 * y) * w + 2 * x, size_t(2 * y) * w + std::min(2 * x + 1, w - 1),
                                 size_t(std::min(2 * y + 1, h - 1)) * w + 2 * x,
                                 size_t(std::min(2 * y + 1, h - 1)) * w + std::min(2 * x + 1, w - 1)};
            const size_t i = size_t(y) * nw + x;
            int sum[4] = {0, 0, 0, 0}, n = 0;
            bool excl = false;
            for (size_t k : s) {
                if (last.excluded[k]) excl = true;
                if (last.hole[k]) continue;
                for (int c = 0; c < 4; ++c) sum[c] += Channel(last.col[k], c);
                ++n;
            }
            // One excluded sample excludes the whole cell, because its colour may be mixed into
            // the average below and must not reach a donor patch.
            next.excluded[i] = excl ? 1 : 0;
            if (n > 0) {
                uint32_t c = 0;
                // Averages the known samples only, rounded to nearest: values 10, 11 and 11 give
                // (32 + 1) / 3 = 11.
                for (int ch = 0; ch < 4; ++ch) c |= uint32_t((sum[ch] + n / 2) / n) << (8 * ch);
                next.ownCol[i] = c;
            }
            // A cell with a single known sample has a colour but still counts as hole. Two known
            // samples make it known, so thin parts of the hole can vanish from level to level.
            if (n < 2) {
                next.hole[i] = 1;
                anyHole = true;
            }
            if (net) {
                uint32_t c = 0;
                for (int ch = 0; ch < 4; ++ch) {
                    int t = 0;
                    for (size_t k : s) t += Channel(last.net[k], ch);
                    c |= uint32_t((t + 2) / 4) << (8 * ch);
                }
                next.net[i] = c;
            }
            if (p0) {
                int t = 0;
                for (size_t k : s) t += last.p0[k];
                next.p0[i] = uint8_t((t + 2) / 4);
            }
            if (rare) {
                float t = 0;
                for (size_t k : s) t += last.rare[k];
                next.rare[i] = 0.25f * t;
            }
        }
    if (!anyHole) return false;
    // col points into this level's own buffer. The level must therefore be moved, not copied, into
    // ctx.levels: a moved vector keeps its buffer, a copy would leave col pointing at the old one.
    next.col = next.ownCol.data();
    if (p0) {
        Feature c1{ctx.c1[0], ctx.c1[1], ctx.c1[2]}, c2{ctx.c2[0], ctx.c2[1], ctx.c2[2]};
        next.lab = CoarseLabels(next.col, next.hole.data(), nn, c1, c2);
    }
    return true;
}

// Swapping with an empty vector gives the memory back; clear() would keep the capacity.
template <typename T>
void Release(std::vector<T>& v) {
    std::vector<T>().swap(v);
}

// Drops what is rebuilt for each level. The colours and the hole belong to the level itself and
// stay usable afterwards.
void ReleaseLevelMaps(FillContext& ctx) {
    Release(ctx.donor);
    Release(ctx.nnf);
    Release(ctx.rarePen);
    Release(ctx.depthW);
    Release(ctx.segMap);
    Release(ctx.axes.box);
    Release(ctx.donors);
    Release(ctx.targets);
    Release(ctx.patchCost);
    Release(ctx.voteW);
    Release(ctx.dist);
}

} // namespace

// Lengths shrink with the level while the cost per pixel grows, so a distance costs about the same
// at every scale. For r = 40 at level 2 (scale 4): distScale = 20, extR = 42, lineHalf = 24,
// lineStep = 1.75, searchR = 23. netW is 16 from level 2 upwards, then 8 at level 1 and 4 at level
// 0, so the neural colours steer the coarse levels more than the fine ones.
FillLevelParameters LevelParameters(int level, int r, bool hasNet) {
    FillLevelParameters p;
    const int scale = 1 << level;
    p.distScale = float(scale) * 200.0f / float(std::max(r, 4));
    p.extR = (3 * r) / scale + 12;
    p.lineHalf = std::min(p.extR, 24);
    p.lineStep = float(p.extR) / float(p.lineHalf);
    p.searchR = std::max(RoundEven(2.0 * r / double(scale)) + 3, 14);
    p.netW = hasNet ? RoundEven(16.0 * std::pow(0.5, std::max(0, 2 - level))) : 0;
    return p;
}

void PatchFill(PixelWords& pixels, const BytePlane& hole, const BytePlane& excluded, int w, int h, int r,
               const std::vector<FillSegment>& segs, const PixelWords& net, const FillProgress& progress,
               PatchFillReport* report) {
    FillContext ctx;
    ctx.r = r;
    ctx.segs = segs;
    ctx.lineCost = 600.0f;
    ctx.rareScale = 300.0f;
    ctx.labelWeight = 300;
    ctx.coherence = 400;
    ctx.depthBase = 1.3f;
    const float depthRamp = EnsureRange(float(r) * 0.5f, 4.0f, 8.0f);

    ctx.levels.emplace_back();
    {
        FillLevel& l0 = ctx.levels[0];
        l0.w = w;
        l0.h = h;
        // Level 0 has no colour buffer of its own: what is written to its col lands in the
        // caller's block at once.
        l0.col = pixels.data();
        l0.hole = hole;
        l0.excluded = excluded;
        l0.net = net;
    }
    ctx.w0 = w;
    ctx.h0 = h;
    ctx.hole0 = ctx.levels[0].hole.data();
    ctx.col0 = pixels.data();
    ctx.levels[0].rare = BuildRarity(ctx);
    {
        Feature c1{}, c2{};
        FillLevel& l0 = ctx.levels[0];
        const bool holds = Regions(l0.col, l0.hole.data(), w, h, r, net.empty() ? nullptr : net.data(), l0.p0, l0.lab,
                                   c1, c2);
        // Without two usable regions the label term is switched off twice over: the weight is 0,
        // and an empty p0 keeps BuildCoarser from making labels for the coarser levels.
        if (!holds) {
            ctx.labelWeight = 0;
            l0.p0.clear();
        }
        for (int k = 0; k < 3; ++k) ctx.c1[k] = c1[k], ctx.c2[k] = c2[k];
    }

    // A side of 28 still halves to 14, which leaves 8 positions for the centre of a 7 x 7 patch. A
    // smaller block is filled at level 0 alone.
    while (std::min(ctx.levels.back().w, ctx.levels.back().h) >= 28 &&
           HoleSurvivesErosion(ctx.levels.back().hole, ctx.levels.back().w)) {
        FillLevel next;
        if (!BuildCoarser(ctx.levels.back(), next, ctx)) break;
        ctx.levels.push_back(std::move(next));
    }
    const int levelCount = int(ctx.levels.size());
    if (report) {
        report->levels = levelCount;
        report->targetsPerLevel.clear();
    }

    // Restarting the generator here keeps the draws independent of earlier fills.
    ctx.seed = kFillSeed;
    std::vector<int> previous;
    int previousW = 0;
    std::vector<int> src;

    for (int L = levelCount - 1; L >= 0; --L) {
        FillLevel& lv = ctx.levels[size_t(L)];
        ctx.level = L;
        ctx.w = lv.w;
        ctx.h = lv.h;
        ctx.n = lv.w * lv.h;
        ctx.col = lv.col;
        ctx.hole = lv.hole.data();
        ctx.excluded = lv.excluded.data();
        ctx.net = lv.net.empty() ? nullptr : lv.net.data();
        const FillLevelParameters par = LevelParameters(L, r, ctx.net != nullptr);
        ctx.distScale = par.distScale;
        ctx.extR = par.extR;
        ctx.lineHalf = par.lineHalf;
        ctx.lineStep = par.lineStep;
        ctx.searchR = par.searchR;
        ctx.netW = par.netW;
        const int W = ctx.w, H = ctx.h, N = ctx.n;

        // Near map: bit 0 near a hole pixel, bit 1 near an excluded pixel.
        {
            // The reach of 3 is the half width of a patch. Position i thus learns whether a 7 x 7
            // patch centred on it would touch the hole or an excluded pixel.
            BytePlane nearMap(size_t(N), 0);
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x) {
                    const int i = y * W + x;
                    const uint8_t bits = uint8_t((ctx.hole[i] ? 1 : 0) | (ctx.excluded[i] ? 2 : 0));
                    if (!bits) continue;
                    for (int yy = std::max(y - 3, 0); yy <= std::min(y + 3, H - 1); ++yy)
                        for (int xx = std::max(x - 3, 0); xx <= std::min(x + 3, W - 1); ++xx) nearMap[size_t(yy * W + xx)] |= bits;
                }
            ctx.donor.assign(size_t(N), 0);
            ctx.targets.clear();
            ctx.donors.clear();
            // Centres stay 3 pixels off the border so that patches fit inside the block. Targets
            // include known pixels up to 3 away from the hole, which tie the fill to its
            // surroundings. A position near excluded pixels only is neither target nor donor. The
            // raster order of targets matters to SearchPass.
            for (int y = 3; y <= H - 4; ++y)
                for (int x = 3; x <= W - 4; ++x) {
                    const int i = y * W + x;
                    if (nearMap[size_t(i)] & 1)
                        ctx.targets.push_back(i);
                    else if (nearMap[size_t(i)] == 0) {
                        ctx.donor[size_t(i)] = 1;
                        ctx.donors.push_back(i);
                    }
                }
            ctx.nnf.assign(size_t(N), -1);
        }
        if (report) report->targetsPerLevel.push_back(int(ctx.targets.size()));
        // A coarse level that cannot be matched is skipped. Clearing the field makes the next
        // level start afresh instead of doubling positions from a level that is no longer its
        // direct parent.
        if (ctx.targets.empty() || ctx.donors.empty()) {
            if (L == 0 && !ctx.targets.empty()) throw Exception("nothing left around the stroke to fill it from");
            Release(previous);
            previousW = 0;
            ReleaseLevelMaps(ctx);
            if (L > 0) ctx.levels.pop_back();
            continue;
        }

        ChamferDistance(ctx.dist, ctx.hole, W, H, 1);
        BuildAxes(ctx);
        {
            ctx.depthW.assign(size_t(N), 0);
            // The weight is 0 up to half of kl and reaches 16 at kl, with dist / 3 as the depth:
            // for kl = 8, depths 4, 6 and 8 give 0, 8 and 16. kl halves per level, down to 1, to
            // follow the shrinking hole.
            const float kl = std::max(1.0f, depthRamp / float(1 << L));
            for (int i = 0; i < N; ++i)
                if (ctx.hole[i])
                    ctx.depthW[size_t(i)] =
                        EnsureRange(RoundEven((32.0f * float(ctx.dist[size_t(i)]) / 3.0f) / kl) - 16, 0, 16);
        }
        BuildSegmentMap(ctx);
        BuildRarityPenalty(ctx);
        ctx.patchCost.assign(size_t(N), 0);
        ctx.voteW.assign(size_t(N), 0.0f);

        // With no field to inherit, the neural colours stand in the hole, so the random sources
        // are improved by comparing donors with them.
        if (previous.empty() && ctx.net) {
            for (int i = 0; i < N; ++i)
                if (ctx.hole[i]) ctx.col[i] = ctx.net[i];
            for (int t : ctx.targets) RandomStart(ctx, t);
        } else if (!previous.empty()) {
            const int wp = previousW, hp = int(previous.size()) / previousW;
            for (int t : ctx.targets) {
                const int x = t % W, y = t / W;
                const int s = previous[size_t(std::min(y / 2, hp - 1) * wp + std::min(x / 2, wp - 1))];
                bool ok = false;
                if (s >= 0) {
                    // Doubles the parent's source and keeps the target's parity, so neighbours
                    // stay neighbours: parent source column 10 gives columns 20 and 21 to targets
                    // 6 and 7. If the result is not a donor here, the target starts at random.
                    const int column = 2 * (s % wp) + (x % 2), row = 2 * (s / wp) + (y % 2);
                    const int64_t c = int64_t(row) * W + column;
                    if (c >= 0 && c < N && ctx.donor[size_t(c)]) {
                        ctx.nnf[size_t(t)] = int(c);
                        ok = true;
                    }
                }
                if (!ok) RandomStart(ctx, t);
            }
            // The hole colours must come from the inherited sources before the first pass, since
            // the search compares against them.
            VoteWeights(ctx);
            ModeVote(ctx, src);
        } else {
            OnionFill(ctx);
        }
        Release(previous);

        // Passes by level: 3 at level 0, 4 at level 1, up to 10 from level 4 on.
        const int A = EnsureRange(2 * L + 2, 3, 10);
        const int targetCount = int(ctx.targets.size());
        for (int i = 1; i <= A; ++i) {
            const int changed = SearchPass(ctx, i);
            VoteWeights(ctx);
            ModeVote(ctx, src);
            // Levels share the range 50 to 90 equally. With two levels, the first pass of level 1
            // reports 0 + 50 + 40 / 8 = 55 and the third of level 0 reports 20 + 50 + 20 = 90.
            if (progress)
                progress(((levelCount - 1 - L) * 40) / levelCount + 50 + (i * 40) / (A * levelCount));
            // Stops once fewer than 2 percent of the targets changed: with 1000 targets, at 19 or
            // fewer.
            if (50 * changed < targetCount) break;
        }
        if (L == 0) {
            // src from this vote goes on to the seam correction, so it is not among the maps
            // released next.
            ModeVote(ctx, src);
            ReleaseLevelMaps(ctx);  // the correction needs only the colours, the hole and src
            SeamCorrection(ctx.col, ctx.hole, W, H, r, src);
            break;
        }
        // The field has to be moved out before the maps are released, or the next level would have
        // nothing to inherit.
        previous = std::move(ctx.nnf);
        previousW = W;
        ReleaseLevelMaps(ctx);
        Release(src);
        // lv and the context's level pointers dangle from here until the next round sets them
        // again.
        if (L > 0) ctx.levels.pop_back();
    }
}

} // namespace tq
