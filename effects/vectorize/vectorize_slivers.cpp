/*
 * Recolours thin or small regions lying between two others, in rounds that each start from a fresh
 * labelling. A round measures borders, finds the two coloured neighbours sharing most of each
 * region's border and decides which regions give way. Their pixels are then taken over layer by
 * layer from the surrounding regions, and LabelRegions rebuilds the regions. Arrays indexed by
 * region are valid for one round only, because the relabelling renumbers everything.
 */
#include "effects/vectorize/vectorize_slivers.h"

#include "effects/vectorize/vectorize_colour_metrics.h"
#include "effects/vectorize/vectorize_dumps.h"
#include "effects/vectorize/vectorize_progress.h"
#include "effects/vectorize/vectorize_regions.h"
#include "engine/effect_context.h"

#include <algorithm>
#include <map>

namespace tq {

void SliverRounds(VectorizeRunState& s) {
    if (s.regionCount < 2) return;
    const int w = s.w, h = s.h;
    const size_t sw = static_cast<size_t>(w);
    QStringList log;
    if (s.dumps) log << QStringLiteral("round;ribbon;area;perim;N1;len1;N2;len2;dAC;dCB;dAB;chose");
    auto note = [&](int round, size_t r, int perimeter, int first, int firstLen, int second, int secondLen, double dAC, double dCB,
                    double dAB, int chosen) {
        if (!s.dumps) return;
        log << QStringLiteral("%1;%2;%3;%4;%5;%6;%7;%8;%9;%10;%11;%12")
                   .arg(round)
                   .arg(s.regionPal[r])
                   .arg(s.regionArea[r])
                   .arg(perimeter)
                   .arg(first)
                   .arg(firstLen)
                   .arg(second)
                   .arg(secondLen)
                   .arg(dAC, 0, 'f', 1)
                   .arg(dCB, 0, 'f', 1)
                   .arg(dAB, 0, 'f', 1)
                   .arg(chosen);
    };
    for (int round = 1; round <= 4; ++round) {
        const int count = s.regionCount;
        const size_t rc = static_cast<size_t>(count);
        std::vector<int32_t> border(rc, 0);
        // The picture's edge counts as border too, so together with the pairs below `border` is
        // the full perimeter in pixel sides.
        for (int x = 0; x < w; ++x) {
            ++border[static_cast<size_t>(s.labelMap[static_cast<size_t>(x)])];
            ++border[static_cast<size_t>(s.labelMap[static_cast<size_t>(h - 1) * sw + static_cast<size_t>(x)])];
        }
        for (int y = 0; y < h; ++y) {
            ++border[static_cast<size_t>(s.labelMap[static_cast<size_t>(y) * sw])];
            ++border[static_cast<size_t>(s.labelMap[static_cast<size_t>(y) * sw + sw - 1])];
        }
        std::map<uint64_t, int32_t> shared;  // ordered by key, so ties resolve the same way every run
        for (size_t e = 0; e < s.boundaryPairs.size(); ++e) {
            const uint32_t code = s.boundaryPairs[e];
            const size_t p = code / 2, q = (code & 1) ? p + sw : p + 1;
            const int32_t a = s.labelMap[p], b = s.labelMap[q];
            ++border[static_cast<size_t>(a)];
            ++border[static_cast<size_t>(b)];
            const uint64_t lo = static_cast<uint64_t>(std::min(a, b)), hi = static_cast<uint64_t>(std::max(a, b));
            ++shared[(lo << 32) | hi];
            if ((e & 0xFFFF) == 0) {
                // The total covers two rounds of nine steps. In rounds 3 and 4 VectSubProgress
                // limits the value, so the progress rests at 58.
                VectSubProgress(s, 54, 4, static_cast<int64_t>(round - 1) * 9 * h + static_cast<int64_t>(p / sw),
                                static_cast<int64_t>(18) * h);
                CheckCancellation();
            }
        }
        std::vector<int32_t> first(rc, -1), second(rc, -1), firstN(rc, 0), secondN(rc, 0);
        // Keeps the two longest shared borders: counts 5, 9, 7 leave 9 first and 7 second. On a
        // tie the neighbour offered earlier stays.
        auto offer = [&](size_t x, int32_t y, int32_t n) {
            if (n > firstN[x]) {
                second[x] = first[x];
                secondN[x] = firstN[x];
                first[x] = y;
                firstN[x] = n;
            } else if (n > secondN[x]) {
                second[x] = y;
                secondN[x] = n;
            }
        };
        for (const auto& [key, n] : shared) {
            const int32_t lo = static_cast<int32_t>(key >> 32), hi = static_cast<int32_t>(key & 0xFFFFFFFFu);
            // Regions without colour are never offered as a neighbour, so nothing can turn
            // transparent through them.
            if (s.regionPal[static_cast<size_t>(hi)] != kNoColour) offer(static_cast<size_t>(lo), hi, n);
            if (s.regionPal[static_cast<size_t>(lo)] != kNoColour) offer(static_cast<size_t>(hi), lo, n);
        }

        std::vector<uint8_t> newColour = s.regionPal;
        std::vector<float> cost(rc, 0.0f);
        std::vector<uint8_t> changed(rc, 0);
        std::vector<int32_t> sandwiches;
        for (int r = 0; r < count; ++r) {
            const size_t ri = static_cast<size_t>(r);
            const int c = s.regionPal[ri];
            // Extra colours are left alone, and so are regions with fewer than two coloured
            // neighbours.
            if (c == kNoColour || c >= s.mainColours || first[ri] < 0 || second[ri] < 0) continue;
            const int64_t area = s.regionArea[ri];
            // The first test finds thin shapes: a 2 x 100 ribbon has area 200 and perimeter 204,
            // and 800 < 1020 passes; at 3 x 100, 1200 < 1030 fails. Regions below minArea are
            // taken whatever their shape.
            if (!(4 * area < 5 * static_cast<int64_t>(border[ri]) || area < s.minArea)) continue;
            const int a = s.regionPal[static_cast<size_t>(first[ri])], b = s.regionPal[static_cast<size_t>(second[ri])];
            if (a == b) {
                // Put off until all ribbons are decided, since either neighbour may still get a
                // new colour in this loop.
                sandwiches.push_back(r);
                continue;
            }
            const double dAC = PaletteEntryDistance(s, a, c), dCB = PaletteEntryDistance(s, c, b);
            const double dAB = PaletteEntryDistance(s, a, b);
            // The colour must lie between its neighbours: they are at least 30 apart, the way
            // through it is at most a quarter longer, and it is within 45 of their line. Distances
            // 40 and 70 with 100 between the ends pass, as 110 <= 125.
            if (!(dAB >= 30 && dAC + dCB <= 1.25 * dAB && PaletteLineDistance(s, a, b, c) <= 45.0f)) continue;
            const int target = dAC <= dCB ? a : b, other = dAC <= dCB ? b : a;
            // A clearly saturated colour stays when its chroma fits the farther neighbour better
            // by more than 0.03, as it is then hardly a plain mix.
            if (PaletteEntrySaturation(s, c) > 0.25f &&
                PaletteChromaDistance(s, c, target) > PaletteChromaDistance(s, c, other) + 0.03f)
                continue;
            // Read only by the sandwich step below; the pixels themselves get their colours from
            // the growth.
            newColour[ri] = static_cast<uint8_t>(target);
            // The larger distance is the limit, so the growth may bring in either neighbour's
            // colour: with 40 and 70, both ends are within 70.
            cost[ri] = static_cast<float>(std::max(dAC, dCB));
            changed[ri] = 1;
            note(round, ri, border[ri], a, firstN[ri], b, secondN[ri], dAC, dCB, dAB, target);
        }
        for (int32_t r : sandwiches) {
            const size_t ri = static_cast<size_t>(r);
            const int c = s.regionPal[ri];
            // Compares the decided colours, including those of sandwiches handled earlier in this
            // list. The region changes only if both sides now agree on a colour other than its
            // own, nearer than 165.
            const int t = newColour[static_cast<size_t>(first[ri])];
            if (t == newColour[static_cast<size_t>(second[ri])] && t != c) {
                const float d = PaletteEntryDistance(s, t, c);
                if (d < 165.0f) {
                    newColour[ri] = static_cast<uint8_t>(t);
                    cost[ri] = d;
                    changed[ri] = 1;
                    const int a = s.regionPal[static_cast<size_t>(first[ri])];
                    note(round, ri, border[ri], a, firstN[ri], a, secondN[ri], d, d, 0.0, t);
                }
            }
        }
        // Without a change the labelling still holds, and another round would decide the same.
        if (std::find(changed.begin(), changed.end(), 1) == changed.end()) break;

        const size_t n = s.labelMap.size();
        std::vector<uint8_t> m(n), fixed(n);
        std::vector<size_t> open;
        for (size_t p = 0; p < n; ++p) {
            const size_t r = static_cast<size_t>(s.labelMap[p]);
            m[p] = s.regionPal[r];
            // Pixels of unchanged regions are the fixed seeds; those of changed regions start open
            // with their old colour.
            fixed[p] = !changed[r];
            if (changed[r]) open.push_back(p);
        }
        std::vector<size_t> marked;
        // Each pass takes one layer of pixels from every side, so a ribbon two pixels wide is
        // split down the middle. Pixels not reached after 8 passes keep their old colour.
        for (int iteration = 1; iteration <= 8; ++iteration) {
            VectSubProgress(s, 54, 4, (static_cast<int64_t>(round - 1) * 9 + iteration) * h, static_cast<int64_t>(18) * h);
            CheckCancellation();
            marked.clear();
            for (size_t q : open) {
                const size_t r = static_cast<size_t>(s.labelMap[q]);
                const int x = static_cast<int>(q % sw), y = static_cast<int>(q / sw);
                const bool inside[4] = {x > 0, x + 1 < w, y > 0, y + 1 < h};
                // At the picture's edge some of these positions are invalid or lie in another row,
                // so `inside` must be tested before they are used.
                const size_t nb[4] = {q - 1, q + 1, q - sw, q + sw};
                int best = -1;
                float bestD = 0;
                for (int i = 0; i < 4; ++i) {
                    if (!inside[i] || !fixed[nb[i]] || m[nb[i]] == kNoColour) continue;
                    // Measured from the region's old colour, not from its decided one. The limit
                    // keeps out unrelated neighbours that merely touch the ribbon; on a tie the
                    // order left, right, up, down decides.
                    const float d = PaletteEntryDistance(s, m[nb[i]], s.regionPal[r]);
                    if (d > cost[r]) continue;
                    if (best < 0 || d < bestD) {
                        best = i;
                        bestD = d;
                    }
                }
                if (best >= 0) {
                    m[q] = m[nb[best]];
                    marked.push_back(q);
                }
            }
            if (marked.empty()) break;
            // Fixed only after the whole pass. Done inside the loop, a colour could run along the
            // scan direction through many pixels in a single pass.
            for (size_t q : marked) fixed[q] = 1;
            open.erase(std::remove_if(open.begin(), open.end(), [&](size_t q) { return fixed[q] != 0; }), open.end());
        }
        // Split parts join the neighbours whose colour they took, and what is left of a ribbon can
        // be judged again next round.
        LabelRegions(s, m);
        CheckCancellation();
    }
    if (s.dumps) s.dumps->SaveLines(QStringLiteral("35_sliver_decisions.csv"), log);
}

} // namespace tq
