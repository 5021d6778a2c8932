#pragma once
// The mode vote of the patch fill: every hole pixel takes the one proposal of its
// covering patches nearest to the densest cluster of proposed colours.
#include "brushes/fill_records.h"

#include <vector>

namespace tq {

// Vote weight per target: falls by the depth base per pixel of depth into the hole and
// with the patch cost relative to the upper quartile of the costs.
void VoteWeights(FillContext& ctx);

// Number of row bands a vote over n pixels runs in: one per 20,000 pixels, at least one,
// at most four per processor.
int VoteBandCount(int n);

// One vote over the current level; `src` receives per pixel the source pixel it was
// copied from, -1 for pixels not voted. Bands run on the default thread pool.
void ModeVote(FillContext& ctx, std::vector<int>& src);

// The same vote with an explicit band count, bands run one after another on the caller.
void ModeVoteInBands(FillContext& ctx, std::vector<int>& src, int parts);

// The vote's job: one band of rows per part.
class ModeVoteJob {
public:
    uint32_t* p = nullptr;
    const int* nn = nullptr;
    int* src = nullptr;
    const float* wt = nullptr;
    const uint8_t* hl = nullptr;
    int lw = 0, lh = 0;
    int parts = 1;
    float h2 = 1200.0f;

    void Run(int part);
    void RunPart(int index) { Run(index); }
};

} // namespace tq
