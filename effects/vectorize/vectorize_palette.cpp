/*
 * Chooses the palette from a coarse colour histogram and assigns a palette entry to each histogram
 * cell. BuildPalette takes the cached moments or gathers them, splits the colour cube repeatedly
 * where the spread is largest, averages each box into a main colour, and then adds extra colours
 * that the main ones represent badly. Cutting works on damped, cumulated tables, while the
 * averages use untouched copies of the sums. The run state receives the entries, their counts and
 * the cell tags; the tags of occupied cells are settled last, once the palette is complete.
 */
#include "effects/vectorize/vectorize_palette.h"

#include "engine/effect_context.h"
#include "gfx/rounding.h"

#include <algorithm>
#include <cmath>

namespace tq {

// Gathers pixel count, channel sums and sum of squares per cell, which is enough to derive the
// mean and variance of any box later. Pixels under half alpha in the source, or fully transparent
// in the colour buffer, do not count. The shorter buffer sets the range.
void BuildColourHistogram(const VectorizeRunState& state, ColourMoments& out) {
    for (auto* m : {&out.count, &out.sumR, &out.sumG, &out.sumB, &out.sumSq}) m->assign(kColourCells, 0.0);
    const size_t n = std::min(state.srcBuf.size(), state.rgbBuf.size());
    for (size_t i = 0; i < n; ++i) {
        if (PixelA(state.srcBuf[i]) < 128) continue;
        if (PixelA(state.rgbBuf[i]) == 0) continue;
        const Rgb8 c = StraightColour(state.rgbBuf[i]);
        const size_t cell = static_cast<size_t>(ColourCell(c));
        out.count[cell] += 1;
        out.sumR[cell] += c.r;
        out.sumG[cell] += c.g;
        out.sumB[cell] += c.b;
        out.sumSq[cell] += c.r * c.r + c.g * c.g + c.b * c.b;
        if ((i & 0xFFFFF) == 0) CheckCancellation();
    }
    CheckCancellation();
}

namespace {

// 32 levels per channel plus an index 0 that stays empty, so that prefix sums can read one step
// below level 1.
constexpr int kSide = 33;
constexpr int kPlane = 33 * 33;

// Lower bounds are exclusive and upper bounds inclusive, so the default box covers levels 1 to 32
// and two boxes can share a cut value without sharing cells.
struct Box {
    int r0 = 0, r1 = 32, g0 = 0, g1 = 32, b0 = 0, b1 = 32;
    int volume = 0;
};

int BoxVolume(const Box& b) { return (b.r1 - b.r0) * (b.g1 - b.g0) * (b.b1 - b.b0); }

inline size_t Cell(int r, int g, int b) { return static_cast<size_t>(r * kPlane + g * kSide + b); }

// Sums a box with eight reads by inclusion and exclusion; m must already have gone through
// Cumulate.
double Vol(const Box& x, const std::vector<double>& m) {
    return m[Cell(x.r1, x.g1, x.b1)] - m[Cell(x.r1, x.g1, x.b0)] - m[Cell(x.r1, x.g0, x.b1)] + m[Cell(x.r1, x.g0, x.b0)] -
           m[Cell(x.r0, x.g1, x.b1)] + m[Cell(x.r0, x.g1, x.b0)] + m[Cell(x.r0, x.g0, x.b1)] - m[Cell(x.r0, x.g0, x.b0)];
}

// Turns m into a 3D prefix sum in place. line sums the current row, area[b] the rows so far in
// this plane, and the plane below is already cumulated, so r must ascend. With 2, 3 in the first
// row and 4, 0 in the second, the cell at g = 2, b = 2 becomes 9.
void Cumulate(std::vector<double>& m) {
    double area[kSide];
    for (int r = 1; r <= 32; ++r) {
        std::fill(std::begin(area), std::end(area), 0.0);
        for (int g = 1; g <= 32; ++g) {
            double line = 0;
            for (int b = 1; b <= 32; ++b) {
                const size_t idx = Cell(r, g, b);
                line += m[idx];
                area[b] += line;
                m[idx] = m[idx - kPlane] + area[b];
            }
        }
    }
}

struct Cumulative {
    std::vector<double> w, r, g, b, sq;
};

// Total squared deviation from the mean, not divided by the weight, so heavy boxes rank higher.
// Reds 10 and 20 of weight 1 give 500 - 900 / 2 = 50.
double Variance(const Box& x, const Cumulative& c) {
    const double w = Vol(x, c.w);
    if (w <= 0) return 0;
    const double r = Vol(x, c.r), g = Vol(x, c.g), b = Vol(x, c.b);
    return Vol(x, c.sq) - (r * r + g * g + b * b) / w;
}

int& Lo(Box& x, int axis) { return axis == 0 ? x.r0 : (axis == 1 ? x.g0 : x.b0); }
int& Hi(Box& x, int axis) { return axis == 0 ? x.r1 : (axis == 1 ? x.g1 : x.b1); }

// Best cut position of `box` along `axis`: (score, position or -1).
std::pair<double, int> BestCut(const Box& box, int axis, const Cumulative& c) {
    // A box one level wide on this axis has no cut position and yields (0, -1).
    const double wholeR = Vol(box, c.r), wholeG = Vol(box, c.g), wholeB = Vol(box, c.b), wholeW = Vol(box, c.w);
    double best = 0;
    int pos = -1;
    Box lower = box;
    const int lo = Lo(lower, axis), hi = Hi(lower, axis);
    for (int p = lo + 1; p <= hi - 1; ++p) {
        Hi(lower, axis) = p;
        const double lw = Vol(lower, c.w);
        const double uw = wholeW - lw;
        if (lw == 0 || uw == 0) continue;
        const double lr = Vol(lower, c.r), lg = Vol(lower, c.g), lb = Vol(lower, c.b);
        const double ur = wholeR - lr, ug = wholeG - lg, ub = wholeB - lb;
        // The squares' total is fixed, so the highest score leaves the least variance. Splitting
        // reds 10 and 20 scores 100 + 400 = 500, against 450 unsplit.
        const double score = (lr * lr + lg * lg + lb * lb) / lw + (ur * ur + ug * ug + ub * ub) / uw;
        if (score > best) {
            best = score;
            pos = p;
        }
    }
    return {best, pos};
}

bool CutBox(Box& box, Box& added, const Cumulative& c) {
    const auto red = BestCut(box, 0, c), green = BestCut(box, 1, c), blue = BestCut(box, 2, c);
    int axis, pos;
    // Ties go to red, then green. If no axis can be cut, all scores are 0 and this branch is
    // taken, so testing the position here is enough; green or blue win only with a positive score.
    if (red.first >= green.first && red.first >= blue.first) {
        if (red.second < 0) return false;
        axis = 0;
        pos = red.second;
    } else if (green.first >= blue.first) {
        axis = 1;
        pos = green.second;
    } else {
        axis = 2;
        pos = blue.second;
    }
    // Copied before the bounds change: box keeps the levels up to pos, added gets those above it.
    added = box;
    Hi(box, axis) = pos;
    Lo(added, axis) = pos;
    box.volume = BoxVolume(box);
    added.volume = BoxVolume(added);
    return true;
}

// An empty box has no mean and becomes mid grey.
Rgb8 MeanColour(double count, double r, double g, double b) {
    if (count <= 0) return Rgb8{128, 128, 128};
    return Rgb8{Clamp(static_cast<int>(RoundHalfEven(r / count)), 0, 255),
                Clamp(static_cast<int>(RoundHalfEven(g / count)), 0, 255),
                Clamp(static_cast<int>(RoundHalfEven(b / count)), 0, 255)};
}

void SetEntry(VectorizeRunState& s, int k, const Rgb8& c) {
    s.palR[static_cast<size_t>(k)] = static_cast<uint8_t>(c.r);
    s.palG[static_cast<size_t>(k)] = static_cast<uint8_t>(c.g);
    s.palB[static_cast<size_t>(k)] = static_cast<uint8_t>(c.b);
}

// Looks only at the first count entries, and returns 1e18 if there are none.
double NearestPenalised(const VectorizeRunState& s, int count, const Rgb8& colour) {
    const HueChroma hc = HueAndChroma(colour);
    double dmin = 1e18;
    for (int k = 0; k < count; ++k) {
        const Rgb8 e = PaletteEntry(s, k);
        dmin = std::min(dmin, PenalisedDistance(colour, hc, e, HueAndChroma(e)));
    }
    return dmin;
}

// Channel spread relative to the brightest channel, 0 to 1: (200, 100, 50) gives 0.75. The floor
// of 1 avoids dividing by zero for black.
double Saturation(const Rgb8& c) {
    const int mx = std::max({c.r, c.g, c.b}), mn = std::min({c.r, c.g, c.b});
    return static_cast<float>(mx - mn) / static_cast<float>(std::max(mx, 1));
}

// Vivid colours qualify at a smaller distance: 23400 for grey, 9000 at full saturation.
double ExtraThreshold(double sat) { return (1.3 - 0.8 * sat) * 18000.0; }

} // namespace

// Tracks the nearest entry without a hue clash and the nearest of all, and falls back on the
// latter if every entry clashes. Ties keep the lower index.
int NearestUnclashedEntry(const VectorizeRunState& state, int count, const Rgb8& colour) {
    const HueChroma hc = HueAndChroma(colour);
    int best = -1, bestAny = 0;
    int bestD = 0, bestAnyD = 0;
    for (int k = 0; k < count; ++k) {
        const Rgb8 e = PaletteEntry(state, k);
        const int d = WeightedDistance(colour, e);
        if (k == 0 || d < bestAnyD) {
            bestAny = k;
            bestAnyD = d;
        }
        if (HueClash(hc, HueAndChroma(e))) continue;
        if (best < 0 || d < bestD) {
            best = k;
            bestD = d;
        }
    }
    return best >= 0 ? best : bestAny;
}

void BuildPalette(VectorizeRunState& s) {
    ColourMoments moments;
    if (s.cachedMoments)
        moments = *s.cachedMoments;
    else
        BuildColourHistogram(s, moments);
    // The moments are scaled and moved away below, so the true sums are copied first for averaging
    // and tagging.
    const std::vector<double> count = moments.count, sumR = moments.sumR, sumG = moments.sumG, sumB = moments.sumB;

    for (size_t i = 0; i < static_cast<size_t>(kColourCells); ++i) {
        const double c = count[i];
        if (c <= 0) continue;
        // Scaling by 1 / sqrt(c) makes a cell weigh the root of its count while keeping its mean:
        // 100 and 10000 pixels weigh 10 and 100, so large flat areas dominate the cuts less.
        const double f = std::sqrt(c) / c;
        moments.count[i] *= f;
        moments.sumR[i] *= f;
        moments.sumG[i] *= f;
        moments.sumB[i] *= f;
        moments.sumSq[i] *= f;
    }
    Cumulative cum{std::move(moments.count), std::move(moments.sumR), std::move(moments.sumG), std::move(moments.sumB),
                   std::move(moments.sumSq)};
    for (auto* m : {&cum.w, &cum.r, &cum.g, &cum.b, &cum.sq}) Cumulate(*m);
    CheckCancellation();

    const int maxColours = std::min(s.maxColours, kMaxPaletteEntries);
    std::vector<Box> boxes(1);
    boxes[0].volume = BoxVolume(boxes[0]);
    std::vector<double> variance(1, 0.0);
    int next = 0;
    while (static_cast<int>(boxes.size()) < maxColours) {
        Box added;
        if (CutBox(boxes[static_cast<size_t>(next)], added, cum)) {
            boxes.push_back(added);
            variance.push_back(0);
            // Taken after push_back, which may move the boxes and would leave an earlier reference
            // dangling.
            const Box& old = boxes[static_cast<size_t>(next)];
            // A single-cell box cannot be cut, so its variance is set to 0 to keep it from being
            // chosen.
            variance[static_cast<size_t>(next)] = old.volume >= 2 ? Variance(old, cum) : 0;
            variance.back() = added.volume >= 2 ? Variance(added, cum) : 0;
        } else {
            // Clearing the variance stops an uncuttable box from being picked again.
            variance[static_cast<size_t>(next)] = 0;
        }
        next = 0;
        double top = variance[0];
        for (size_t k = 1; k < variance.size(); ++k)
            if (variance[k] > top) {
                top = variance[k];
                next = static_cast<int>(k);
            }
        // No box has any spread left, so the palette may end up smaller than requested.
        if (top <= 0) break;
    }

    int n = static_cast<int>(boxes.size());
    s.wuTag.assign(kColourCells, 0);
    for (int k = 0; k < n; ++k) {
        const Box& b = boxes[static_cast<size_t>(k)];
        double c = 0, r = 0, g = 0, bl = 0;
        for (int x = b.r0 + 1; x <= b.r1; ++x)
            for (int y = b.g0 + 1; y <= b.g1; ++y)
                for (int z = b.b0 + 1; z <= b.b1; ++z) {
                    const size_t i = Cell(x, y, z);
                    // Empty cells keep this box number; occupied ones are tagged again at the end.
                    s.wuTag[i] = static_cast<uint8_t>(k);
                    c += count[i];
                    r += sumR[i];
                    g += sumG[i];
                    bl += sumB[i];
                }
        SetEntry(s, k, MeanColour(c, r, g, bl));
    }
    s.mainColours = n;

    if (n < kMaxPaletteEntries) {
        // Extras number a third of the requested colours, at least 2, within the free room: 24
        // allows 8, 3 allows 2.
        const int wanted = std::min(std::max(s.maxColours / 3, 2), kMaxPaletteEntries - n);
        double total = 0;
        for (double c : count) total += c;
        // One million counted pixels require 30 in a neighbourhood; 100000 would require 3 and are
        // raised to 8.
        const int64_t minPop = std::max<int64_t>(8, RoundHalfEven(total * 0.00003));
        struct Candidate {
            Rgb8 colour;
            double sat;
            bool taken = false, dismissed = false;
        };
        std::vector<Candidate> candidates;
        for (int r = 1; r <= 32; ++r)
            for (int g = 1; g <= 32; ++g)
                for (int b = 1; b <= 32; ++b) {
                    if (count[Cell(r, g, b)] <= 0) continue;
                    // Pools the cell with its neighbours, up to 27 cells, so a colour spread over
                    // cell borders still reaches the minimum population.
                    double c = 0, sr = 0, sg = 0, sb = 0;
                    for (int x = std::max(1, r - 1); x <= std::min(32, r + 1); ++x)
                        for (int y = std::max(1, g - 1); y <= std::min(32, g + 1); ++y)
                            for (int z = std::max(1, b - 1); z <= std::min(32, b + 1); ++z) {
                                const size_t i = Cell(x, y, z);
                                c += count[i];
                                sr += sumR[i];
                                sg += sumG[i];
                                sb += sumB[i];
                            }
                    if (c < static_cast<double>(minPop)) continue;
                    const Rgb8 colour = MeanColour(c, sr, sg, sb);
                    const double sat = Saturation(colour);
                    if (NearestPenalised(s, n, colour) >= ExtraThreshold(sat))
                        candidates.push_back(Candidate{colour, sat});
                }
        for (int round = 0; round < wanted; ++round) {
            double best = 0;
            int chosen = -1;
            for (size_t k = 0; k < candidates.size(); ++k) {
                Candidate& cand = candidates[k];
                if (cand.taken || cand.dismissed) continue;
                const double dmin = NearestPenalised(s, n, cand.colour);
                // Entries are only added, so the distance can only shrink and a candidate that
                // fails once can be dropped for good. This also removes near duplicates of a
                // colour just chosen.
                if (ExtraThreshold(cand.sat) > dmin) {
                    cand.dismissed = true;
                    continue;
                }
                // Saturation weighs heavily: 0.75 at distance 20000 scores 20000, while grey at
                // 30000 scores 7500.
                const double score = (cand.sat + 0.25) * dmin;
                if (score > best) {
                    best = score;
                    chosen = static_cast<int>(k);
                }
            }
            if (chosen < 0) break;
            SetEntry(s, n, candidates[static_cast<size_t>(chosen)].colour);
            candidates[static_cast<size_t>(chosen)].taken = true;
            // Makes the new entry count in the distances of the next round.
            ++n;
        }
    }
    s.paletteSize = n;

    // Each occupied cell is matched by its own mean against the whole palette, so it may move to
    // an extra colour or to another box's entry.
    for (int r = 1; r <= 32; ++r)
        for (int g = 1; g <= 32; ++g)
            for (int b = 1; b <= 32; ++b) {
                const size_t i = Cell(r, g, b);
                if (count[i] <= 0) continue;
                s.wuTag[i] = static_cast<uint8_t>(NearestUnclashedEntry(s, n, MeanColour(count[i], sumR[i], sumG[i], sumB[i])));
            }
}

} // namespace tq
