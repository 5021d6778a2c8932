/*
 * Turns the final region labels into fitted outlines in passes that share one TracedOutlines.
 * TraceOutlines takes over the tracer's arcs and loops, MeasureArcs gives each arc a scale, a
 * thickness and smoothed points, SetSmoothJoints writes end tangents, and FitArcs simplifies the
 * points and fits them. The order matters: the joints read the smoothed points, the fit reads the
 * tangents, and fitting discards the smoothed points.
 */
#include "effects/vectorize/vectorize_arc_fitting.h"

#include "effects/vectorize/vectorize_tracing.h"
#include "engine/effect_context.h"
#include "gfx/parallel.h"
#include "gfx/rounding.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace tq {

// Tolerances grow with the scale up to the caller's limits, then shrink to the half width of a
// thin region, though never below 1 and 0.64. With limits large enough, scale 60 gives eps 3 and
// tol 16; a thickness of 4 then cuts them to 2 and 4. eps is a distance, while tol and lineTolSq
// are squared distances.
ArcTolerances ArcTolerancesFor(int scale, float thick, const VectorizeParameters& v) {
    const double s = scale;
    double eps = Clamp(s / 20.0, 1.0, static_cast<double>(v.simplifyEps) * v.epsBoost);
    double tol = Clamp((s / 15.0) * (s / 15.0), 0.64, static_cast<double>(v.fitTolSq));
    // Doubles keep half * half finite even when thick is FLT_MAX.
    const double half = static_cast<double>(thick) * 0.5;
    if (eps > half) eps = std::max(1.0, half);
    if (tol > half * half) tol = std::max(0.64, half * half);
    ArcTolerances t;
    t.eps = static_cast<float>(eps);
    t.tol = static_cast<float>(tol);
    const double line = eps * v.lineFrac;
    t.lineTolSq = static_cast<float>(line * line);
    t.window = static_cast<float>(Clamp(s / 6.0, 6.0, 20.0));
    return t;
}

TracedOutlines TraceOutlines(const VectorizeRunState& s, const std::function<void(int)>& onRows) {
    BoundaryTracer tracer(s);
    tracer.TraceAll(onRows);
    TracedOutlines out;
    out.arcs = std::move(tracer.Arcs());
    out.loops = std::move(tracer.Loops());
    // Counting sort by region: counts go one slot late, so the running sum turns slot r into the
    // first position of region r. Loops of regions 1, 0, 1 give starts 0, 1, 3 and the order 1, 0,
    // 2.
    out.loopStart.assign(static_cast<size_t>(s.regionCount) + 1, 0);
    for (const RawLoop& l : out.loops) ++out.loopStart[static_cast<size_t>(l.region) + 1];
    for (size_t r = 1; r < out.loopStart.size(); ++r) out.loopStart[r] += out.loopStart[r - 1];
    out.loopOrder.assign(out.loops.size(), 0);
    // This copy advances as loops are placed, which leaves loopStart intact and keeps the loops of
    // a region in tracing order.
    std::vector<int32_t> fill(out.loopStart.begin(), out.loopStart.end() - 1);
    for (size_t i = 0; i < out.loops.size(); ++i)
        out.loopOrder[static_cast<size_t>(fill[static_cast<size_t>(out.loops[i].region)]++)] = static_cast<int32_t>(i);
    return out;
}

void MeasureArcs(const VectorizeRunState& s, TracedOutlines& o, float smoothStrength) {
    const auto& arcs = o.arcs.Arcs();
    o.arcState.assign(arcs.size(), ArcFitState{});
    std::vector<float> length(arcs.size(), 0.0f);
    for (size_t a = 0; a < arcs.size(); ++a) {
        float l = 0;
        for (size_t k = 1; k < arcs[a].pts.size(); ++k)
            l += static_cast<float>(std::abs(arcs[a].pts[k].x - arcs[a].pts[k - 1].x) +
                                    std::abs(arcs[a].pts[k].y - arcs[a].pts[k - 1].y));
        length[a] = l;
    }
    std::vector<float> perimeter(static_cast<size_t>(s.regionCount), 0.0f);
    for (const RawLoop& l : o.loops)
        for (const ArcInstance& i : l.arcs) perimeter[static_cast<size_t>(l.region)] += length[static_cast<size_t>(i.arcId)];
    for (ArcFitState& st : o.arcState) {
        // Start values for the minimum below; an arc that no loop uses keeps them.
        st.scale = INT_MAX;
        st.thick = FLT_MAX;
    }
    for (const RawLoop& l : o.loops) {
        int32_t n = 0;
        for (const ArcInstance& i : l.arcs) n += static_cast<int32_t>(arcs[static_cast<size_t>(i.arcId)].pts.size());
        const float per = perimeter[static_cast<size_t>(l.region)];
        // A long strip has a perimeter near twice its length, so this comes close to its width: 20
        // by 3 gives 120 / 46, about 2.6.
        const float thick = per > 0 ? static_cast<float>(2.0 * s.regionArea[static_cast<size_t>(l.region)] / per) : FLT_MAX;
        for (const ArcInstance& i : l.arcs) {
            ArcFitState& st = o.arcState[static_cast<size_t>(i.arcId)];
            st.scale = std::min(st.scale, n);
            st.thick = std::min(st.thick, thick);
        }
    }
    for (size_t a = 0; a < arcs.size(); ++a) {
        auto& raw = o.arcState[a].rawF;
        for (const LatticePoint& p : arcs[a].pts) raw.push_back(PointF{static_cast<float>(p.x), static_cast<float>(p.y)});
        SmoothPolyline(raw, arcs[a].closed, smoothStrength);
    }
}

void SetSmoothJoints(TracedOutlines& o, float cornerCos) {
    struct Joint {
        int32_t a, b;
        bool aForwards, bBackwards;
        float residual;
        PointF t;
    };
    std::vector<Joint> joints;
    const auto& arcs = o.arcs.Arcs();
    for (const RawLoop& loop : o.loops) {
        const size_t n = loop.arcs.size();
        for (size_t j = 0; j < n; ++j) {
            // A loop of one open arc pairs the arc with itself, joining its end to its start.
            const ArcInstance A = loop.arcs[j], B = loop.arcs[(j + 1) % n];
            if (arcs[static_cast<size_t>(A.arcId)].closed || arcs[static_cast<size_t>(B.arcId)].closed) continue;
            ArcFitState& sa = o.arcState[static_cast<size_t>(A.arcId)];
            ArcFitState& sb = o.arcState[static_cast<size_t>(B.arcId)];
            if (sa.rawF.empty() || sb.rawF.empty()) continue;
            // Both steps lead from the joint into the arc, whichever way the loop walks it.
            const int aEnd = !A.reversed ? static_cast<int>(sa.rawF.size()) - 1 : 0;
            const int aStep = !A.reversed ? -1 : +1;
            const int bStart = B.reversed ? static_cast<int>(sb.rawF.size()) - 1 : 0;
            const int bStep = B.reversed ? -1 : +1;
            const PointF joint = sa.rawF[static_cast<size_t>(aEnd)];
            if (!(sb.rawF[static_cast<size_t>(bStart)] == joint)) continue;
            const float window = static_cast<float>(Clamp(std::min(sa.scale, sb.scale) / 6.0, 6.0, 12.0));
            const PointF tA = EstimateTangent(sa.rawF, aEnd, aStep, INT_MAX, window);
            const PointF tB = EstimateTangent(sb.rawF, bStart, bStep, INT_MAX, window);
            // Both tangents point away from the joint, so a straight run has dot product -1 and
            // the negated value is 1; sharper turns fall below cornerCos and stay corners.
            if (-(static_cast<double>(tA.x) * tB.x + static_cast<double>(tA.y) * tB.y) < cornerCos) continue;
            TangentMoments m;
            AddMomentSample(m, 0, 0, 0);
            SampleTangentRun(m, sa.rawF, aEnd, aStep, INT_MAX, -1, window, joint);
            SampleTangentRun(m, sb.rawF, bStart, bStep, INT_MAX, +1, window, joint);
            float residual = 0;
            const PointF t = SolveTangentFit(m, residual);
            joints.push_back(Joint{A.arcId, B.arcId, !A.reversed, B.reversed, residual, t});
        }
    }
    // An arc end accepts one tangent, so joints with the smallest residual choose first. The same
    // joint can also come up again from the loop on the other side.
    std::stable_sort(joints.begin(), joints.end(), [](const Joint& x, const Joint& y) { return x.residual < y.residual; });
    for (const Joint& j : joints) {
        ArcFitState& sa = o.arcState[static_cast<size_t>(j.a)];
        ArcFitState& sb = o.arcState[static_cast<size_t>(j.b)];
        bool& aSet = j.aForwards ? sa.hasTanEnd : sa.hasTanStart;
        bool& bSet = j.bBackwards ? sb.hasTanEnd : sb.hasTanStart;
        // Setting only one side would lose the common direction, so a joint with either end taken
        // is dropped.
        if (aSet || bSet) continue;
        (j.aForwards ? sa.tanEnd : sa.tanStart) = PointF{-j.t.x, -j.t.y};
        (j.bBackwards ? sb.tanEnd : sb.tanStart) = j.t;
        aSet = true;
        bSet = true;
    }
}

void FitArcs(TracedOutlines& o, const VectorizeParameters& v) {
    const auto& arcs = o.arcs.Arcs();
    ParallelFor(0, static_cast<int>(arcs.size()), [&](int a) {
        if (IsEffectCancelled()) return;
        ArcFitState& st = o.arcState[static_cast<size_t>(a)];
        const VectArc& arc = arcs[static_cast<size_t>(a)];
        // An arc that no loop uses falls back to its own point count.
        const int s = st.scale == INT_MAX ? static_cast<int>(arc.pts.size()) : st.scale;
        const ArcTolerances t = ArcTolerancesFor(s, st.thick, v);
        FitTolerances ft;
        ft.window = t.window;
        ft.cornerCos = v.cornerCos;
        ft.cornerCosStrong = v.cornerCosStrong;
        ft.errTol = t.tol;
        ft.lineTol = t.lineTolSq;
        std::vector<int32_t> keptIdx;
        const std::vector<PointF> kept = SimplifyPolyline(st.rawF, arc.closed, t.eps, keptIdx);
        st.fit = arc.closed ? FitClosedLoop(kept, keptIdx, st.rawF, ft)
                            : FitOpenArc(kept, keptIdx, st.rawF, st.hasTanStart ? &st.tanStart : nullptr,
                                         st.hasTanEnd ? &st.tanEnd : nullptr, ft);
        // Assigning a fresh vector gives the memory back, where clear() would keep the capacity.
        st.rawF = std::vector<PointF>();
    });
    CheckCancellation();
}

} // namespace tq
