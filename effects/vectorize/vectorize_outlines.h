#pragma once
// The region outlines of Vectorize: loops assembled from the fitted shared arcs, a
// fallback to the pixel-corner polygon for regions whose fitted outline encloses far
// more than their pixels, and the region records in drawing order with the backdrop.
#include "effects/vectorize/vectorize_arc_fitting.h"
#include "effects/vectorize/vectorize_run_state.h"
#include "vector/vector_records.h"

#include <vector>

namespace tq {

// One fitted outline of a region.
struct OutlineLoop {
    PointF start;
    std::vector<FitSegment> segments;
};

// Per region its loops (in the order of its raw loops); regions without colour get none.
std::vector<std::vector<OutlineLoop>> AssembleRegionOutlines(const VectorizeRunState& state, const TracedOutlines& o);

// Shoelace area of a loop, curves sampled at clamp(Round(L / 4), 2, 16) pieces.
double OutlineLoopArea(const OutlineLoop& loop);

// Regions whose fitted area (largest loop twice minus all loops) exceeds 2 x area +
// 1024 get the polygons of their raw loops instead. Returns the regions rebuilt.
std::vector<int> ApplyAreaSafety(const VectorizeRunState& state, const TracedOutlines& o,
                                 std::vector<std::vector<OutlineLoop>>& outlines);

struct VectorizeDrawing {
    std::vector<VectorRegion> regions;  // largest first
    uint32_t backdrop = 0;              // 0 = none
};
// The drawn regions (a colour and at least one loop) by area, largest first (equal areas
// by region number); the backdrop is the largest one's colour when no region lacks colour.
VectorizeDrawing OrderRegions(const VectorizeRunState& state, const std::vector<std::vector<OutlineLoop>>& outlines);

} // namespace tq
