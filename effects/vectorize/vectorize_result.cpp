/*
 * Delivers the finished drawing in two independent ways: as vector data for later use and as
 * pixels in a picture. Both use the same seam stroke, and the pixels are painted in region order,
 * so later regions cover the edges of earlier ones.
 */
#include "effects/vectorize/vectorize_result.h"

#include "vector/pending_vector_result.h"
#include "vector/region_path.h"

#include <QPainter>
#include <QPainterPath>

#include <mutex>

namespace tq {

void StoreVectorizeResult(PendingVectorResult& result, const VectorizeDrawing& drawing, int width, int height,
                          const VectorizePathSettings& paths) {
    // Held to the end, as the calls ending in Locked below rely on it.
    std::lock_guard<std::recursive_mutex> lock(result.Lock());
    VectorResultState& st = result.Locked();
    const RegionList regions(drawing.regions);
    if (st.VectPatchMode) {
        st.VectNewPatch.Regions = regions;
        st.VectNewPatch.Width = width;
        st.VectNewPatch.Height = height;
        st.VectNewPatch.Backdrop = drawing.backdrop;
        st.VectNewPatch.Stroke = kVectorizeSeamStroke;
        // Patch mode leaves the pending regions, their path mode and the stamp as they were.
        return;
    }
    st.VectRegions = regions;
    st.VectWidth = width;
    st.VectHeight = height;
    st.VectBackdrop = drawing.backdrop;
    st.VectStroke = kVectorizeSeamStroke;
    st.VectMode.PathsOnly = paths.pathsOnly;
    st.VectMode.PathColor = paths.pathColor;
    st.VectMode.PathWidth = paths.pathWidth;
    // Clears the overlay settings left from an earlier result.
    st.VectMode.Overlay = false;
    st.VectMode.OverlayRegions = RegionList();
    st.VectMode.OverlayPasses = 1;
    st.VectOverlayStamp = 0;
    // Taken under the same lock as the fields above, so whoever holds the lock sees the new stamp
    // together with the new regions.
    result.TakeNewStampLocked();
    result.MarkPathCacheStaleLocked();
}

void DrawVectorizeRegions(const VectorizeDrawing& drawing, QImage& dest, const VectorizePathSettings& paths,
                          const std::function<void(int, int)>& afterRegion) {
    // Outlines alone start from value 0 even when the drawing has a backdrop.
    dest.fill(drawing.backdrop == 0 || paths.pathsOnly ? 0u : drawing.backdrop);
    QPainter painter(&dest);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const int n = static_cast<int>(drawing.regions.size());
    for (int i = 0; i < n; ++i) {
        const VectorRegion& region = drawing.regions[static_cast<size_t>(i)];
        const QPainterPath path = VectorRegionPath(region);  // even-odd: holes stay open
        if (paths.pathsOnly) {
            painter.strokePath(path, VectorStrokePen(paths.pathColor != 0 ? paths.pathColor : region.Color, paths.pathWidth));
        } else {
            painter.fillPath(path, QColor::fromRgba(region.Color));
            // The stroke is centred on the outline and so reaches about 0.6 pixels past it, over
            // the antialiased rim shared with the neighbour.
            painter.strokePath(path, VectorStrokePen(region.Color, kVectorizeSeamStroke));
        }
        if (afterRegion && (i & 63) == 0) afterRegion(i, n);
    }
}

} // namespace tq
