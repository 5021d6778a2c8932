/*
 * Resizes a pending vector result by multiplying its coordinates, either to fit a picture that
 * already exists or together with a newly drawn one. Both routes end in ScaleVectorResult, which
 * takes the lock itself; the callers already hold it, so the mutex has to be recursive. When a
 * picture is drawn, that happens first and outside the lock, and a failed drawing leaves the
 * result as it was.
 */
#include "vector/vector_scaling.h"

#include "gfx/rounding.h"
#include "vector/pending_vector_result.h"
#include "vector/vector_rendering.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace tq {

namespace {
VecPoint Scaled(VecPoint p, float sx, float sy) { return {p.X * sx, p.Y * sy}; }
} // namespace

// Area grows by both factors: 100 at 1.5 and 0.5 becomes 75, while 5 at 0.5 and 1 gives 2.5 and
// rounds to 2.
RegionList ScaleVectorRegions(const RegionList& regions, float sx, float sy) {
    std::vector<VectorRegion> out = regions.Copy();
    for (VectorRegion& r : out) {
        r.Area = RoundHalfEven(static_cast<double>(r.Area) * sx * sy);
        r.GradFrom = Scaled(r.GradFrom, sx, sy);
        r.GradTo = Scaled(r.GradTo, sx, sy);
        std::vector<VectorLoop> loops = r.Loops.Copy();
        for (VectorLoop& loop : loops) {
            loop.Start = Scaled(loop.Start, sx, sy);
            std::vector<VectorSegment> segments = loop.Segments.Copy();
            for (VectorSegment& s : segments) {
                s.C1 = Scaled(s.C1, sx, sy);
                s.C2 = Scaled(s.C2, sx, sy);
                s.P = Scaled(s.P, sx, sy);
            }
            loop.Segments = SharedArray<VectorSegment>(std::move(segments));
        }
        r.Loops = SharedArray<VectorLoop>(std::move(loops));
    }
    return RegionList(std::move(out));
}

// The factors are not checked against the new size, so the caller must derive them from the old
// one.
void ScaleVectorResult(PendingVectorResult& result, int newWidth, int newHeight, float sx, float sy) {
    std::lock_guard<std::recursive_mutex> guard(result.Lock());
    VectorResultState& s = result.Locked();
    // A stroke has one width for both axes, hence the mean: factors 2 and 1 turn a stroke of 4
    // into 6.
    const float m = (sx + sy) / 2;
    s.VectRegions = ScaleVectorRegions(s.VectRegions, sx, sy);
    s.VectMode.OverlayRegions = ScaleVectorRegions(s.VectMode.OverlayRegions, sx, sy);
    s.VectStroke *= m;
    s.VectWidth = newWidth;
    s.VectHeight = newHeight;
    std::vector<VectorPatch> patches = s.VectPatches.Copy();
    for (VectorPatch& p : patches) {
        p.Regions = ScaleVectorRegions(p.Regions, sx, sy);
        p.OffsetX = static_cast<int>(RoundHalfEven(static_cast<double>(sx) * p.OffsetX));
        p.OffsetY = static_cast<int>(RoundHalfEven(static_cast<double>(sy) * p.OffsetY));
        // A side of 1 at factor 0.25 would round to 0; the floor of 1 keeps the patch from
        // vanishing.
        p.Width = std::max<int>(1, static_cast<int>(RoundHalfEven(static_cast<double>(sx) * p.Width)));
        p.Height = std::max<int>(1, static_cast<int>(RoundHalfEven(static_cast<double>(sy) * p.Height)));
        p.Stroke *= m;
    }
    s.VectPatches = PatchList(std::move(patches));
    result.MarkPathCacheStaleLocked();
}

void FitVectorResultToImage(PendingVectorResult& result, const SharedPicture& image) {
    if (!image) return;
    std::lock_guard<std::recursive_mutex> guard(result.Lock());
    const VectorResultState& s = result.Locked();
    // Also keeps the divisions below from dividing by zero.
    if (s.VectWidth < 1 || s.VectHeight < 1) return;
    if (image->width() == s.VectWidth && image->height() == s.VectHeight) return;
    // The cast comes before the division, so 150 over 100 gives 1.5 and not 1.
    ScaleVectorResult(result, image->width(), image->height(), static_cast<float>(image->width()) / s.VectWidth,
                      static_cast<float>(image->height()) / s.VectHeight);
}

SharedPicture ScaleVectorResultForImage(PendingVectorResult& result, const SharedPicture& image, int newWidth,
                                        int newHeight) {
    if (newWidth < 1 || newHeight < 1 || !result.VectorResultMatchesImage(image)) return nullptr;
    VectorDrawSnap snap;
    int counter = 0;
    {
        // Snapshot and counter are read under one lock, so the counter belongs to exactly the data
        // being drawn.
        std::lock_guard<std::recursive_mutex> guard(result.Lock());
        snap = result.SnapshotVectorResult();
        counter = result.Locked().VectStampCounter;
    }
    SharedPicture picture = RenderSnapshotToImage(snap, newWidth, newHeight, true);
    if (!picture) return nullptr;
    std::lock_guard<std::recursive_mutex> guard(result.Lock());
    VectorResultState& s = result.Locked();
    // A result that changed while it was drawn is not scaled.
    if (s.VectStampCounter != counter || s.VectOwnerImage != image) return nullptr;
    // The old size is read for the factors before the call replaces it.
    ScaleVectorResult(result, newWidth, newHeight, static_cast<float>(newWidth) / s.VectWidth,
                      static_cast<float>(newHeight) / s.VectHeight);
    // From here the old picture no longer passes the owner comparison above.
    s.VectOwnerImage = picture;
    return picture;
}

} // namespace tq
