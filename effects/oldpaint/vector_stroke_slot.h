#pragma once
// Connects the painters' stroke slot to the pending vector result: a full palette
// knife run's strokes become the result's stroke slot (one region of one straight
// closed loop each, on the painted picture), and with the vector drawing as the
// output they become the pending vector result at once, stored without rendering.
#include "effects/oldpaint/stroke_slot.h"
#include "vector/vector_records.h"

namespace tq {

class PendingVectorResult;

// The strokes as vector regions: corner 0 as the start, straight segments to
// corners 1, 2 and 3 (the loop closes back to corner 0).
RegionList StrokeRegionsAsVector(const std::vector<StrokeRegion>& regions);

// Hands `strokes` to `target`'s stroke slot as described above.
void WriteStrokesToVectorResult(PaletteKnifeStrokes&& strokes, PendingVectorResult& target);

// Installs the writer that hands every full run's strokes to the process's pending
// vector result. Called at start with the built-in effects.
void ConnectStrokeSlotToVectorResult();

} // namespace tq
