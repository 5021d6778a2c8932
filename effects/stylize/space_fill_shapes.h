#pragma once
// The three shape kinds of the space-filling effects: inside tests, bounding boxes,
// the free test and the marking of covered pixels.
#include "effects/stylize/space_fill_context.h"

#include <algorithm>
#include <cmath>

namespace tq {

enum class SFDShapeKind { Square, Disc, Triangle };

// Inside tests of a point (pixel centres are x + 0.5, y + 0.5). Half is half the
// side of a square, the radius of a disc, the centre-to-corner distance of a
// triangle; the orientation is the square's angle or the triangle's first corner.
bool PointInSquare(float px, float py, float cx, float cy, float half, float cosR, float sinR);
bool PointInCircle(float px, float py, float cx, float cy, float half);
bool PointInTriangle(float px, float py, float cx, float cy, float half, float cosR, float sinR);

// Pixel rectangle (inclusive, clipped to the picture); empty when x1 < x0 or y1 < y0.
struct SFDBox {
    int x0 = 0, y0 = 0, x1 = -1, y1 = -1;
    bool Empty() const { return x1 < x0 || y1 < y0; }
};
// The box a shape's pixels are looked for in. `forEvaluation` selects the triangle's
// tight box (corner extremes) instead of its centre box.
SFDBox ShapeBox(const SFDContext& ctx, SFDShapeKind kind, float cx, float cy, float half, float cosR, float sinR,
                 bool forEvaluation);
// Whether pixel (x, y) belongs to the shape: its centre lies inside the outline, which
// the drawing paints (at every size, so only painted pixels count as covered).
bool ShapeContainsPixel(SFDShapeKind kind, int x, int y, float cx, float cy, float half, float cosR, float sinR);

bool EvaluateShape(const SFDContext& ctx, SFDShapeKind kind, float cx, float cy, float half, float cosR, float sinR,
                   float edgeReject, float colorTolSq, SFDCandidate& out);

// The radius of the largest disc around the centre that the shape holds whatever its
// orientation.
float InscribedRadius(SFDShapeKind kind, float half);
// Whether a covered pixel has its centre within `radius` (less a hundredth of a pixel)
// of (cx, cy): then every shape of that inscribed radius there, in any orientation, has
// a covered pixel inside, and where it samples every pixel its evaluation fails.
bool CoveredWithin(const SFDContext& ctx, float cx, float cy, float radius);
// The evaluation samples every step-th pixel from its box's corner: step 1 below half
// 6, 2 from 8, 3 from 16. A sample grid is one of step x step phases, bit
// (y mod step) x step + (x mod step); SamplePhase gives the bit of the grid a box's
// samples lie on.
inline int SampleStep(float half) { return half < 6 ? 1 : (half < 16 ? (half < 8 ? 1 : 2) : 3); }
inline uint32_t SamplePhase(const SFDBox& box, int step) {
    return step == 1 ? 1u : 1u << ((box.y0 % step) * step + box.x0 % step);
}
// SamplePhase of the evaluation box (ShapeBox for evaluation) of one kind, size and
// orientation at many centres: the box's corner offsets from the centre are worked out
// once, the same rounding as the box's own.
class SamplePhaseFinder {
public:
    SamplePhaseFinder(SFDShapeKind kind, float half, float cosR, float sinR, int step);
    uint32_t operator()(float cx, float cy) const {
        if (step_ == 1) return 1u;
        int x0 = 0, y0 = 0;
        if (triangle_) {
            x0 = static_cast<int>(std::floor(cx + cornerX_));
            y0 = static_cast<int>(std::floor(cy + cornerY_));
        } else {
            x0 = static_cast<int>(std::floor(cx)) - reach_;
            y0 = static_cast<int>(std::floor(cy)) - reach_;
        }
        x0 = std::max(x0, 0);
        y0 = std::max(y0, 0);
        return 1u << ((y0 % step_) * step_ + x0 % step_);
    }

private:
    int step_ = 1;
    bool triangle_ = false;
    int reach_ = 0;                      // squares and discs: the box reaches this far from the centre's pixel
    float cornerX_ = 0, cornerY_ = 0;    // triangles: the least corner coordinates less the centre's
};

// The phases among `wanted` on which a covered pixel has its centre within `radius`
// (less a hundredth) of (cx, cy): every shape of that inscribed radius there whose
// samples lie on such a phase has a covered sample, so its evaluation fails.
uint32_t CoveredPhasesWithin(const SFDContext& ctx, float cx, float cy, float radius, int step, uint32_t wanted);

// No covered pixel lies inside the shape.
bool ShapeIsFree(const SFDContext& ctx, SFDShapeKind kind, float cx, float cy, float half, float cosR, float sinR);
// Marks the shape's free pixels covered and counts them.
void MarkShapeCovered(SFDContext& ctx, SFDShapeKind kind, float cx, float cy, float half, float cosR, float sinR);

} // namespace tq
