/*
 * Joins two vector results, one of outlines and one of fills, into a single result with an
 * overlay. AddOutlineOverlay holds the result's lock throughout and tries three cases in order:
 * repeat the present overlay, lift it from under the fills to over them, or combine the pending
 * result with an archived generation. Each case archives the old state before changing it, then
 * takes a new stamp and marks the path cache stale, while a refusal returns before anything has
 * changed. SameRegionGeometry decides whether two region lists are the same drawing.
 */
#include "vector/outline_overlay.h"

#include "vector/pending_vector_result.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace tq {

namespace {

// The tolerance grows with the values: near 1000 two numbers may differ by 0.00125, near 1 by only
// 0.00000125. A value such as 0.001 therefore does not match an exact 0.
bool SameFloat(float a, float b) {
    float tolerance = 1.25e-6f * std::max(std::fabs(a), std::fabs(b));
    if (tolerance == 0) tolerance = 6.25e-37f;
    return std::fabs(a - b) <= tolerance;
}
bool SamePoint(VecPoint a, VecPoint b) { return SameFloat(a.X, b.X) && SameFloat(a.Y, b.Y); }

} // namespace

bool SameRegionGeometry(const RegionList& a, const RegionList& b) {
    if (a.size() != b.size()) return false;
    // Compared position by position, so the same shapes in another order count as different.
    for (int i = 0; i < a.size(); ++i) {
        const auto& la = a[i].Loops;
        const auto& lb = b[i].Loops;
        if (la.size() != lb.size()) return false;
        for (int j = 0; j < la.size(); ++j) {
            if (!SamePoint(la[j].Start, lb[j].Start)) return false;
            const auto& sa = la[j].Segments;
            const auto& sb = lb[j].Segments;
            if (sa.size() != sb.size()) return false;
            for (int k = 0; k < sa.size(); ++k) {
                if (sa[k].IsCurve != sb[k].IsCurve || !SamePoint(sa[k].P, sb[k].P)) return false;
                // The kinds are already known to be equal, so testing one side is enough; control
                // points of straight segments are ignored.
                if (sa[k].IsCurve && (!SamePoint(sa[k].C1, sb[k].C1) || !SamePoint(sa[k].C2, sb[k].C2))) return false;
            }
        }
    }
    return true;
}

bool AddOutlineOverlay(PendingVectorResult& result, int outlineStamp, bool multiply, float opacity) {
    // The lock must be recursive: ArchiveVectorGeneration takes it again below.
    std::lock_guard<std::recursive_mutex> guard(result.Lock());
    VectorResultState& s = result.Locked();
    if (s.VectRegions.empty() || !s.VectPatches.empty()) return false;
    const float o = std::clamp(opacity, 0.0f, 1.0f);
    VectorDrawMode& m = s.VectMode;

    // The same overlay once more: one more pass.
    if (m.Overlay && !m.OverlayUnder && !m.PathsOnly && s.VectOverlayStamp == outlineStamp &&
        m.OverlayMultiply == multiply && std::fabs(m.OverlayOpacity - o) < 0.005f) {
        // Archived before the new stamp is taken, because the archive files the state under its
        // present base stamp.
        result.ArchiveVectorGeneration();
        m.OverlayPasses += 1;
        result.TakeNewStampLocked();
        result.MarkPathCacheStaleLocked();
        return true;
    }

    // Points into the archive itself, so it may be used only until the next
    // ArchiveVectorGeneration call.
    const VectorGeneration* g = nullptr;
    for (const VectorGeneration& e : result.ArchiveLocked())
        if (e.BaseStamp == outlineStamp) {
            g = &e;
            break;
        }

    // An overlay under the fills, blended again at full opacity with multiply: brought over them.
    if (g && m.Overlay && m.OverlayUnder && m.OverlayMultiply && multiply && m.OverlayOpacity > 0.995f &&
        opacity > 0.995f && g->Mode.PathsOnly && g->Patches.empty() && g->Width == s.VectWidth &&
        g->Height == s.VectHeight && g->Mode.PathColor == m.OverlayColor &&
        std::fabs(g->Mode.PathWidth - m.OverlayWidth) < 0.001f &&
        SameRegionGeometry(g->Regions, m.OverlayRegions.empty() ? s.VectRegions : m.OverlayRegions)) {
        // An empty overlay list stands for the filled regions' own outlines, which is why
        // VectRegions was compared in its place. Only the side and the pass count change here.
        result.ArchiveVectorGeneration();
        m.OverlayUnder = false;
        s.VectOverlayStamp = outlineStamp;
        m.OverlayPasses += 1;
        result.TakeNewStampLocked();
        result.MarkPathCacheStaleLocked();
        return true;
    }

    // A new overlay: one side outlines, the other fills.
    if (!g || g->Mode.PathsOnly == m.PathsOnly || !g->Patches.empty() || !m.OverlayRegions.empty() ||
        !g->Mode.OverlayRegions.empty() || g->Width != s.VectWidth || g->Height != s.VectHeight)
        return false;
    const VectorGeneration outlinesFrom = *g;  // the archive changes below
    // Exactly one side is paths-only at this point, so this flag settles where colour, width and
    // outline regions come from.
    const bool pendingIsOutlines = m.PathsOnly;
    const uint32_t color = pendingIsOutlines ? m.PathColor : outlinesFrom.Mode.PathColor;
    const float width = pendingIsOutlines ? m.PathWidth : outlinesFrom.Mode.PathWidth;
    const RegionList chosen = pendingIsOutlines ? s.VectRegions : outlinesFrom.Regions;
    // Outlines of the very regions filled: the base regions' own outlines are stroked.
    const RegionList outlines = SameRegionGeometry(outlinesFrom.Regions, s.VectRegions) ? RegionList{} : chosen;
    result.ArchiveVectorGeneration();
    if (pendingIsOutlines) {
        // The archived fills become the base, with their own backdrop and seam stroke; the pending
        // outlines live on only as the overlay.
        s.VectRegions = outlinesFrom.Regions;
        s.VectBackdrop = outlinesFrom.Backdrop;
        s.VectStroke = outlinesFrom.Stroke;
        m.PathsOnly = false;
        m.PathColor = outlinesFrom.Mode.PathColor;
        m.PathWidth = outlinesFrom.Mode.PathWidth;
    }
    m.OverlayRegions = outlines;
    m.OverlayPasses = 1;
    s.VectOverlayStamp = outlineStamp;
    result.TakeNewStampLocked();
    m.Overlay = true;
    // The archived generation is the one laid on top: if it holds the fills, the pending outlines
    // end up under them.
    m.OverlayUnder = pendingIsOutlines;
    m.OverlayColor = color;
    m.OverlayWidth = width;
    m.OverlayOpacity = o;
    m.OverlayMultiply = multiply;
    result.MarkPathCacheStaleLocked();
    return true;
}

} // namespace tq
