/*
 * Finds for each target a donor pixel whose surroundings fit it, by offering candidates to a
 * scoring function that adds a distance prior to colour differences and keeps the cheapest.
 * OnionFill or RandomStart gives a level its first sources, and SearchPass then improves ctx.nnf
 * in place, with candidates from neighbours, structure lines and random draws. The target being
 * matched lives in the context, so ctx.target and SetTarget must be up to date before scoring. The
 * draws share ctx.seed, so changing their number or order changes every later one.
 */
#include "brushes/patch_matching.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace tq {

namespace {

// Sums the differences of all four channels, alpha included, so two pixels differ by at most 4 *
// 255 = 1020.
int Sad(uint32_t a, uint32_t b) {
    int s = 0;
    for (int k = 0; k < 4; ++k) s += std::abs(Channel(a, k) - Channel(b, k));
    return s;
}

// Offsets and running minimum of the sparse (onion) search.
struct SparseSearch {
    // Offsets from the target to its already known neighbours within the 7 x 7 window; refilled
    // for each pixel.
    std::vector<int> known;
    int minimum = INT_MAX;
    int best = -1;
};

// Scores pos on the known neighbours only. The donor test also guarantees that pos + o stays
// inside the block and off the hole. The rarity, label and neural terms are taken at the centre
// alone and multiplied by 7, where TryCandidate adds them up over the hole pixels of the patch.
void TrySparseCandidate(FillContext& ctx, SparseSearch& s, int pos) {
    if (pos < 0 || pos >= ctx.n || !ctx.donor[size_t(pos)]) return;
    const int t = ctx.target;
    int64_t a = SourcePrior(ctx, pos);
    a += (int64_t(ctx.rarePen[size_t(pos)]) * ctx.depthW[size_t(t)] * 7) >> 4;
    if (ctx.labelWeight > 0) a += 7 * LabelCost(ctx, pos, t);
    if (ctx.netW > 0) a += (int64_t(Sad(ctx.net[t], ctx.col[pos])) * ctx.netW * 7) >> 4;
    for (int o : s.known) {
        // Colour differences only add to the cost, so a candidate that has reached the minimum
        // cannot win. On a tie the earlier one stays.
        if (a >= s.minimum) return;
        a += Sad(ctx.col[t + o], ctx.col[pos + o]);
    }
    if (a < s.minimum) {
        s.minimum = int(a);
        s.best = pos;
    }
}

// Walks both ways along the target's structure line, as far as lineHalf * lineStep = extR.
// segIndex counts from 1, and 0 means no line.
template <typename Try>
void LineCandidates(FillContext& ctx, Try&& tryIt) {
    if (ctx.segIndex <= 0) return;
    const FillSegment& sg = ctx.segs[size_t(ctx.segIndex - 1)];
    for (int k = -ctx.lineHalf; k <= ctx.lineHalf; ++k) {
        const int x = ctx.cx + RoundEven(float(k) * ctx.lineStep * sg.ux);
        const int y = ctx.cy + RoundEven(float(k) * ctx.lineStep * sg.uy);
        if (x > 2 && x < ctx.w - 3 && y > 2 && y < ctx.h - 3) tryIt(y * ctx.w + x);
    }
}

// Random candidates around the best position so far, the radius halving each step.
template <typename Try>
void RandomSearch(FillContext& ctx, Try&& tryIt) {
    // The centre is read again at each step, so the search follows an improvement at once. searchR
    // = 23 gives the radii 23, 11, 5, 2 and 1. bestPos must be a valid position on entry.
    for (int r = ctx.searchR; r > 0; r /= 2) {
        const int bx = ctx.bestPos % ctx.w, by = ctx.bestPos / ctx.w;
        const int x = EnsureRange(bx + int(RandomBelow(ctx, uint32_t(2 * r + 1))) - r, 3, ctx.w - 4);
        const int y = EnsureRange(by + int(RandomBelow(ctx, uint32_t(2 * r + 1))) - r, 3, ctx.h - 4);
        tryIt(y * ctx.w + x);
    }
}

} // namespace

// The state must not be 0, which the shifts would keep at 0 for good, and n must not be 0.
uint32_t RandomBelow(FillContext& ctx, uint32_t n) {
    uint32_t s = ctx.seed;
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    ctx.seed = s;
    return s % n;
}

void SetTarget(FillContext& ctx, int t) {
    ctx.cx = t % ctx.w;
    ctx.cy = t / ctx.w;
    ctx.segIndex = ctx.segMap[size_t(t)];
    const BoundaryAxis& a = ctx.axes.At(t);
    ctx.axisX = a.x;
    ctx.axisY = a.y;
    ctx.axisK = a.k;
}

int SourcePrior(const FillContext& ctx, int pos) {
    const int dx = pos % ctx.w - ctx.cx, dy = pos / ctx.w - ctx.cy;
    // Distance is measured along and across the local axis, with the part along it stretched by
    // axisK, so the reach is an ellipse rather than a circle.
    const float along = (float(dy) * ctx.axisY + float(dx) * ctx.axisX) * ctx.axisK;
    const float across = float(dy) * ctx.axisX - float(dx) * ctx.axisY;
    const float q = along * along + across * across;
    if (q > float(ctx.searchR * ctx.searchR)) {
        // A target on a structure line may look further, up to extR in plain distance. kOutOfReach
        // is a very high cost, not a refusal: while the best cost is still INT_MAX, such a donor
        // can be taken.
        if (ctx.segIndex == 0 || dx * dx + dy * dy > ctx.extR * ctx.extR) return kOutOfReach;
    }
    int cost = RoundEven(std::sqrt(q) * ctx.distScale);
    if (ctx.segIndex > 0) {
        const FillSegment& sg = ctx.segs[size_t(ctx.segIndex - 1)];
        // Charges the sideways distance from the line through the target, the first 0.75 pixel
        // being free: with lineCost 600, an offset of 1.75 costs 600.
        cost += RoundEven(std::max(0.0f, std::fabs(float(dx) * sg.uy - float(dy) * sg.ux) - 0.75f) * ctx.lineCost);
    }
    return cost;
}

int RandomCandidate(FillContext& ctx) {
    const int r = ctx.searchR;
    const int a = int(RandomBelow(ctx, uint32_t(2 * r + 1))) - r;
    const int b = int(RandomBelow(ctx, uint32_t(2 * r + 1))) - r;
    // The inverse of the measure in SourcePrior: dividing by axisK squeezes the draw along the
    // axis, and the rotation brings it back to rows and columns. The result can be a non-donor, so
    // callers have to test it.
    const float u = float(a) / ctx.axisK, v = float(b);
    const int row = EnsureRange(ctx.cy + RoundEven(v * ctx.axisX + u * ctx.axisY), 3, ctx.h - 4);
    const int column = EnsureRange(ctx.cx + RoundEven(u * ctx.axisX - v * ctx.axisY), 3, ctx.w - 4);
    return row * ctx.w + column;
}

int LabelCost(const FillContext& ctx, int src, int tgt) {
    const FillLevel& lv = ctx.levels[size_t(ctx.level)];
    if (lv.p0.empty()) return 0;
    const int p = lv.p0[size_t(tgt)];
    const int l = lv.lab[size_t(src)];
    // A high p favours label 0 and a low one label 1; other labels pay the smaller of the two
    // costs. With p = 200 and weight 300, label 0 costs 55 * 300 >> 8 = 64 and label 1 costs 234.
    const int v = l == 0 ? 255 - p : (l == 1 ? p : std::min(p, 255 - p));
    return (v * ctx.labelWeight) >> 8;
}

void TryCandidate(FillContext& ctx, int pos) {
    if (pos < 0 || pos >= ctx.n || !ctx.donor[size_t(pos)]) return;
    const int t = ctx.target, w = ctx.w;
    const int* nnf = ctx.nnf.data();
    // Counts the direct neighbours whose source is shifted just like this one. Each takes
    // ctx.coherence off the cost, which favours copying connected pieces and can make the total
    // negative.
    const int c = int(nnf[t - 1] == pos - 1) + int(nnf[t + 1] == pos + 1) + int(nnf[t - w] == pos - w) +
                  int(nnf[t + w] == pos + w);
    const int64_t a = int64_t(SourcePrior(ctx, pos)) - int64_t(ctx.coherence) * c;
    if (a >= ctx.bestCost) return;
    int64_t total = a;
    const uint32_t* col = ctx.col;
    for (int dy = -3; dy <= 3; ++dy) {
        for (int dx = -3; dx <= 3; ++dx) {
            const int o = dy * w + dx;
            total += Sad(col[t + o], col[pos + o]);
            // Known pixels of the patch are judged by colour alone; the extra terms concern only
            // pixels that are to be filled. A depthW or netW of 16 means full weight, hence the
            // shift by 4.
            if (ctx.hole[t + o] == 1) {
                total += (int64_t(ctx.rarePen[size_t(pos + o)]) * ctx.depthW[size_t(t + o)]) >> 4;
                if (ctx.labelWeight > 0) total += LabelCost(ctx, pos + o, t + o);
                if (ctx.netW > 0) total += (int64_t(Sad(ctx.net[t + o], col[pos + o])) * ctx.netW) >> 4;
            }
        }
        if (total >= ctx.bestCost) return;
    }
    ctx.bestCost = int(total);
    ctx.bestPos = pos;
    // Stores the patch part without prior and coherence bonus, which SearchPass hands on as
    // patchCost.
    ctx.bestPatch = int(total - a);
}

int SearchPass(FillContext& ctx, int i) {
    const int count = int(ctx.targets.size());
    // Direction of the pass: forward for even i, backward for odd, so sources spread both ways
    // over successive passes.
    const int c = (i % 2 == 0) ? 1 : -1;
    const int w = ctx.w;
    int changed = 0;
    for (int k = 0; k < count; ++k) {
        const int t = ctx.targets[size_t(c > 0 ? k : count - 1 - k)];
        ctx.target = t;
        SetTarget(ctx, t);
        const int pos = ctx.nnf[size_t(t)];
        ctx.bestCost = INT_MAX;
        ctx.bestPos = pos;
        ctx.bestPatch = 0;
        // The current source is scored anew, because the votes have changed the hole colours since
        // the last pass.
        TryCandidate(ctx, pos);
        // This neighbour and the one in the next row were visited earlier in the same pass if they
        // are targets, so a good source can travel far in one pass. Going forward, a left
        // neighbour with source 500 suggests 501.
        const int d = ctx.nnf[size_t(t - c)];
        if (d >= 0) TryCandidate(ctx, d + c);
        const int e = ctx.nnf[size_t(t - c * w)];
        if (e >= 0) TryCandidate(ctx, e + c * w);
        LineCandidates(ctx, [&](int p) { TryCandidate(ctx, p); });
        RandomSearch(ctx, [&](int p) { TryCandidate(ctx, p); });
        ctx.nnf[size_t(t)] = ctx.bestPos;
        ctx.patchCost[size_t(t)] = ctx.bestPatch;
        if (ctx.bestPos != pos) ++changed;
    }
    return changed;
}

void RandomStart(FillContext& ctx, int t) {
    SetTarget(ctx, t);
    int s = RandomCandidate(ctx);
    // After nine misses any donor of the level will do, however far away. The donor list must not
    // be empty; PatchFill skips levels where it is.
    for (int k = 0; k < 8 && !ctx.donor[size_t(s)]; ++k) s = RandomCandidate(ctx);
    if (!ctx.donor[size_t(s)]) s = ctx.donors[RandomBelow(ctx, uint32_t(ctx.donors.size()))];
    ctx.nnf[size_t(t)] = s;
}

void OnionFill(FillContext& ctx) {
    const int w = ctx.w, h = ctx.h, n = ctx.n;
    BytePlane known(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) known[size_t(i)] = ctx.hole[i] ? 0 : 1;
    std::vector<int> src(size_t(n), -1);
    std::vector<int> front;
    SparseSearch s;
    for (;;) {
        front.clear();
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const int i = y * w + x;
                if (known[size_t(i)]) continue;
                // A ring holds the unknown pixels with a known direct neighbour, so s.known below
                // has at least one entry for each of them.
                if ((x > 0 && known[size_t(i - 1)]) || (x < w - 1 && known[size_t(i + 1)]) ||
                    (y > 0 && known[size_t(i - w)]) || (y < h - 1 && known[size_t(i + w)]))
                    front.push_back(i);
            }
        if (front.empty()) break;
        for (int t : front) {
            ctx.target = t;
            SetTarget(ctx, t);
            s.known.clear();
            // Hole pixels may lie at the block's border, where targets cannot, so the window is
            // clipped.
            for (int dy = std::max(-3, -ctx.cy); dy <= std::min(3, h - 1 - ctx.cy); ++dy)
                for (int dx = std::max(-3, -ctx.cx); dx <= std::min(3, w - 1 - ctx.cx); ++dx) {
                    const int o = dy * w + dx;
                    if (known[size_t(t + o)]) s.known.push_back(o);
                }
            s.minimum = INT_MAX;
            s.best = -1;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int x = ctx.cx + dx, y = ctx.cy + dy;
                    if (x < 0 || x >= w || y < 0 || y >= h) continue;
                    const int q = y * w + x;
                    // Continues the source of a neighbour, shifted back by the step to it.
                    // Neighbours of the same ring already count here, though their colours are not
                    // compared yet.
                    if (src[size_t(q)] >= 0) TrySparseCandidate(ctx, s, src[size_t(q)] - (dy * w + dx));
                }
            for (int k = 0; k < 96; ++k) TrySparseCandidate(ctx, s, RandomCandidate(ctx));
            LineCandidates(ctx, [&](int p) { TrySparseCandidate(ctx, s, p); });
            // Like RandomSearch, but around s.best, and skipped when no donor has been found so
            // far.
            for (int r = ctx.searchR; r > 0 && s.best >= 0; r /= 2) {
                const int bx = s.best % w, by = s.best / w;
                const int x = EnsureRange(bx + int(RandomBelow(ctx, uint32_t(2 * r + 1))) - r, 3, w - 4);
                const int y = EnsureRange(by + int(RandomBelow(ctx, uint32_t(2 * r + 1))) - r, 3, h - 4);
                TrySparseCandidate(ctx, s, y * w + x);
            }
            if (s.best >= 0) {
                ctx.col[t] = ctx.col[s.best];
                src[size_t(t)] = s.best;
                continue;
            }
            int sum[4] = {0, 0, 0, 0}, cnt = 0;
            for (int o : s.known) {
                // Excluded pixels may guide the matching but not lend their colour to the average.
                // The pixel gets no source here, so src stays -1.
                if (ctx.excluded[t + o]) continue;
                for (int k = 0; k < 4; ++k) sum[k] += Channel(ctx.col[t + o], k);
                ++cnt;
            }
            if (cnt > 0) {
                uint32_t c = 0;
                for (int k = 0; k < 4; ++k) c |= uint32_t((sum[k] + cnt / 2) / cnt) << (8 * k);
                ctx.col[t] = c;
            } else if (!s.known.empty()) {
                const int best = ctx.donors[RandomBelow(ctx, uint32_t(ctx.donors.size()))];
                ctx.col[t] = ctx.col[best];
                src[size_t(t)] = best;
            }
        }
        // Marked only after the whole ring is done, so that its pixels are matched against earlier
        // rings and not against each other.
        for (int t : front) known[size_t(t)] = 1;
    }
    // Targets outside the hole and pixels filled by averaging have no source yet and get a random
    // one, so every target enters SearchPass with a donor.
    for (int t : ctx.targets) {
        if (src[size_t(t)] >= 0)
            ctx.nnf[size_t(t)] = src[size_t(t)];
        else
            RandomStart(ctx, t);
    }
}

} // namespace tq
