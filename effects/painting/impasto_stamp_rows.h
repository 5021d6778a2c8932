#pragma once
// The impasto's stroke drawing in parts that can run side by side: a stamp drawn and
// shaded a few scratch rows at a time, and a candidate stroke scored on its sampling
// grid straight from the brush, without drawing it first (Watercolor splashes scores
// its tries so too). Each gives the pixels and sums StampScratch::Draw, ShadeRelief
// and a walk over the drawn scratch give. A row's walk skips the steps outside the
// brush's texels with alpha (BrushStamp::extents), which give no pixel.
#include "effects/painting/brush_stamps.h"
#include "gfx/image.h"

#include <cstdint>
#include <vector>

namespace tq {

// The rows rowLo..rowHi of what scratch.Draw(stamp, angle, size, opacity, colour, lo,
// hi) makes (a step of one): those rows of the square lo..hi cleared, then drawn.
// Other rows stay as they are.
void DrawStampRows(StampScratch& scratch, const BrushStamp& stamp, double angle, double size, double opacity,
                   uint32_t colour, int lo, int hi, int rowLo, int rowHi);

// The rows rowLo..rowHi of what ShadeStampRelief(scratch, size, strength) makes. It
// reads the alpha of the rows next to them, which the shading never changes: those
// of the rows rowLo - 1 and rowHi + 1 from `above` and `below` (whole scratch rows,
// as drawn) when given, so that other rows' bands may still be drawing meanwhile.
void ShadeStampReliefRows(StampScratch& scratch, int size, int strength, int rowLo, int rowHi,
                          const uint32_t* above = nullptr, const uint32_t* below = nullptr);

// The sums of a candidate stroke over the points of its sampling grid.
struct CandidateScore {
    int64_t gain = 0;      // distance to the source taken away by laying the stroke over the canvas
    int64_t sumAfter = 0;  // distance to the source left there
    int64_t n = 0;         // points the stroke covers
};

// The points a stroke's candidates are scored at: the scratch points ex0 + i * step,
// ey0 + j * step up to sx1, sy1, each with the source and canvas pixels at (left + x,
// top + y) and their distance, packed row by row once for all the stroke's candidates.
class ScoringGrid {
public:
    void Fill(const QImage& source, const RowWriter& canvas, int left, int top, int ex0, int sx1, int ey0, int sy1,
              int step);
    int Ex0() const { return ex0_; }
    int Sx1() const { return sx1_; }
    int Ey0() const { return ey0_; }
    int Sy1() const { return sy1_; }
    int Step() const { return step_; }
    // The grid's row j from its column i on; every row runs on for eight points past
    // its last column, so that eight points can always be read.
    const uint32_t* Source(int j, int i) const { return source_.data() + Index(j, i); }
    const uint32_t* Canvas(int j, int i) const { return canvas_.data() + Index(j, i); }
    const int32_t* Distance(int j, int i) const { return distance_.data() + Index(j, i); }

private:
    size_t Index(int j, int i) const { return static_cast<size_t>(j) * stride_ + i; }
    int ex0_ = 0, sx1_ = -1, ey0_ = 0, sy1_ = -1, step_ = 1, stride_ = 0;
    std::vector<uint32_t> source_, canvas_;
    std::vector<int32_t> distance_;
};

// A candidate scored as the function below scores it, on the grid's points.
CandidateScore ScoreStampOnGrid(const BrushStamp& stamp, double angle, double size, double opacity, uint32_t colour,
                                int side, int lo, int hi, const ScoringGrid& grid);

// A candidate as scratch.Draw(stamp, angle, size, opacity, colour, lo, hi, step)
// draws it on a scratch of side `side`, scored at the scratch points ex0 + i * step,
// ey0 + j * step up to sx1, sy1 (ex0 and ey0 multiples of step, on lo's grid), each
// laid over the canvas point (left + x, top + y) against the source's: the scratch
// itself is not needed.
CandidateScore ScoreStampOnGrid(const BrushStamp& stamp, double angle, double size, double opacity, uint32_t colour,
                                int side, int lo, int hi, int step, int ex0, int sx1, int ey0, int sy1,
                                const QImage& source, const RowWriter& canvas, int left, int top);

// Lays the n stroke pixels `stroke` over `dest` (StampOver), leaving the pixels under
// the stroke's fully transparent ones as they are.
void LayStampRow(const uint32_t* stroke, uint32_t* dest, int n);

// The widest form the scoring, drawing, shading and laying may take: 8 (eight points at a time, where the
// processor has AVX2; the default) or 1 (point by point). For tests and comparisons.
void LimitImpastoScoringLanes(int lanes);

} // namespace tq
