#pragma once
// Where an impressionist stroke is cut short: a stroke may cover at most a given
// number of bad dab pixels (the source there far from the colour the stroke would
// lay); at the next one it stops (or, for the broad strokes, at the end of that
// row). The exact walk over every dab pixel, a faster plan with the same answer,
// and the per-block colour ranges that rule the planning out for most strokes.
#include "effects/oldpaint/impressionist_stroke.h"

#include <cstdint>
#include <vector>

namespace tq {

// The colour range of every 16 x 16 block of a picture.
struct ImpBlocks {
    int32_t BX = 0, BY = 0;
    std::vector<uint8_t> MinC, MaxC;  // BX * BY * 3: per block and byte

    void Build(const OPImage& img);
    // False when no pixel of the blocks under columns x1..x2 and rows y1..y2 can be
    // bad for stroke k (its difference from both the main and the border colour
    // stays under BailT whatever the coverage).
    bool MayBail(const ImpStroke& k, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
};

// The exact walk: every dab's rows and columns in painting order, counting the
// covered pixels (coverage at least 15) whose difference reaches BailT. Sets the cut
// at the event past maxBad (the whole row when RowBreak) and returns true, or
// leaves CutJ at kNoCut and returns false.
bool FindCut(ImpStroke& k, const ImpEnv& e, int32_t maxBad);

// The same answer as FindCut, found from the pixels that could be bad at all: their
// bad events are listed as (dab, row, column) and the (maxBad + 1)-th in that order
// is the cut. Falls back to FindCut when the listing would cost more than half the
// walk.
bool PlanCut(ImpStroke& k, const ImpEnv& e, int32_t maxBad);

} // namespace tq
