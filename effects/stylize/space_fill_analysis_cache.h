#pragma once
// The analysis of the last space-filling preview, kept for the next preview of the same
// picture: the working picture, its edge map and contour points, the summed-area tables
// and the uniform islands depend on the picture (and the islands on the sizes and the
// tolerance) but not on the other sliders, so moving those reuses them. One picture is
// kept; a preview of another picture or crop replaces it, and a whole run releases it.
#include "effects/stylize/space_fill_context.h"
#include "gfx/image.h"

#include <QImage>

#include <vector>

namespace tq {

struct SpaceFillAnalysis {
    QImage work;                                  // the working picture
    bool hasTransparency = false;                 // some pixel of it is not opaque
    std::vector<float> edgeMap;
    std::vector<SFDPoint> contourPoints;
    std::vector<SFDSums> sums;                    // SFDContext::Sat
    std::vector<uint16_t> edgeCounts;             // SFDContext::EdgeCounts
    int sumStride = 0;
    std::vector<SFDUniformCenter> islands;        // in reading order, before the run's sort
    float minHalf = -1, maxHalf = -1, colorTolSq = -1;  // what the islands were found for
};

// Takes the analysis kept for `source` (the same pixels) and a working picture of
// `size` out of the cache into `out`: the run owns it until it gives it back with
// KeepSpaceFillAnalysis, so two runs never share one. False (and the cache emptied
// when it held another picture) when there is none.
bool TakeSpaceFillAnalysis(const SharedPicture& source, QSize size, SpaceFillAnalysis& out);
// Keeps `analysis` for `source`, in place of what was kept.
void KeepSpaceFillAnalysis(const SharedPicture& source, SpaceFillAnalysis&& analysis);
void ClearSpaceFillAnalysis();

} // namespace tq
