#pragma once
// The placement schedule of the space-filling effects: from the largest shape size
// down by 0.93 per level, each level places the uniform islands of its size band and
// then runs a size pass (parallel workers pick seeds and evaluate candidates; the
// run places the best ones greedily where they are still free). A rescue pass fills
// the last gaps with small shapes, and a last fill reaches every pixel left over.
#include "effects/stylize/space_fill_shapes.h"

#include <functional>

namespace tq {

// Everything one run of the schedule works with.
struct SFDRun {
    SFDShapeKind kind = SFDShapeKind::Square;
    SFDContext ctx;
    float maxHalf = 0, minHalf = 0;  // largest and smallest shape size
    int trialsBase = 0;              // seeds per level before the level factors
    float trialScale = 1;            // share of them the picture's area asks for (SpaceFillTrialScale)
    float colorTolSq = 0;            // squared colour tolerance
    int q = 1;                       // rotations per seed (squares, triangles)
    int64_t total = 0;               // pixels to cover
    int NumWorkers = 1;              // parallel workers of a size pass, 1..16
    uint32_t seed = 1969;            // the run's space-filling seed
    bool started = false;            // some level placed a shape
    bool restricted = false;         // a brush-work restriction applies (mosaic)
    float fracInside = 1, contourKeep = 1;
    bool markPhases = false;         // phase timing marks (mosaic)
    // Paints an accepted shape; reports progress (0..99) with an intermediate picture.
    std::function<void(const SFDCandidate&)> DrawShape;
    std::function<void(int progress)> Feedback;
    int levelsRun = 0;               // levels entered, for the record
};

// The share of a level's seeds a working picture of w x h pixels gets: its area over
// the area the seed counts are made for, at most 1. Shapes have the same size in
// pixels on any picture, so the same seeds per pixel cover a small picture as
// densely as a large one at a fraction of the work.
float SpaceFillTrialScale(int w, int h);
// Levels from maxHalf down to minHalf by the factor 0.93 (at least 1).
int SpaceFillLevelCount(float maxHalf, float minHalf);
// Orientations tried per seed at size `half` with the quality's rotations q.
int RotationsFor(int q, float half);

void PlaceUniformIslands(SFDRun& run, float hiHalf, float loHalf);
int RunSizePass(SFDRun& run, int trials, int progressLo, int progressHi, float half, float contourFrac,
                float edgeRejectLevel, float colorTolSq);
void RescuePass(SFDRun& run);
// Every pixel still uncovered gets a shape centred on it, the largest that is still
// free from the smallest size down to one that holds that pixel alone, in the mean
// colour of the pixels it covers.
void FillRemainingGaps(SFDRun& run);
// The level loop, then the rescue pass and the last fill.
void RunSpaceFillLevels(SFDRun& run);

} // namespace tq
