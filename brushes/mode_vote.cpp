/*
 * Fills hole pixels with colours copied from the source patches matched around them. The vote
 * reads ctx.voteW, so VoteWeights has to run before it whenever targets, depths or costs have
 * changed. ModeVote and ModeVoteInBands build the same job and differ only in how its row bands
 * are run. For a pixel, a band gathers the proposals, moves a centre towards the densest colours
 * and copies the proposal nearest to it.
 */
#include "brushes/mode_vote.h"

#include "gfx/parallel.h"

#include <algorithm>
#include <cmath>

namespace tq {

void VoteWeights(FillContext& ctx) {
    const int count = int(ctx.targets.size());
    if (count == 0) return;
    const int s = std::min(count, 4096);
    std::vector<int> sample(static_cast<size_t>(s));
    // Takes at most 4096 costs at even steps through the targets; the 64-bit product keeps i *
    // count from overflowing.
    for (int i = 0; i < s; ++i) sample[size_t(i)] = ctx.patchCost[size_t(ctx.targets[size_t((int64_t(i) * count) / s)])];
    std::sort(sample.begin(), sample.end());
    // The floor of 1 keeps the division by c defined when the sampled costs are zero.
    const int c = std::max(sample[size_t((3 * s) / 4)], 1);
    for (int t : ctx.targets) {
        const double depth = std::min(60.0, double(ctx.dist[size_t(t)]) / 3.0);
        const double cost = std::min(30.0, double(ctx.patchCost[size_t(t)]) / double(c));
        // A target with dist 6 and a cost equal to c gets depthBase^-2 * e^-1.
        ctx.voteW[size_t(t)] = float(std::pow(double(ctx.depthBase), -depth) * std::exp(-cost));
    }
}

int VoteBandCount(int n) { return EnsureRange(n / 20000, 1, 4 * CpuCount()); }

void ModeVoteJob::Run(int part) {
    const int y0 = int(int64_t(lh) * part / parts), y1 = int(int64_t(lh) * (part + 1) / parts);
    struct Proposal {
        uint32_t col;
        int s;
        float w;
        float c[3];
    };
    Proposal props[49];
    for (int y = y0; y < y1; ++y)
        for (int x = 0; x < lw; ++x) {
            const int q = y * lw + x;
            src[q] = -1;
            if (hl[q] != 1) continue;
            int np = 0;
            for (int dy = -3; dy <= 3; ++dy) {
                const int cyy = y + dy;
                if (cyy < 3 || cyy > lh - 4) continue;
                for (int dx = -3; dx <= 3; ++dx) {
                    const int cxx = x + dx;
                    if (cxx < 3 || cxx > lw - 4) continue;
                    const int c = q + dy * lw + dx;
                    if (nn[c] < 0) continue;
                    Proposal& pr = props[np++];
                    // Pixel q sits at minus (dy, dx) from the patch centre c, so the same step
                    // back from the matched centre gives its source. With lw = 100, dy = 1, dx =
                    // -2 and nn[c] = 5000, s is 4902.
                    pr.s = nn[c] - (dy * lw + dx);
                    pr.col = p[pr.s];
                    pr.w = wt[c] + 1e-30f;
                    for (int k = 0; k < 3; ++k) pr.c[k] = float(Channel(pr.col, k));
                }
            }
            if (np == 0) continue;
            float m[3] = {0, 0, 0}, sw = 0;
            for (int i = 0; i < np; ++i) {
                sw += props[i].w;
                for (int k = 0; k < 3; ++k) m[k] += props[i].w * props[i].c[k];
            }
            for (int k = 0; k < 3; ++k) m[k] = m[k] / sw;
            for (int step = 0; step < 2; ++step) {
                float sk = 0, acc[3] = {0, 0, 0};
                for (int i = 0; i < np; ++i) {
                    float d2 = 0;
                    for (int k = 0; k < 3; ++k) {
                        const float d = props[i].c[k] - m[k];
                        d2 += d * d;
                    }
                    // Influence falls with squared colour distance: at the default h2 of 1200, a
                    // d2 of 300 keeps 0.75 of the weight and 1200 or more keeps none.
                    const float kw = props[i].w * std::max(0.0f, 1.0f - d2 / h2);
                    sk += kw;
                    for (int k = 0; k < 3; ++k) acc[k] += kw * props[i].c[k];
                }
                // With two equal groups 200 apart, the centre between them has no proposal in
                // reach; the last centre then stands and 0 / 0 is avoided.
                if (!(sk > 0.0f)) break;
                for (int k = 0; k < 3; ++k) m[k] = acc[k] / sk;
            }
            int best = 0;
            float bestD2 = 0;
            for (int i = 0; i < np; ++i) {
                float d2 = 0;
                for (int k = 0; k < 3; ++k) {
                    const float d = props[i].c[k] - m[k];
                    d2 += d * d;
                }
                if (i == 0 || d2 < bestD2) best = i, bestD2 = d2;
            }
            // The vote reads and writes p in the same pass, so the result is independent of the
            // order of the bands only while no source pixel is itself being voted.
            p[q] = props[best].col;
            src[q] = props[best].s;
        }
}

namespace {

ModeVoteJob MakeJob(FillContext& ctx, std::vector<int>& src, int parts) {
    // Sizing comes before src.data() is taken. The job holds raw pointers, so src and the
    // context's arrays must not be resized until the vote ends.
    src.assign(size_t(ctx.n), -1);
    ModeVoteJob job;
    job.p = ctx.col;
    job.nn = ctx.nnf.data();
    job.src = src.data();
    job.wt = ctx.voteW.data();
    job.hl = ctx.hole;
    job.lw = ctx.w;
    job.lh = ctx.h;
    job.parts = parts;
    return job;
}

} // namespace

void ModeVote(FillContext& ctx, std::vector<int>& src) {
    ModeVoteJob job = MakeJob(ctx, src, VoteBandCount(ctx.n));
    if (job.parts == 1)
        job.Run(0);
    else
        ParallelFor(0, job.parts, [&job](int index) { job.RunPart(index); });
}

void ModeVoteInBands(FillContext& ctx, std::vector<int>& src, int parts) {
    ModeVoteJob job = MakeJob(ctx, src, parts);
    for (int i = 0; i < parts; ++i) job.Run(i);
}

} // namespace tq
