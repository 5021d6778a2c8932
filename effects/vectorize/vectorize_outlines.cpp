/*
 * Turns the fitted arcs into closed loops per region and then into records ready for drawing.
 * AssembleRegionOutlines joins the arcs in parallel, ApplyAreaSafety measures those loops with
 * OutlineLoopArea and replaces oversized ones in place, and OrderRegions converts the result into
 * sorted vector records. All three index the outer vector by region number. The safety step also
 * relies on loop i matching the region's i-th raw loop, so loops must not be dropped or reordered
 * before it runs.
 */
#include "effects/vectorize/vectorize_outlines.h"

#include "engine/effect_context.h"
#include "gfx/parallel.h"
#include "gfx/rounding.h"

#include <algorithm>
#include <cmath>

namespace tq {

// Region r owns the entries of loopOrder from loopStart[r] up to loopStart[r + 1], so loopStart
// must hold regionCount + 1 values. Each worker writes only out[r], which is why no lock is
// needed.
std::vector<std::vector<OutlineLoop>> AssembleRegionOutlines(const VectorizeRunState& s, const TracedOutlines& o) {
    std::vector<std::vector<OutlineLoop>> out(static_cast<size_t>(s.regionCount));
    const auto& arcs = o.arcs.Arcs();
    ParallelFor(0, s.regionCount, [&](int r) {
        if (IsEffectCancelled() || s.regionPal[static_cast<size_t>(r)] == kNoColour) return;
        const int first = o.loopStart[static_cast<size_t>(r)], n = o.loopStart[static_cast<size_t>(r) + 1] - first;
        auto& loops = out[static_cast<size_t>(r)];
        for (int i = 0; i < n; ++i) {
            const RawLoop& raw = o.loops[static_cast<size_t>(o.loopOrder[static_cast<size_t>(first + i)])];
            OutlineLoop loop;
            // A raw loop without arcs still gets an empty entry, which keeps the loop numbers in
            // step with the raw loops.
            if (raw.arcs.empty()) {
                loops.push_back(loop);
                continue;
            }
            const ArcInstance& head = raw.arcs[0];
            const FittedArc& headFit = o.arcState[static_cast<size_t>(head.arcId)].fit;
            // A lone closed arc is copied in its stored direction even when the instance is
            // reversed.
            if (raw.arcs.size() == 1 && arcs[static_cast<size_t>(head.arcId)].closed) {
                loop.start = headFit.start;
                loop.segments = headFit.segments;
            } else {
                for (const ArcInstance& a : raw.arcs)
                    AppendArcFit(o.arcState[static_cast<size_t>(a.arcId)].fit, a.reversed, loop.segments);
                // Walked backwards, the head arc begins at its last fitted end point; a fit
                // without segments has only its start.
                loop.start = head.reversed ? (headFit.segments.empty() ? headFit.start : headFit.segments.back().p)
                                           : headFit.start;
            }
            loops.push_back(std::move(loop));
        }
    });
    // Cancelled workers leave their regions empty, so this check has to come before the result is
    // returned.
    CheckCancellation();
    return out;
}

// Adds one cross product per edge and halves the absolute sum, so winding does not matter: the
// square (0,0), (2,0), (2,2), (0,2) sums to 8 and gives 4. A loop without segments gives 0.
double OutlineLoopArea(const OutlineLoop& loop) {
    double sum = 0;
    PointF prev = loop.start;
    auto add = [&](const PointF& p) {
        sum += static_cast<double>(prev.x) * p.y - static_cast<double>(p.x) * prev.y;
        prev = p;
    };
    for (const FitSegment& s : loop.segments) {
        if (s.isCurve) {
            const PointF p0 = prev;
            const double l = std::abs(s.c1.x - p0.x) + std::abs(s.c1.y - p0.y) + std::abs(s.c2.x - s.c1.x) +
                             std::abs(s.c2.y - s.c1.y) + std::abs(s.p.x - s.c2.x) + std::abs(s.p.y - s.c2.y);
            // The length is |dx| + |dy| along the control polygon, at about one piece per 4 units:
            // 40 gives 10 pieces, 3 is raised to 2 and 100 is held at 16.
            const int k = Clamp(RoundI(l / 4), 2, 16);
            // Stops short of t = 1 because the exact end point is added after the loop.
            for (int j = 1; j < k; ++j) {
                const double t = static_cast<double>(j) / k, v = 1 - t;
                add(PointF{static_cast<float>(v * v * v * p0.x + 3 * v * v * t * s.c1.x + 3 * v * t * t * s.c2.x + t * t * t * s.p.x),
                           static_cast<float>(v * v * v * p0.y + 3 * v * v * t * s.c1.y + 3 * v * t * t * s.c2.y + t * t * t * s.p.y)});
            }
        }
        add(s.p);
    }
    add(loop.start);
    return std::abs(sum) / 2;
}

std::vector<int> ApplyAreaSafety(const VectorizeRunState& s, const TracedOutlines& o,
                                 std::vector<std::vector<OutlineLoop>>& outlines) {
    std::vector<int> rebuilt;
    const auto& arcs = o.arcs.Arcs();
    for (int r = 0; r < s.regionCount; ++r) {
        auto& loops = outlines[static_cast<size_t>(r)];
        if (s.regionPal[static_cast<size_t>(r)] == kNoColour || loops.empty()) continue;
        double largest = 0, all = 0;
        for (const OutlineLoop& l : loops) {
            const double a = OutlineLoopArea(l);
            largest = std::max(largest, a);
            all += a;
        }
        // Counts the largest loop as the outer edge and the others as holes: loops of 100, 10 and
        // 5 give 200 - 115 = 85.
        const double fitted = 2 * largest - all;
        // The constant gives small regions room: 10 pixels allow up to 1044, 5000 allow up to
        // 11024.
        if (!(fitted > 2.0 * s.regionArea[static_cast<size_t>(r)] + 1024)) continue;
        rebuilt.push_back(r);
        const int first = o.loopStart[static_cast<size_t>(r)];
        for (size_t i = 0; i < loops.size(); ++i) {
            const RawLoop& raw = o.loops[static_cast<size_t>(o.loopOrder[static_cast<size_t>(first) + i])];
            OutlineLoop poly;
            bool firstInstance = true;
            for (const ArcInstance& a : raw.arcs) {
                // Reversing needs a copy, since the stored arc must keep its direction for its
                // other users.
                std::vector<LatticePoint> pts = arcs[static_cast<size_t>(a.arcId)].pts;
                if (a.reversed) std::reverse(pts.begin(), pts.end());
                for (size_t k = 0; k < pts.size(); ++k) {
                    const PointF p{static_cast<float>(pts[k].x), static_cast<float>(pts[k].y)};
                    // The first point of an arc is where the previous one ended, so it is skipped;
                    // only the first arc's becomes the loop start.
                    if (k == 0) {
                        if (firstInstance) poly.start = p;
                        continue;
                    }
                    poly.segments.push_back(FitSegment{false, p, p, p});
                }
                firstInstance = false;
            }
            loops[i] = std::move(poly);
        }
    }
    return rebuilt;
}

VectorizeDrawing OrderRegions(const VectorizeRunState& s, const std::vector<std::vector<OutlineLoop>>& outlines) {
    std::vector<int> drawn;
    bool anyColourless = false;
    for (int r = 0; r < s.regionCount; ++r) {
        if (s.regionPal[static_cast<size_t>(r)] == kNoColour) {
            anyColourless = true;
            continue;
        }
        if (!outlines[static_cast<size_t>(r)].empty()) drawn.push_back(r);
    }
    // The list is filled in region order, so a stable sort is what keeps equal areas by region
    // number.
    std::stable_sort(drawn.begin(), drawn.end(), [&](int a, int b) {
        return s.regionArea[static_cast<size_t>(a)] > s.regionArea[static_cast<size_t>(b)];
    });
    VectorizeDrawing d;
    for (int r : drawn) {
        const size_t k = s.regionPal[static_cast<size_t>(r)];
        VectorRegion region;
        // Packs opaque ARGB: red 255, green 128, blue 0 gives 0xFFFF8000. The full alpha byte also
        // keeps a real colour from ever being 0, the value that means no backdrop.
        region.Color = 0xFF000000u + s.palR[k] * 65536u + s.palG[k] * 256u + s.palB[k];
        region.Area = s.regionArea[static_cast<size_t>(r)];
        std::vector<VectorLoop> loops;
        for (const OutlineLoop& l : outlines[static_cast<size_t>(r)]) {
            std::vector<VectorSegment> segs;
            segs.reserve(l.segments.size());
            for (const FitSegment& f : l.segments)
                segs.push_back(VectorSegment{f.isCurve, {f.c1.x, f.c1.y}, {f.c2.x, f.c2.y}, {f.p.x, f.p.y}});
            loops.push_back(VectorLoop{{l.start.x, l.start.y}, SharedArray<VectorSegment>(std::move(segs))});
        }
        region.Loops = SharedArray<VectorLoop>(std::move(loops));
        d.regions.push_back(std::move(region));
    }
    if (!d.regions.empty() && !anyColourless) d.backdrop = d.regions.front().Color;
    return d;
}

} // namespace tq
