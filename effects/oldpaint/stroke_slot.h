#pragma once
// Where a full palette-knife run leaves its strokes: the pending vector result's
// stroke slot. The slot belongs to the vector result core, which lies below the
// effects and installs the writer at start; until it does, the strokes are dropped.
#include "effects/oldpaint/stroke_regions.h"
#include "gfx/image.h"

#include <functional>
#include <vector>

namespace tq {

struct PaletteKnifeStrokes {
    std::vector<StrokeRegion> regions;  // every laid stroke, in order
    // The raster painting the strokes belong to: the painted picture drawn into a new
    // surface when the vector drawing was the output, the destination otherwise.
    SharedPicture image;
    // The vector drawing was the output: the strokes become the pending vector result
    // at once (stored without rendering). Otherwise they wait, deferred, for the
    // window to let the user choose the raster or the vector result.
    bool vectorOutput = false;
    float strokeWidth = 1.0f;
};

using StrokeSlotWriter = std::function<void(PaletteKnifeStrokes&& strokes)>;

// Installed once by the vector result core (which takes its own lock inside); an
// empty writer removes it.
void SetStrokeSlotWriter(StrokeSlotWriter writer);
// Hands a full run's strokes to the slot; without a writer they are dropped.
void WriteStrokeSlot(PaletteKnifeStrokes&& strokes);

} // namespace tq
