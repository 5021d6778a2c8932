#pragma once
// The end of a Vectorize run: the regions become the pending vector result (full runs
// only) and are drawn into the destination picture.
#include "effects/vectorize/vectorize_outlines.h"

#include <QImage>

#include <functional>

namespace tq {

class PendingVectorResult;

// How the main window wants outlines drawn (headless: fills, colour 0, width 1).
struct VectorizePathSettings {
    bool pathsOnly = false;
    uint32_t pathColor = 0;  // 0 = each region's colour
    float pathWidth = 1.0f;
};

// Seam stroke around every filled region: closes hairline gaps between neighbours.
constexpr float kVectorizeSeamStroke = 1.25f;

// In patch mode the regions become the new patch; otherwise the pending result, with
// one new stamp. Holds the result's lock.
void StoreVectorizeResult(PendingVectorResult& result, const VectorizeDrawing& drawing, int width, int height,
                          const VectorizePathSettings& paths);

// Clears `dest` (to the backdrop unless there is none or outlines only) and draws every
// region filled and seam-stroked, or only stroked. `afterRegion(i, n)` runs after
// regions 0, 64, 128, ... (may be empty).
void DrawVectorizeRegions(const VectorizeDrawing& drawing, QImage& dest, const VectorizePathSettings& paths,
                          const std::function<void(int, int)>& afterRegion = {});

} // namespace tq
