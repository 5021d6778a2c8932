/*
 * Turns the traced and fitted outlines into semicolon-separated text for the developer dumps,
 * without changing them. The loop and chain tables need just the tracing result, whereas the arc
 * tables also read the fitted segments and are meaningful after fitting. The chain and fit tables
 * look for neighbouring arcs of a loop whose ends do not meet, first on lattice points and then on
 * fitted points. The safety table compares outlines from before and after the area check.
 */
#include "effects/vectorize/vectorize_outline_dumps.h"

#include <algorithm>
#include <cmath>

namespace tq {

namespace {

QString Point(const LatticePoint& p) { return QStringLiteral("%1,%2").arg(p.x).arg(p.y); }
// The two coordinates are joined by a comma and stay one field, because the tables separate fields
// with semicolons.
QString Point(const PointF& p) { return QStringLiteral("%1,%2").arg(p.x, 0, 'f', 2).arg(p.y, 0, 'f', 2); }

// The first and last point of an arc as a loop walks it.
LatticePoint WalkStart(const VectArc& arc, bool reversed) { return reversed ? arc.pts.back() : arc.pts.front(); }
// Like WalkStart this reads front() or back(), so the arc must hold at least one point.
LatticePoint WalkEnd(const VectArc& arc, bool reversed) { return reversed ? arc.pts.front() : arc.pts.back(); }

// Adds up the steps between consecutive points. No closing step is added, so a closed arc is
// measured all round only if its last point repeats its first.
double RawLength(const VectArc& arc) {
    double l = 0;
    for (size_t k = 1; k < arc.pts.size(); ++k)
        l += std::hypot(static_cast<double>(arc.pts[k].x - arc.pts[k - 1].x),
                        static_cast<double>(arc.pts[k].y - arc.pts[k - 1].y));
    return l;
}

double Distance(const PointF& a, const PointF& b) {
    return std::hypot(static_cast<double>(a.x) - b.x, static_cast<double>(a.y) - b.y);
}

// Length along the segments, curves sampled in 16 pieces.
double FittedLength(const FittedArc& fit) {
    double l = 0;
    PointF from = fit.start;
    for (const FitSegment& seg : fit.segments) {
        if (!seg.isCurve) {
            l += Distance(from, seg.p);
        } else {
            // The sum of the chords cannot exceed the curve's true length, so the result errs
            // slightly on the short side. At j = 16 the sample is the segment's end point.
            PointF prev = from;
            for (int j = 1; j <= 16; ++j) {
                const double t = j / 16.0, u = 1 - t;
                const PointF b{static_cast<float>(u * u * u * from.x + 3 * u * u * t * seg.c1.x + 3 * u * t * t * seg.c2.x +
                                                  t * t * t * seg.p.x),
                               static_cast<float>(u * u * u * from.y + 3 * u * u * t * seg.c1.y + 3 * u * t * t * seg.c2.y +
                                                  t * t * t * seg.p.y)};
                l += Distance(prev, b);
                prev = b;
            }
        }
        // A segment stores just its end, so the next one starts where this one stopped.
        from = seg.p;
    }
    return l;
}

// Walked backwards, an arc starts at the end of its last segment. Without segments both ends are
// the start point.
PointF FitStart(const FittedArc& fit, bool reversed) {
    if (!reversed) return fit.start;
    return fit.segments.empty() ? fit.start : fit.segments.back().p;
}
// The end of a walk is the start of the opposite walk.
PointF FitEnd(const FittedArc& fit, bool reversed) { return FitStart(fit, !reversed); }

QString Number(double v) { return QString::number(v, 'f', 2); }

} // namespace

QStringList RegionLoopLines(const VectorizeRunState& s, const TracedOutlines& o) {
    const size_t rc = static_cast<size_t>(s.regionCount);
    std::vector<int32_t> candidates(rc, 0), loops(rc, 0);
    for (int y = 0; y < s.h; ++y) {
        const size_t row = static_cast<size_t>(y) * static_cast<size_t>(s.w);
        for (int x = 0; x < s.w; ++x) {
            const int32_t label = s.labelMap[row + static_cast<size_t>(x)];
            // Counts the pixels that begin a horizontal run of their region. A row labelled 5 5 7
            // 5 adds two to region 5 and one to region 7. The first pixel of a row counts even if
            // the row above ended in the same label.
            if (x == 0 || s.labelMap[row + static_cast<size_t>(x) - 1] != label) ++candidates[static_cast<size_t>(label)];
        }
    }
    for (const RawLoop& l : o.loops) ++loops[static_cast<size_t>(l.region)];
    QStringList lines{QStringLiteral("region;area;pal;loops;seedcand;seedskipped")};
    for (size_t r = 0; r < rc; ++r) {
        // Keeps the table short: regions without a colour and those of 2000 pixels or fewer are
        // left out.
        if (s.regionPal[r] == kNoColour || s.regionArea[r] < 2001) continue;
        // The last column is the candidates minus the traced loops, so 40 run starts and 2 loops
        // give 38.
        lines << QStringLiteral("%1;%2;%3;%4;%5;%6")
                     .arg(r)
                     .arg(s.regionArea[r])
                     .arg(s.regionPal[r])
                     .arg(loops[r])
                     .arg(candidates[r])
                     .arg(candidates[r] - loops[r]);
    }
    return lines;
}

QStringList ArcChainLines(const TracedOutlines& o) {
    const auto& arcs = o.arcs.Arcs();
    QStringList joints, steps;
    int broken = 0, diagonal = 0, worstStep = 0;
    for (size_t li = 0; li < o.loops.size(); ++li) {
        const RawLoop& loop = o.loops[li];
        const size_t n = loop.arcs.size();
        // Compares the end of each arc with the start of the next, and the last with the first:
        // for n = 3 the pairs are 0-1, 1-2 and 2-0. A loop of one arc has no pair to compare.
        for (size_t k = 0; k < n && n > 1; ++k) {
            const ArcInstance& a = loop.arcs[k];
            const ArcInstance& b = loop.arcs[(k + 1) % n];
            const LatticePoint endA = WalkEnd(arcs[static_cast<size_t>(a.arcId)], a.reversed);
            const LatticePoint startB = WalkStart(arcs[static_cast<size_t>(b.arcId)], b.reversed);
            if (endA == startB) continue;
            ++broken;
            // The cap limits the rows, not the count above, so the summary still gives the full
            // number. The gap column is the sum of both coordinate differences: (3,4) to (5,6)
            // gives 4.
            if (joints.size() < 300)
                joints << QStringLiteral("%1;%2;%3;%4;%5;%6;%7;%8;%9;%10;%11")
                              .arg(li)
                              .arg(loop.region)
                              .arg(n)
                              .arg(k)
                              .arg(a.arcId)
                              .arg(a.reversed ? 1 : 0)
                              .arg(Point(endA))
                              .arg(b.arcId)
                              .arg(b.reversed ? 1 : 0)
                              .arg(Point(startB))
                              .arg(std::abs(endA.x - startB.x) + std::abs(endA.y - startB.y));
        }
    }
    for (size_t a = 0; a < arcs.size(); ++a) {
        const auto& pts = arcs[a].pts;
        for (size_t k = 1; k < pts.size(); ++k) {
            const int dx = std::abs(pts[k].x - pts[k - 1].x), dy = std::abs(pts[k].y - pts[k - 1].y);
            // Steps along one axis, and repeated points, are as expected. A step that changes both
            // coordinates is counted, such as (2,2) to (3,4) with a size of 1 + 2 = 3.
            if (dx == 0 || dy == 0) continue;
            ++diagonal;
            worstStep = std::max(worstStep, dx + dy);
            if (steps.size() < 200)
                steps << QStringLiteral("step;%1;%2;%3;%4").arg(a).arg(k).arg(Point(pts[k - 1])).arg(Point(pts[k]));
        }
    }
    QStringList lines;
    lines << QStringLiteral("broken joins;%1;loops;%2;arcs;%3").arg(broken).arg(o.loops.size()).arg(arcs.size());
    lines << QStringLiteral("non-axis steps;%1;worst;%2").arg(diagonal).arg(worstStep);
    lines << QStringLiteral("loop;region;narcs;k;arcA;revA;endA;arcB;revB;startB;gap");
    // The step rows have other columns than the header above, which is why they begin with the
    // word "step".
    lines << joints << steps;
    return lines;
}

QStringList ArcLines(const TracedOutlines& o) {
    const auto& arcs = o.arcs.Arcs();
    QStringList lines{QStringLiteral("arc;closed;rawpts;lines;curves;first;last")};
    for (size_t a = 0; a < arcs.size(); ++a) {
        const VectArc& arc = arcs[a];
        // An arc beyond the end of arcState has no fit; its row then shows zero lines and curves,
        // and no fitted path.
        const FittedArc* fit = a < o.arcState.size() ? &o.arcState[a].fit : nullptr;
        int curves = 0, straight = 0;
        if (fit)
            for (const FitSegment& seg : fit->segments) (seg.isCurve ? curves : straight) += 1;
        QString line = QStringLiteral("%1;%2;%3;%4;%5;%6;%7")
                           .arg(a)
                           .arg(arc.closed ? 1 : 0)
                           .arg(arc.pts.size())
                           .arg(straight)
                           .arg(curves)
                           .arg(arc.pts.empty() ? QString() : Point(arc.pts.front()))
                           .arg(arc.pts.empty() ? QString() : Point(arc.pts.back()));
        // Arcs of up to 48 points also get their full point list and, if present, the fitted path
        // (L for a line, C for a curve). These are extra fields that the header does not name.
        if (arc.pts.size() < 49) {
            line += QLatin1Char(';');
            for (const LatticePoint& p : arc.pts) line += QLatin1Char(' ') + Point(p);
            if (fit) {
                line += QLatin1Char(';') + Point(fit->start);
                for (const FitSegment& seg : fit->segments)
                    line += seg.isCurve ? QStringLiteral(" C %1 %2 %3").arg(Point(seg.c1), Point(seg.c2), Point(seg.p))
                                        : QStringLiteral(" L %1").arg(Point(seg.p));
            }
        }
        lines << line;
    }
    return lines;
}

QStringList ArcFitLines(const TracedOutlines& o) {
    const auto& arcs = o.arcs.Arcs();
    QStringList collapsed, joints;
    int collapsedCount = 0, brokenCount = 0;
    double worstGap = 0;
    for (size_t a = 0; a < arcs.size() && a < o.arcState.size(); ++a) {
        const double raw = RawLength(arcs[a]);
        const FittedArc& fit = o.arcState[a].fit;
        const double fitted = FittedLength(fit);
        // Reports long arcs that lost over half their length in the fitting: raw 300 with fitted
        // 140 is listed, with fitted 160 it is not. A raw length above 200 also means that the arc
        // has points, which front() and back() below rely on.
        if (!(raw > 200 && fitted < raw / 2)) continue;
        ++collapsedCount;
        if (collapsed.size() < 120)
            collapsed << QStringLiteral("%1;%2;%3;%4;%5;%6;%7;%8")
                             .arg(a)
                             .arg(arcs[a].closed ? 1 : 0)
                             .arg(arcs[a].pts.size())
                             .arg(fit.segments.size())
                             .arg(Number(raw), Number(fitted))
                             .arg(Point(arcs[a].pts.front()), Point(arcs[a].pts.back()));
    }
    for (size_t li = 0; li < o.loops.size(); ++li) {
        const RawLoop& loop = o.loops[li];
        const size_t n = loop.arcs.size();
        for (size_t k = 0; k < n && n > 1; ++k) {
            const ArcInstance& a = loop.arcs[k];
            const ArcInstance& b = loop.arcs[(k + 1) % n];
            // Both arcs need an entry in arcState, so testing the larger id is enough.
            if (static_cast<size_t>(std::max(a.arcId, b.arcId)) >= o.arcState.size()) continue;
            const PointF endA = FitEnd(o.arcState[static_cast<size_t>(a.arcId)].fit, a.reversed);
            const PointF startB = FitStart(o.arcState[static_cast<size_t>(b.arcId)].fit, b.reversed);
            const double gap = Distance(endA, startB);
            // Fitted ends may differ a little, so up to 0.51 is accepted: (10,10) to (10.5,10)
            // passes, while (10,10) to (11,10) counts as broken. Rows stop at 120, but the count
            // and the worst gap cover all the broken joins found.
            if (!(gap > 0.51)) continue;
            ++brokenCount;
            worstGap = std::max(worstGap, gap);
            if (joints.size() < 120)
                joints << QStringLiteral("joint;%1;%2;%3;%4;%5;%6;%7")
                              .arg(li)
                              .arg(k)
                              .arg(a.arcId)
                              .arg(b.arcId)
                              .arg(Point(endA), Point(startB), Number(gap));
        }
    }
    QStringList lines;
    lines << QStringLiteral("collapsed arcs;%1").arg(collapsedCount);
    lines << QStringLiteral("broken fitted joins;%1;worst gap;%2").arg(brokenCount).arg(Number(worstGap));
    lines << QStringLiteral("arc;closed;rawpts;fitsegs;rawlen;fitlen;first;last");
    lines << collapsed << joints;
    return lines;
}

std::vector<double> FittedRegionAreas(const VectorizeRunState& s, const std::vector<std::vector<OutlineLoop>>& outlines) {
    std::vector<double> areas(static_cast<size_t>(s.regionCount), 0.0);
    for (size_t r = 0; r < areas.size() && r < outlines.size(); ++r) {
        double largest = 0, all = 0;
        for (const OutlineLoop& l : outlines[r]) {
            const double a = OutlineLoopArea(l);
            largest = std::max(largest, a);
            all += a;
        }
        // Takes the largest loop as the outer one and the others as holes: largest - (all -
        // largest). Loops of 100, 10 and 5 give 200 - 115 = 85. A region without loops gets 0.
        areas[r] = 2 * largest - all;
    }
    return areas;
}

QStringList SafetyLines(const VectorizeRunState& s, const TracedOutlines& o,
                        const std::vector<std::vector<OutlineLoop>>& fittedBefore, const std::vector<int>& rebuilt,
                        const std::vector<std::vector<OutlineLoop>>& outlines) {
    QStringList lines{QStringLiteral("region;rgb;area;loops;rawpts;polyarea;perloop")};
    // The polyarea column comes from the outlines as fitted, before the area check replaced any.
    const std::vector<double> fittedArea = FittedRegionAreas(s, fittedBefore);
    for (int r : rebuilt) {
        const size_t ri = static_cast<size_t>(r);
        const auto& polys = outlines[ri];
        const int pal = s.regionPal[ri];
        // Two hex digits per channel, padded with zeros: 18, 5, 171 becomes 1205AB.
        const QString rgb = QStringLiteral("%1%2%3")
                                .arg(s.palR[static_cast<size_t>(pal)], 2, 16, QLatin1Char('0'))
                                .arg(s.palG[static_cast<size_t>(pal)], 2, 16, QLatin1Char('0'))
                                .arg(s.palB[static_cast<size_t>(pal)], 2, 16, QLatin1Char('0'))
                                .toUpper();
        size_t rawPoints = 0;
        // The rawpts column is the number of segments in the region's present outline, summed over
        // its loops.
        for (const OutlineLoop& l : polys) rawPoints += l.segments.size();
        QStringList perLoop;
        const int first = o.loopStart[ri];
        for (size_t i = 0; i < polys.size() && i < 6; ++i) {
            // loopStart gives the region's first place in loopOrder, and loopOrder gives the index
            // into the loops. This relies on the outline's loops being in that same order.
            const RawLoop& raw = o.loops[static_cast<size_t>(o.loopOrder[static_cast<size_t>(first) + i])];
            // The region may have had fewer loops before; a loop without a counterpart shows area
            // 0 and 0 segments.
            const double fitted = i < fittedBefore[ri].size() ? OutlineLoopArea(fittedBefore[ri][i]) : 0.0;
            const size_t segments = i < fittedBefore[ri].size() ? fittedBefore[ri][i].segments.size() : 0;
            // Each group reads present area / fitted area / number of arcs / number of fitted
            // segments, for the first six loops at most.
            perLoop << QStringLiteral("%1/%2/%3/%4")
                           .arg(Number(OutlineLoopArea(polys[i])), Number(fitted))
                           .arg(raw.arcs.size())
                           .arg(segments);
        }
        lines << QStringLiteral("%1;%2;%3;%4;%5;%6;%7")
                     .arg(r)
                     .arg(rgb)
                     .arg(s.regionArea[ri])
                     .arg(polys.size())
                     .arg(rawPoints)
                     .arg(Number(fittedArea[ri]))
                     .arg(perLoop.join(QLatin1Char(' ')));
    }
    return lines;
}

} // namespace tq
