#pragma once
// The patch fill of the smart eraser: a multi-scale exemplar synthesis that fills the
// hole of a block from the block's own surroundings.
#include "brushes/fill_records.h"

#include <vector>

namespace tq {

// Parameters of one pyramid level, from the level index and the hole width r.
struct FillLevelParameters {
    float distScale = 0;
    int extR = 0;
    int lineHalf = 0;
    float lineStep = 0;
    int searchR = 0;
    int netW = 0;
};
FillLevelParameters LevelParameters(int level, int r, bool hasNet);

// What a fill did, for looking at it.
struct PatchFillReport {
    int levels = 0;                   // pyramid levels built
    std::vector<int> targetsPerLevel; // per level, coarsest first (0 for a skipped level)
};

// Fills the hole pixels of a w x h block of pixel words in place; pixels outside the
// hole are never written. r is the hole width; segs the structure lines; net the
// neural first result or empty. Throws tq::Exception "nothing left around the stroke to
// fill it from" when level 0 has targets but no donor; exceptions of `progress` (which
// gets 50..90) pass through at once.
void PatchFill(PixelWords& pixels, const BytePlane& hole, const BytePlane& excluded, int w, int h, int r,
               const std::vector<FillSegment>& segs, const PixelWords& net, const FillProgress& progress,
               PatchFillReport* report = nullptr);

} // namespace tq
