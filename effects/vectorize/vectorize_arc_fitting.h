#pragma once
// The outline stage of Vectorize after the regions are final: trace every boundary into
// loops of shared arcs, group the loops by region, measure and smooth each arc, impose
// a common tangent where two arcs meet smoothly, and fit every arc (one task per arc).
#include "effects/vectorize/vectorize_arcs.h"
#include "effects/vectorize/vectorize_curve_fit.h"
#include "effects/vectorize/vectorize_parameters.h"
#include "effects/vectorize/vectorize_run_state.h"

#include <functional>
#include <vector>

namespace tq {

struct ArcFitState {
    int32_t scale = 0;          // vertex count of the shortest loop using the arc
    float thick = 0;            // 2 x area / perimeter of the thinnest region using it
    PointF tanStart, tanEnd;    // imposed end tangents (into the arc)
    bool hasTanStart = false, hasTanEnd = false;
    std::vector<PointF> rawF;   // smoothed points
    FittedArc fit;
};

struct TracedOutlines {
    ArcTable arcs;
    std::vector<RawLoop> loops;
    std::vector<ArcFitState> arcState;  // one per arc
    std::vector<int32_t> loopStart;     // regionCount + 1 positions into loopOrder
    std::vector<int32_t> loopOrder;     // loop indices region by region
};

// Per-arc simplification and fitting values from its scale and thickness.
struct ArcTolerances {
    float eps = 0, tol = 0, lineTolSq = 0, window = 0;
};
ArcTolerances ArcTolerancesFor(int scale, float thick, const VectorizeParameters& v);

// Traces every coloured region of the final labels; `onRows` as in the tracer.
TracedOutlines TraceOutlines(const VectorizeRunState& state, const std::function<void(int)>& onRows = {});
// Scale, thickness and the smoothed points of every arc.
void MeasureArcs(const VectorizeRunState& state, TracedOutlines& outlines, float smoothStrength);
// Common tangents at smooth joints, best residual first (ties by joint order).
void SetSmoothJoints(TracedOutlines& outlines, float cornerCos);
// Fits every arc in parallel; each task writes only its own arc.
void FitArcs(TracedOutlines& outlines, const VectorizeParameters& v);

} // namespace tq
