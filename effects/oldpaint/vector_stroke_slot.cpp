/*
 * Turns laid strokes into vector regions and stores them in a pending vector result, along with
 * their picture, width and output flag. The installed writer does this for the process-wide result
 * whenever a run hands over its strokes.
 */
#include "effects/oldpaint/vector_stroke_slot.h"

#include "vector/pending_vector_result.h"

#include <utility>

namespace tq {

RegionList StrokeRegionsAsVector(const std::vector<StrokeRegion>& regions) {
    std::vector<VectorRegion> out;
    out.reserve(regions.size());
    for (const StrokeRegion& s : regions) {
        auto point = [&](int i) { return VecPoint{float(s.corners[size_t(i)].x()), float(s.corners[size_t(i)].y())}; };
        std::vector<VectorSegment> segments(3);
        // Segment i ends at corner i + 1, so three segments cover corners 1 to 3 and no segment
        // repeats the start.
        for (int i = 0; i < 3; ++i) segments[size_t(i)].P = point(i + 1);
        VectorLoop loop;
        loop.Start = point(0);
        loop.Segments = SharedArray<VectorSegment>(std::move(segments));
        VectorRegion r;
        r.Color = s.colour;
        r.Area = s.area;
        r.Loops = SharedArray<VectorLoop>(std::vector<VectorLoop>{std::move(loop)});
        out.push_back(std::move(r));
    }
    return RegionList(std::move(out));
}

void WriteStrokesToVectorResult(PaletteKnifeStrokes&& strokes, PendingVectorResult& target) {
    VectorStrokeSlot slot;
    slot.VectStrokeSource = std::move(strokes.image);
    slot.VectStrokeRegions = StrokeRegionsAsVector(strokes.regions);
    slot.VectStrokesOn = strokes.vectorOutput;
    slot.VectStrokeWidth = strokes.strokeWidth;
    target.SetStrokeSlot(std::move(slot));
    // Runs after the slot is filled, so the result comes from this run's strokes; the flag is
    // still readable because only the image was moved out.
    if (strokes.vectorOutput) target.DrawVectorResult(false);
}

void ConnectStrokeSlotToVectorResult() {
    SetStrokeSlotWriter([](PaletteKnifeStrokes&& strokes) { WriteStrokesToVectorResult(std::move(strokes), TheVectorResult()); });
}

} // namespace tq
