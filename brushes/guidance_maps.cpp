/*
 * Builds the per-pixel maps that guide a patch fill: how unusual the known colours and textures
 * are near the hole, which way its outline runs, and which structure line a pixel belongs to. The
 * functions share a FillContext. Rarity is computed on the w0 x h0 arrays and returned;
 * BuildRarityPenalty reads it from the current level's `rare`, so it must be stored there first.
 * The axes and the line map are written into the context for the current w x h level, with radii
 * and coordinates scaled by the level number.
 */
#include "brushes/guidance_maps.h"

#include "brushes/chamfer_distance.h"

#include <algorithm>
#include <cmath>

namespace tq {

namespace {

// Keeps the top four bits of each colour channel, 4096 bins in all: red 0x80, green 0x40, blue
// 0x20 gives 8 * 256 + 4 * 16 + 2 = 2114.
int BinOf(uint32_t c) { return (Red(c) >> 4) * 256 + (Green(c) >> 4) * 16 + (Blue(c) >> 4); }

// The six bins one step away in one channel.
template <typename F>
void ForNeighbourBins(int bin, F&& f) {
    const int r = bin >> 8, g = (bin >> 4) & 15, b = bin & 15;
    if (r > 0) f(bin - 256);
    if (r < 15) f(bin + 256);
    if (g > 0) f(bin - 16);
    if (g < 15) f(bin + 16);
    if (b > 0) f(bin - 1);
    if (b < 15) f(bin + 1);
}

// The largest step in a single channel, not the sum: bins 0x123 and 0x143 are 2 apart.
int BinStep(int a, int b) {
    return std::max({std::abs((a >> 8) - (b >> 8)), std::abs(((a >> 4) & 15) - ((b >> 4) & 15)), std::abs((a & 15) - (b & 15))});
}

} // namespace

void BumpBin(std::vector<uint16_t>& histogram, int tile, int bin) {
    uint16_t& v = histogram[size_t(tile) * 4096 + size_t(bin)];
    // Stops at the top, since wrapping round to 0 would make a very common colour look absent.
    if (v < 65535) ++v;
}

std::vector<float> BuildRarity(const FillContext& ctx) {
    const int w = ctx.w0, h = ctx.h0, r = ctx.r;
    const size_t n = size_t(w) * size_t(h);
    std::vector<float> rare(n, 0.0f);
    std::vector<int> dist;
    ChamferDistance(dist, ctx.hole0, w, h, 0);
    // Distances count 3 per straight step, so the ring starts two pixels out. With r = 40 it ends
    // at 60, twenty pixels out; a small r still gets twelve.
    const int ringMax = 3 * std::max(r / 2, 12);
    auto inRing = [&](size_t i) { return dist[i] >= 6 && dist[i] <= ringMax; };

    int ts = std::max(r / 3, 8);
    int tw = 0, th = 0;
    std::vector<int> ringCount, tileNumber;
    int nonEmpty = 0;
    // Doubles the tile size until at most 32768 tiles hold ring pixels. Each such tile needs 4096
    // two-byte counters, so the histogram stays within 256 MiB.
    for (;;) {
        tw = (w + ts - 1) / ts;
        th = (h + ts - 1) / ts;
        ringCount.assign(size_t(tw) * th, 0);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (inRing(size_t(y) * w + x)) ++ringCount[size_t(y / ts) * tw + x / ts];
        tileNumber.assign(ringCount.size(), -1);
        nonEmpty = 0;
        // Consecutive numbers for the tiles with ring pixels, so empty tiles take no histogram
        // space.
        for (size_t t = 0; t < ringCount.size(); ++t)
            if (ringCount[t] > 0) tileNumber[t] = nonEmpty++;
        if (nonEmpty <= 32768) break;
        ts *= 2;
    }
    // Without ring pixels there is nothing to compare with. The return also guarantees that the
    // percentile taken from `ring` below has an element to read.
    if (nonEmpty == 0) return rare;

    std::vector<uint16_t> hist(size_t(nonEmpty) * 4096, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const size_t i = size_t(y) * w + x;
            if (!inRing(i)) continue;
            const int tile = tileNumber[size_t(y / ts) * tw + x / ts];
            const int bin = BinOf(ctx.col0[i]);
            BumpBin(hist, tile, bin);
            // Also counts the adjacent bins, so that nearly equal values on two sides of a bin
            // border, such as 0x3F and 0x40, support each other.
            ForNeighbourBins(bin, [&](int nb) { BumpBin(hist, tile, nb); });
        }
    const size_t tiles = size_t(tw) * th;
    std::vector<std::vector<int>> common(tiles);
    for (size_t t = 0; t < tiles; ++t) {
        // Tiles with fewer than 8 ring pixels have no say. In the others a bin is common from 2
        // percent of the ring count, but at least 2: 500 pixels ask for 10, 60 ask for 2.
        if (ringCount[t] < 8) continue;
        const int limit = std::max(ringCount[t] / 50, 2);
        const uint16_t* hh = hist.data() + size_t(tileNumber[t]) * 4096;
        for (int b = 0; b < 4096; ++b)
            if (hh[b] >= limit) common[t].push_back(b);
    }
    // The search radius, used in tile units. With r = 48 and ts = 16 it is 104 pixels or 6.5
    // tiles, so `reach` is 42.25: a tile at offset (6, 2) counts with 40, one at (6, 3) with 45
    // does not.
    const float rho = 1.5f * float(r) + 2.0f * float(ts);
    const int rt = int(std::ceil(rho / float(ts)));
    const float reach = (rho / float(ts)) * (rho / float(ts));
    auto forNeighbours = [&](int tx, int ty, auto&& f) {
        for (int ny = std::max(ty - rt, 0); ny <= std::min(ty + rt, th - 1); ++ny)
            for (int nx = std::max(tx - rt, 0); nx <= std::min(tx + rt, tw - 1); ++nx) {
                const size_t nt = size_t(ny) * tw + nx;
                if (ringCount[nt] < 8) continue;
                const int dr = ny - ty, dc = nx - tx;
                if (float(dr * dr + dc * dc) > reach) continue;
                f(nt);
            }
    };

    // These scratch arrays serve all tiles. Just the entries a tile used are reset, which saves
    // clearing 4096 values per tile; a leftover vote would count for the next tile.
    std::vector<int> votes(4096, 0);
    std::vector<float> cache(4096, -1.0f);
    std::vector<int> cached;  // bins whose value the current tile has cached
    std::vector<int> touched;
    std::vector<int> neighbourCount(tiles, 0);
    for (int ty = 0; ty < th; ++ty)
        for (int tx = 0; tx < tw; ++tx) {
            const size_t t = size_t(ty) * tw + tx;
            int nb = 0;
            touched.clear();
            forNeighbours(tx, ty, [&](size_t nt) {
                ++nb;
                for (int b : common[nt]) {
                    if (votes[size_t(b)] == 0) touched.push_back(b);
                    ++votes[size_t(b)];
                }
            });
            neighbourCount[t] = nb;
            std::sort(touched.begin(), touched.end());
            std::vector<std::pair<int, float>> accepted;
            for (int b : touched) {
                // `nb` is above 0 here, because a bin gets into `touched` through a neighbour's
                // vote.
                if (float(votes[size_t(b)]) >= 0.2f * float(nb)) {
                    const float share = float(votes[size_t(b)]) / float(nb);
                    // Falls from 1 to 0 as the share of neighbouring tiles with this colour goes
                    // from 20 to 50 percent: a share of 0.35 gives 0.5.
                    accepted.push_back({b, 1.0f - EnsureRange((share - 0.2f) / (0.5f - 0.2f), 0.0f, 1.0f)});
                }
                votes[size_t(b)] = 0;
            }
            // The cached values depend on the previous tile's accepted colours and do not hold for
            // this one.
            for (int b : cached) cache[size_t(b)] = -1.0f;
            cached.clear();
            for (int y = ty * ts; y < std::min((ty + 1) * ts, h); ++y)
                for (int x = tx * ts; x < std::min((tx + 1) * ts, w); ++x) {
                    const size_t i = size_t(y) * w + x;
                    if (ctx.hole0[i]) continue;
                    // No colour is common around here, or no neighbour could vote, so the known
                    // pixels count as fully rare.
                    if (accepted.empty()) {
                        rare[i] = 1.0f;
                        continue;
                    }
                    const int bin = BinOf(ctx.col0[i]);
                    float& v = cache[size_t(bin)];
                    if (v < 0.0f) {
                        cached.push_back(bin);
                        {
                            float m = 1.0f;
                            // One bin of distance is free and each further one adds 0.5. An
                            // accepted colour of rarity 0.2 two bins away gives 0.5 + 0.2 = 0.7;
                            // the best match wins.
                            for (const auto& [ab, ar] : accepted)
                                m = std::min(m, float(std::max(BinStep(bin, ab) - 1, 0)) / 2.0f + ar);
                            v = std::min(1.0f, m);
                        }
                    }
                    rare[i] = v;
                }
        }

    // Texture term.
    {
        std::vector<int> lum(n), e(n, 0);
        // Brightness with green counted twice, from 0 to 1020. The loop below adds up its steps to
        // the left and upper neighbours.
        for (size_t i = 0; i < n; ++i) lum[i] = Blue(ctx.col0[i]) + 2 * Green(ctx.col0[i]) + Red(ctx.col0[i]);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const size_t i = size_t(y) * w + x;
                int v = 0;
                if (x >= 1) v += std::abs(lum[i] - lum[i - 1]);
                if (y >= 1) v += std::abs(lum[i] - lum[i - size_t(w)]);
                e[i] = v;
            }
        std::vector<int> rows(n, 0);
        for (int y = 0; y < h; ++y) {
            const size_t base = size_t(y) * w;
            int s = 0;
            // Starts the five-pixel running sum with columns 0 and 1; each x then adds column x +
            // 2 and drops x - 3. The column sums below work the same way.
            for (int x = 0; x <= std::min(1, w - 1); ++x) s += e[base + x];
            for (int x = 0; x < w; ++x) {
                if (x + 2 < w) s += e[base + x + 2];
                if (x - 3 >= 0) s -= e[base + x - 3];
                rows[base + x] = s;
            }
        }
        std::vector<float> big(n);
        std::vector<int> colSum(size_t(w), 0);  // rows y - 2 .. y + 2, integer sums
        auto addRow = [&](int y, int sign) {
            const int* r = rows.data() + size_t(y) * w;
            for (int x = 0; x < w; ++x) colSum[size_t(x)] += sign * r[x];
        };
        for (int y = 0; y <= std::min(1, h - 1); ++y) addRow(y, 1);
        for (int y = 0; y < h; ++y) {
            if (y + 2 < h) addRow(y + 2, 1);
            if (y - 3 >= 0) addRow(y - 3, -1);
            float* out = big.data() + size_t(y) * w;
            // Divides by 25 at the borders too, where fewer pixels were added, so values come out
            // lower there.
            for (int x = 0; x < w; ++x) out[x] = float(colSum[size_t(x)]) / 25.0f;
        }
        std::vector<float> ring;
        for (size_t i = 0; i < n; ++i)
            if (inRing(i)) ring.push_back(big[i]);
        std::sort(ring.begin(), ring.end());
        // The ring's 70th percentile stands for the usual texture. Adding 4 keeps the divisor
        // above 0 in a perfectly flat ring.
        const float t = ring[(ring.size() * 7) / 10] + 4.0f;
        // Texture starts to count at twice `t` and is fully rare at 3.5 times: with t = 10, a
        // value of 20 gives 0, 27.5 gives 0.5 and 35 gives 1. It can raise the colour rarity but
        // not lower it.
        for (size_t i = 0; i < n; ++i)
            if (!ctx.hole0[i]) rare[i] = std::max(rare[i], EnsureRange((big[i] / t - 2.0f) / 1.5f, 0.0f, 1.0f));
    }

    // Local normalisation.
    std::vector<float> tileMean(tiles, 0.0f);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const size_t i = size_t(y) * w + x;
            if (inRing(i)) tileMean[size_t(y / ts) * tw + x / ts] += rare[i];
        }
    for (size_t t = 0; t < tiles; ++t)
        if (ringCount[t] > 0) tileMean[t] = tileMean[t] / float(ringCount[t]);
    for (int ty = 0; ty < th; ++ty)
        for (int tx = 0; tx < tw; ++tx) {
            const size_t t = size_t(ty) * tw + tx;
            const int nb = neighbourCount[t];
            // The tile keeps its values when no neighbour counts, which also avoids a division by
            // zero.
            if (nb == 0) continue;
            float sum = 0;
            forNeighbours(tx, ty, [&](size_t nt) { sum += tileMean[nt]; });
            // Takes off what is normal nearby and stretches the rest back to 0..1: a mean of 0.2
            // gives base 0.3, and a pixel of 0.65 becomes 0.35 / 0.7 = 0.5. The cap of 0.9 keeps
            // the divisor 1 - base well above 0.
            const float base = std::min(0.9f, 1.5f * sum / float(nb));
            for (int y = ty * ts; y < std::min((ty + 1) * ts, h); ++y)
                for (int x = tx * ts; x < std::min((tx + 1) * ts, w); ++x) {
                    const size_t i = size_t(y) * w + x;
                    rare[i] = std::max(0.0f, (rare[i] - base) / (1.0f - base));
                }
        }
    for (size_t i = 0; i < n; ++i)
        if (ctx.hole0[i]) rare[i] = 0.0f;
    return rare;
}

// The penalty always gets n entries, all 0 when the scale is off or the level has no rarity, so it
// can be indexed without a check. At scale 300 a rarity of 0.5 costs 150.
void BuildRarityPenalty(FillContext& ctx) {
    ctx.rarePen.assign(size_t(ctx.n), 0);
    const auto& rare = ctx.levels[size_t(ctx.level)].rare;
    if (ctx.rareScale > 0.0f && !rare.empty())
        for (size_t i = 0; i < size_t(ctx.n); ++i) ctx.rarePen[i] = RoundEven(ctx.rareScale * rare[i]);
}

// Box mean over 2 * a + 1 pixels each way, done as running sums along rows and then columns.
// Pixels outside count as 0 and the divisor stays the full area, so with a = 1 a lone 9 spreads as
// 1 over its 3 x 3 block. The columns read from `rows`, which is why `plane` can be overwritten in
// place.
void BoxBlurPlane(std::vector<float>& plane, int w, int h, int a) {
    std::vector<float> rows(plane.size());
    for (int y = 0; y < h; ++y) {
        const float* src = plane.data() + size_t(y) * w;
        float* dst = rows.data() + size_t(y) * w;
        double s = 0;
        for (int x = 0; x <= std::min(a - 1, w - 1); ++x) s += src[x];
        for (int x = 0; x < w; ++x) {
            if (x + a < w) s += src[x + a];
            if (x - a - 1 >= 0) s -= src[x - a - 1];
            dst[x] = float(s);
        }
    }
    const float div = float((2 * a + 1) * (2 * a + 1));
    for (int x = 0; x < w; ++x) {
        double s = 0;
        for (int y = 0; y <= std::min(a - 1, h - 1); ++y) s += rows[size_t(y) * w + x];
        for (int y = 0; y < h; ++y) {
            if (y + a < h) s += rows[size_t(y + a) * w + x];
            if (y - a - 1 >= 0) s -= rows[size_t(y - a - 1) * w + x];
            plane[size_t(y) * w + x] = float(s) / div;
        }
    }
}

void BuildAxes(FillContext& ctx) {
    const int w = ctx.w, h = ctx.h;
    // Half of ctx.r in this level's pixels, at least 1: 40 gives 20 on level 0 and 5 on level 2.
    const int r = std::max(ctx.r / (1 << (ctx.level + 1)), 1);
    // Away from the hole every plane below is exactly 0, and so is every running sum of
    // the box means: the work is done on the hole's bounding box grown by the reach of
    // the blurs (r, then one pixel of gradient, then 2r), which gives the same values.
    int minX = w, minY = h, maxX = -1, maxY = -1;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (ctx.hole[size_t(y) * w + x]) {
                minX = std::min(minX, x), maxX = std::max(maxX, x);
                minY = std::min(minY, y), maxY = std::max(maxY, y);
            }
    const float zero = 0.0f;
    // Uses the formula of the loop below on zeros, so it gives exactly what an all-zero pixel
    // would get: angle 0, a vertical axis, k = 1.
    const float flatTheta = 0.5f * std::atan2(2.0f * zero, zero - zero);
    const BoundaryAxis flat{-std::sin(flatTheta), std::cos(flatTheta), 1.0f};
    ctx.axes.levelW = w;
    ctx.axes.flat = flat;
    ctx.axes.w = ctx.axes.h = 0;
    ctx.axes.box.clear();
    // Without a hole the box stays empty and At gives the flat axis for every pixel.
    if (maxX < 0) return;
    // The blurs and the gradient reach r + 1 + 2 * r pixels; one more is added as a spare.
    const int margin = 3 * r + 2;
    const int x0 = std::max(minX - margin, 0), x1 = std::min(maxX + margin, w - 1);
    const int y0 = std::max(minY - margin, 0), y1 = std::min(maxY + margin, h - 1);
    const int cw = x1 - x0 + 1, ch = y1 - y0 + 1;
    const size_t cn = size_t(cw) * ch;
    ctx.axes.x0 = x0;
    ctx.axes.y0 = y0;
    ctx.axes.w = cw;
    ctx.axes.h = ch;
    ctx.axes.box.assign(cn, flat);
    std::vector<float> s(cn);
    for (int y = 0; y < ch; ++y)
        for (int x = 0; x < cw; ++x) s[size_t(y) * cw + x] = ctx.hole[size_t(y + y0) * w + x + x0] ? 1.0f : 0.0f;
    BoxBlurPlane(s, cw, ch, r);
    std::vector<float> jxx(cn, 0.0f), jxy(cn, 0.0f), jyy(cn, 0.0f);
    // The outermost pixels of the level have no neighbour on one side and keep a gradient of 0.
    for (int y = std::max(1, y0); y <= std::min(h - 2, y1); ++y)
        for (int x = std::max(1, x0); x <= std::min(w - 2, x1); ++x) {
            const size_t i = size_t(y - y0) * cw + (x - x0);
            // Neighbours outside the box lie beyond the blur's reach: they are 0.
            const float l = x - 1 >= x0 ? s[i - 1] : 0.0f, rr = x + 1 <= x1 ? s[i + 1] : 0.0f;
            const float u = y - 1 >= y0 ? s[i - size_t(cw)] : 0.0f, d = y + 1 <= y1 ? s[i + size_t(cw)] : 0.0f;
            const float gx = rr - l;
            const float gy = d - u;
            // Products are averaged, not the gradients themselves: opposite gradients on two sides
            // of a thin hole would cancel, but their products are equal.
            jxx[i] = gx * gx;
            jxy[i] = gx * gy;
            jyy[i] = gy * gy;
        }
    BoxBlurPlane(jxx, cw, ch, 2 * r);
    BoxBlurPlane(jxy, cw, ch, 2 * r);
    BoxBlurPlane(jyy, cw, ch, 2 * r);
    for (int y = 0; y < ch; ++y)
        for (int x = 0; x < cw; ++x) {
            const size_t i = size_t(y) * cw + x;
            // atan2 tells -0 from +0, so a pixel with a negative zero is not skipped but goes
            // through the full formula.
            if (jxx[i] == 0.0f && jxy[i] == 0.0f && jyy[i] == 0.0f && !std::signbit(jxy[i]) && !std::signbit(jxx[i]))
                continue;  // the flat axis, as computed above
            // Half the angle gives the main gradient direction, and (-sin, cos) turns it a quarter
            // so that it runs along the outline. On a straight vertical edge just jxx is above 0:
            // theta is 0, the axis is vertical and k is 3.
            const float theta = 0.5f * std::atan2(2.0f * jxy[i], jxx[i] - jyy[i]);
            BoundaryAxis& a = ctx.axes.box[i];
            a.x = -std::sin(theta);
            a.y = std::cos(theta);
            const float sum = jxx[i] + jyy[i];
            const float dd = jxx[i] - jyy[i];
            // From 0 when no direction dominates to 1 when all gradients lie on one line. The
            // threshold avoids dividing by almost nothing.
            const float c = sum > 1e-12f ? std::sqrt(4.0f * jxy[i] * jxy[i] + dd * dd) / sum : 0.0f;
            a.k = 1.0f + 2.0f * c;
        }
}

void BuildSegmentMap(FillContext& ctx) {
    const int w = ctx.w, h = ctx.h;
    ctx.segMap.assign(size_t(ctx.n), 0);
    std::vector<float> best(size_t(ctx.n), 0.0f);
    const float f = 1.0f / float(1 << ctx.level);
    for (size_t i = 0; i < ctx.segs.size(); ++i) {
        const FillSegment& sg = ctx.segs[i];
        // Scales about pixel centres, hence the halves: on level 1, x = 9 becomes 9.5 / 2 - 0.5 =
        // 4.25.
        const float ax = (sg.ax + 0.5f) * f - 0.5f, ay = (sg.ay + 0.5f) * f - 0.5f;
        const float bx = (sg.bx + 0.5f) * f - 0.5f, by = (sg.by + 0.5f) * f - 0.5f;
        const float len = std::sqrt((bx - ax) * (bx - ax) + (by - ay) * (by - ay));
        // A margin of 7 is enough at any angle, as accepted pixels lie at most 4.5 beside the line
        // and 2 past its ends.
        const int y0 = std::max(int(std::floor(std::min(ay, by))) - 7, 0);
        const int y1 = std::min(int(std::ceil(std::max(ay, by))) + 7, h - 1);
        const int x0 = std::max(int(std::floor(std::min(ax, bx))) - 7, 0);
        const int x1 = std::min(int(std::ceil(std::max(ax, bx))) + 7, w - 1);
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                // Position along the line and distance from it; both are in pixels because (ux,
                // uy) has length 1.
                const float along = (float(y) - ay) * sg.uy + (float(x) - ax) * sg.ux;
                const float across = std::fabs((float(x) - ax) * sg.uy - (float(y) - ay) * sg.ux);
                const size_t p = size_t(y) * w + x;
                // The nearest line wins and a tie stays with the earlier one. Numbers are stored
                // plus one, because 0 means no line.
                if (along >= -2.0f && along <= len + 2.0f && across <= 4.5f && (ctx.segMap[p] == 0 || across < best[p])) {
                    ctx.segMap[p] = int(i) + 1;
                    best[p] = across;
                }
            }
    }
}

// Peels the hole twice from its four-sided neighbours and tells whether a pixel is left: a 5 x 5
// hole keeps its centre, a 4 x 4 one vanishes. The border of the block does not peel, so a hole
// touching it lasts longer.
bool HoleSurvivesErosion(const BytePlane& hole, int w) {
    BytePlane m = hole;
    const int n = int(m.size());
    const int h = w > 0 ? n / w : 0;
    for (int step = 0; step < 2; ++step) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const int i = y * w + x;
                if (m[size_t(i)] != 1) continue;
                const bool edge = (x >= 1 && m[size_t(i - 1)] == 0) || (x <= w - 2 && m[size_t(i + 1)] == 0) ||
                                  (y >= 1 && m[size_t(i - w)] == 0) || (y < h - 1 && m[size_t(i + w)] == 0);
                // Marked 2 and cleared after the pass. Writing 0 at once would let the peeling run
                // on through the hole within one pass.
                if (edge) m[size_t(i)] = 2;
            }
        for (auto& v : m)
            if (v == 2) v = 0;
    }
    return std::find(m.begin(), m.end(), uint8_t(1)) != m.end();
}

} // namespace tq
