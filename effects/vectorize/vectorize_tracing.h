#pragma once
// Boundary tracing of Vectorize: every region boundary is walked along the pixel
// corners with the region on the left, cut at junctions (corners where three or more
// regions meet, or a checkerboard crossing) into shared arcs.
#include "effects/vectorize/vectorize_arcs.h"
#include "effects/vectorize/vectorize_run_state.h"

#include <functional>
#include <vector>

namespace tq {

class BoundaryTracer {
public:
    explicit BoundaryTracer(const VectorizeRunState& state);

    // Traces the loop through the top-left corner of pixel (c0, r0) and appends it
    // (loops of 2 recorded vertices or fewer are dropped).
    void TraceLoop(int c0, int r0);
    // Every loop of every coloured region, pixels scanned row by row; `onRows` (may be
    // empty) is called every 64 rows with the row.
    void TraceAll(const std::function<void(int)>& onRows = {});

    bool IsJunctionVertex(int x, int y) const;

    ArcTable& Arcs() { return arcs_; }
    std::vector<RawLoop>& Loops() { return loops_; }

private:
    int LabelAt(int x, int y) const;

    const VectorizeRunState& s_;
    std::vector<uint8_t> visited_;
    ArcTable arcs_;
    std::vector<RawLoop> loops_;
    std::vector<LatticePoint> vertices_;
    std::vector<int> junctions_;
};

} // namespace tq
