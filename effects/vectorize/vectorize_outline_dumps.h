#pragma once
// Developer dumps of the outline stage of Vectorize: loops per region and the chains of
// arcs after the tracing, the arcs and their fits after the fitting, and the regions the
// area safety rebuilt. Each builder returns the lines of its CSV file.
#include "effects/vectorize/vectorize_arc_fitting.h"
#include "effects/vectorize/vectorize_outlines.h"
#include "effects/vectorize/vectorize_run_state.h"

#include <QStringList>

#include <vector>

namespace tq {

// "25_region_loops.csv": coloured regions of 2001 pixels or more with their loops, start
// candidates (first pixel of each run of the region along a row) and the candidates
// skipped because an earlier loop had walked past them.
QStringList RegionLoopLines(const VectorizeRunState& s, const TracedOutlines& o);
// "26_arc_chain.csv": consecutive arcs of a loop that do not meet (at most 300) and arc
// steps that move in both x and y (at most 200), each list under a summary line.
QStringList ArcChainLines(const TracedOutlines& o);
// "28_arcs.csv": every arc with its point and segment counts; short arcs (under 49
// points) also with their points and segments.
QStringList ArcLines(const TracedOutlines& o);
// "27_arc_fit.csv": arcs whose fit collapsed (raw length above 200, fitted length under
// half of it; at most 120) and fitted joints more than 0.51 apart (at most 120).
QStringList ArcFitLines(const TracedOutlines& o);

// The fitted area of every region's outline (largest loop twice minus all loops),
// taken before the area safety; 0 for regions without loops.
std::vector<double> FittedRegionAreas(const VectorizeRunState& s, const std::vector<std::vector<OutlineLoop>>& outlines);
// "29_safety.csv": one line per region the area safety rebuilt.
QStringList SafetyLines(const VectorizeRunState& s, const TracedOutlines& o,
                        const std::vector<std::vector<OutlineLoop>>& fittedBefore, const std::vector<int>& rebuilt,
                        const std::vector<std::vector<OutlineLoop>>& outlines);

} // namespace tq
