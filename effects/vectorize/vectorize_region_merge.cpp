/*
 * Merges regions in a union-find forest and touches the pixels only at the end. In each round the
 * border pairs are scanned to collect the neighbours of every small region, then each small root
 * is linked to a target, with areas and colours updated in place. Once the rounds stop, each pixel
 * takes the palette index of its region's root and LabelRegions rebuilds the map. labelMap,
 * regionPal, regionArea and boundaryPairs must therefore come from the same labelling on entry.
 */
#include "effects/vectorize/vectorize_region_merge.h"

#include "effects/vectorize/vectorize_colour_metrics.h"
#include "effects/vectorize/vectorize_dumps.h"
#include "effects/vectorize/vectorize_progress.h"
#include "effects/vectorize/vectorize_regions.h"
#include "engine/effect_context.h"
#include "gfx/parallel.h"

#include <climits>

namespace tq {

namespace {

// Distinct neighbours remembered per region; a 25th sets the overflow flag, and the region is then
// judged by its nearest neighbours alone.
constexpr int kSlots = 24;

// Arrays are indexed by region, except the neighbour ones, which hold kSlots entries in a row:
// those of region 2 start at 48. `root` is a snapshot from the start of the round, while `parent`
// changes during the merging.
struct MergeRound {
    std::vector<int32_t> parent, root, borderCount, nearestAny, nearestAnyDist, nearestCompat, nearestCompatDist;
    std::vector<uint8_t> overflow;
    std::vector<int32_t> neighbourId, neighbourShare, neighbourDist;

    int32_t Root(int32_t x) {
        while (parent[static_cast<size_t>(x)] != x) {
            // Path halving: each visited entry is linked to its grandparent, which shortens later
            // look-ups.
            parent[static_cast<size_t>(x)] = parent[static_cast<size_t>(parent[static_cast<size_t>(x)])];
            x = parent[static_cast<size_t>(x)];
        }
        return x;
    }
};

int RegionDistance(const VectorizeRunState& s, int a, int b) {
    return WeightedDistance(PaletteEntry(s, s.regionPal[static_cast<size_t>(a)]),
                            PaletteEntry(s, s.regionPal[static_cast<size_t>(b)]));
}

void NoteNeighbour(const VectorizeRunState& s, MergeRound& m, int r, int v, int d) {
    const size_t ri = static_cast<size_t>(r);
    // Only small regions look for a target. Areas stay fixed during the scan, so a region is
    // either noted for all its pairs or for none.
    if (s.regionArea[ri] >= RegionMinArea(s, r)) return;
    // Counts pixel pairs, not pixels: a pixel that meets other regions on two sides counts twice.
    ++m.borderCount[ri];
    if (m.nearestAny[ri] == -1 || d < m.nearestAnyDist[ri]) {
        m.nearestAnyDist[ri] = d;
        m.nearestAny[ri] = v;
    }
    // The distance is compared first, so the clash test runs only for a neighbour that would
    // become the nearest.
    if ((m.nearestCompat[ri] == -1 || d < m.nearestCompatDist[ri]) &&
        !ColoursClash(s, s.regionPal[ri], s.regionPal[static_cast<size_t>(v)])) {
        m.nearestCompatDist[ri] = d;
        m.nearestCompat[ri] = v;
    }
    if (m.overflow[ri]) return;
    for (int slot = 0; slot < kSlots; ++slot) {
        const size_t i = ri * kSlots + static_cast<size_t>(slot);
        if (m.neighbourId[i] == v) {
            ++m.neighbourShare[i];
            return;
        }
        // Slots fill from the front, so the first -1 ends the list, here and in the merge loop.
        if (m.neighbourId[i] == -1) {
            m.neighbourId[i] = v;
            m.neighbourShare[i] = 1;
            m.neighbourDist[i] = d;
            return;
        }
    }
    m.overflow[ri] = 1;
}

void ConsiderPair(const VectorizeRunState& s, MergeRound& m, size_t p, size_t q) {
    // Pairs between regions joined in earlier rounds now have one root and drop out.
    const int a = m.root[static_cast<size_t>(s.labelMap[p])], b = m.root[static_cast<size_t>(s.labelMap[q])];
    if (a == b || s.regionPal[static_cast<size_t>(a)] == kNoColour || s.regionPal[static_cast<size_t>(b)] == kNoColour)
        return;
    const int d = RegionDistance(s, a, b);
    NoteNeighbour(s, m, a, b, d);
    NoteNeighbour(s, m, b, a, d);
}

} // namespace

void MergeSmallRegions(VectorizeRunState& s) {
    if (s.minArea <= 1 || s.regionCount <= 1) return;
    const int count = s.regionCount;
    const size_t rc = static_cast<size_t>(count);
    const size_t w = static_cast<size_t>(s.w);
    MergeRound m;
    m.parent.resize(rc);
    for (int r = 0; r < count; ++r) m.parent[static_cast<size_t>(r)] = r;
    m.root.resize(rc);
    m.neighbourId.resize(rc * kSlots);
    m.neighbourShare.assign(rc * kSlots, 0);
    m.neighbourDist.assign(rc * kSlots, 0);

    QStringList log;
    if (s.dumps) {
        log << QStringLiteral("round;region;area;rgb;target;tarea;trgb;sharecnt;border;over");
        s.dumps->SavePicture(QStringLiteral("22_ids_%1").arg(s.mergePass), VectorizeLabelPicture(s));
    }
    auto rgb = [&s](int region) {
        const size_t k = s.regionPal[static_cast<size_t>(region)];
        return QStringLiteral("%1,%2,%3").arg(s.palR[k]).arg(s.palG[k]).arg(s.palB[k]);
    };

    bool merged = true;
    for (int round = 1; merged && round <= 64; ++round) {
        merged = false;
        m.nearestAny.assign(rc, -1);
        m.nearestAnyDist.assign(rc, 0);
        m.nearestCompat.assign(rc, -1);
        m.nearestCompatDist.assign(rc, 0);
        m.borderCount.assign(rc, 0);
        m.overflow.assign(rc, 0);
        for (int r = 0; r < count; ++r) m.root[static_cast<size_t>(r)] = m.Root(r);
        std::fill(m.neighbourId.begin(), m.neighbourId.end(), -1);

        for (size_t e = 0; e < s.boundaryPairs.size(); ++e) {
            const uint32_t entry = s.boundaryPairs[e];
            const size_t p = entry / 2;
            // With w = 10, entry 47 is pixel 23 and, being odd, the pixel below it, 33.
            const size_t q = (entry & 1) ? p + w : p + 1;
            ConsiderPair(s, m, p, q);
            if ((e & 0xFFFF) == 0) {
                VectSubProgress(s, s.mergeProgBase, s.mergeProgSpan,
                                static_cast<int64_t>(round - 1) * s.h + static_cast<int64_t>(p / w), s.mergeProgTotal);
                CheckCancellation();
            }
        }

        // Links take effect at once, in ascending order: a region that grew past its minimum by
        // taking in an earlier one is no longer small when its turn comes.
        for (int u = 0; u < count; ++u) {
            const size_t ui = static_cast<size_t>(u);
            if (m.parent[ui] != u || s.regionPal[ui] == kNoColour) continue;
            const int minArea = RegionMinArea(s, u);
            // nearestAny is negative without a coloured neighbour, and also for a region that
            // became small since the scan by taking over a main colour with its larger minimum.
            if (s.regionArea[ui] >= minArea || m.nearestAny[ui] < 0) continue;
            int target = -1, share = -1;
            if (!m.overflow[ui]) {
                int bound = INT_MAX;
                for (int slot = 0; slot < kSlots; ++slot) {
                    const size_t i = ui * kSlots + static_cast<size_t>(slot);
                    const int v = m.neighbourId[i];
                    if (v == -1) break;
                    // A neighbour that holds at least 60% of the border may be chosen despite
                    // clashing colours: 13 of 20 pairs qualify, 11 do not. Among those allowed,
                    // the nearest colour wins.
                    const bool holdsBorder = m.neighbourShare[i] >= 0.6 * m.borderCount[ui];
                    if (!holdsBorder && ColoursClash(s, s.regionPal[ui], s.regionPal[static_cast<size_t>(v)])) continue;
                    if (m.neighbourDist[i] < bound) {
                        bound = m.neighbourDist[i];
                        target = v;
                        share = m.neighbourShare[i];
                    }
                }
            }
            // Reached after an overflow, or when every neighbour clashes and none holds enough
            // border.
            if (target < 0) target = m.nearestCompat[ui] != -1 ? m.nearestCompat[ui] : m.nearestAny[ui];
            // The target was a root during the scan but may have been linked since, even to this
            // region. Without the test below, the region would become its own target and its area
            // would be added twice.
            target = m.Root(target);
            if (target == u) continue;
            const size_t ti = static_cast<size_t>(target);
            if (s.dumps)
                log << QStringLiteral("%1;%2;%3;%4;%5;%6;%7;%8;%9;%10")
                           .arg(round)
                           .arg(u)
                           .arg(s.regionArea[ui])
                           .arg(rgb(u))
                           .arg(target)
                           .arg(s.regionArea[ti])
                           .arg(rgb(target))
                           .arg(share)
                           .arg(m.borderCount[ui])
                           .arg(m.overflow[ui] ? 1 : 0);
            // Tiny regions merge at any colour distance, others only up to 150. With a minimum of
            // 40, areas up to 4 count as tiny, since 5 * 8 is not below 40.
            if (static_cast<int64_t>(s.regionArea[ui]) * 8 < minArea ||
                PaletteEntryDistance(s, s.regionPal[ui], s.regionPal[ti]) <= 150.0f) {
                m.parent[ui] = target;
                // The larger partner gives the colour, so the areas must be compared before they
                // are added; the root stays the target either way.
                if (s.regionArea[ui] > s.regionArea[ti]) s.regionPal[ti] = s.regionPal[ui];
                s.regionArea[ti] += s.regionArea[ui];
                merged = true;
            }
        }
    }

    if (s.dumps) {
        s.dumps->SaveLines(QStringLiteral("21_merges_%1.csv").arg(s.mergePass), log);
        s.mergePass = 1;
    }

    // Resolved on one thread, because Root writes to `parent`; the parallel loop below then only
    // reads.
    std::vector<uint8_t> rootPal(rc);
    for (int r = 0; r < count; ++r) rootPal[static_cast<size_t>(r)] = s.regionPal[static_cast<size_t>(m.Root(r))];
    m = MergeRound();
    std::vector<uint8_t> finalIdx(s.labelMap.size());
    ParallelFor(0, s.h, [&](int y) {
        const size_t row = static_cast<size_t>(y) * w;
        for (size_t x = 0; x < w; ++x) finalIdx[row + x] = rootPal[static_cast<size_t>(s.labelMap[row + x])];
    });
    // Labels by colour, so touching regions that ended up with the same palette index also become
    // one here.
    LabelRegions(s, finalIdx);
}

} // namespace tq
