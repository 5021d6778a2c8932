/*
 * Turns three colour planes into a label per pixel and a mean colour per label. Smoothed colours
 * become Lab planes, which six rounds of clustering divide among grid clusters; the last round's
 * sums then seed the Merger, which joins touching clusters until the cheapest join costs too much.
 * The surviving roots are numbered, the label image is rewritten with these numbers and cleaned by
 * a majority vote, and the means are taken from the caller's own planes. The steps must run in
 * this order, since several of them take over or release the buffers of the one before.
 */
#include "effects/classic/plane_map.h"

#include "effects/classic/domain_transform.h"
#include "effects/classic/gauss_blur.h"
#include "effects/classic/par_bands.h"
#include "gfx/vector_state.h"
#include "effects/classic/rgb_to_lab.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <memory>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tq::classic {

namespace {

float SmoothStep(float a, float b, float x) {
    const float t = (x - a) / (b - a);
    if (t <= 0) return 0;
    if (t >= 1) return 1;
    return t * t * (3 - 2 * t);
}

float Linear(float c) {
    c = std::clamp(c, 0.0f, 1.0f);
    return c <= 0.04045f ? c / 12.92f : static_cast<float>(std::pow((double(c) + 0.055) / 1.055, 2.4));
}

// A candidate merge of regions P and Q at cost C. VP and VQ are the versions of both regions when
// it was queued; a later difference marks the entry as outdated.
struct PlaneEdge {
    float C;
    int32_t P, Q, VP, VQ;
};

// The regions being merged: union-find over the grid clusters, their statistics,
// neighbour lists and the queue of candidate merges.
struct Merger {
    int32_t K;
    // A root is its own parent. A region's version rises whenever it absorbs another, and its
    // stamp is the number of the last merge that listed it as a neighbour.
    std::vector<int32_t> parent, count, version, stamp;
    // Totals, not means, so merging two regions is plain addition. Only the entries of roots are
    // current.
    std::vector<double> sL, sA, sB, sX, sY;
    // Lists may still name absorbed regions, so entries have to go through Find before use.
    std::vector<std::vector<int32_t>> near;
    std::vector<PlaneEdge> heap;
    // The number of live entries; the vector itself is usually longer and does not shrink.
    int32_t heapCount = 0;
    double minArea, grow, cx, cy, radius;

    // Returns the root of a, pointing visited nodes at their grandparents on the way so that later
    // searches are shorter.
    int32_t Find(int32_t a) {
        while (parent[a] != a) {
            parent[a] = parent[parent[a]];
            a = parent[a];
        }
        return a;
    }

    // The Lab distance between the two mean colours, reduced when the smaller region lies below
    // the size floor so that small regions merge early. With a floor of 100 pixels and a smaller
    // region of 25, a distance of 8 costs 8 * sqrt(0.25) = 4. Both counts must be above zero.
    float Cost(int32_t a, int32_t b) const {
        const double na = count[a], nb = count[b];
        const double dl = sL[a] / na - sL[b] / nb, da = sA[a] / na - sA[b] / nb, db = sB[a] / na - sB[b] / nb;
        const double d = std::sqrt(dl * dl + da * da + db * db);
        double floor = minArea;
        if (grow > 0) {
            // The smaller region's centroid decides how far the floor is raised. Up to a quarter
            // of the radius it stays at minArea; from 0.8 of the radius on it is minArea * (1 +
            // grow), so 100 with a growth of 2 becomes 300.
            const int32_t t = count[a] <= count[b] ? a : b;
            const double tx = sX[t] / count[t] - cx, ty = sY[t] / count[t] - cy;
            const float r = static_cast<float>(std::sqrt(tx * tx + ty * ty) / radius);
            floor = minArea * (1 + grow * SmoothStep(0.25f, 0.8f, r));
        }
        return static_cast<float>(d * std::min(1.0, std::sqrt(std::min(na, nb) / floor)));
    }

    // Adds the pair to a binary min-heap, recording the current versions. Sums, counts and
    // versions of both regions must be up to date before the call, because the cost is computed
    // here once and not refreshed.
    void Push(int32_t p, int32_t q) {
        if (heapCount == static_cast<int32_t>(heap.size())) heap.resize(std::max<size_t>(1024, heap.size() * 2));
        int32_t i = heapCount++;
        heap[i] = {Cost(p, q), p, q, version[p], version[q]};
        while (i > 0) {
            const int32_t up = (i - 1) / 2;
            if (!(heap[i].C < heap[up].C)) break;
            std::swap(heap[i], heap[up]);
            i = up;
        }
    }

    // Removes the cheapest entry by moving the last one to the top and sinking it below cheaper
    // children. The heap must not be empty.
    PlaneEdge Pop() {
        const PlaneEdge top = heap[0];
        heap[0] = heap[--heapCount];
        int32_t i = 0;
        for (;;) {
            const int32_t l = 2 * i + 1, r = l + 1;
            if (l >= heapCount) break;
            const int32_t c = (r < heapCount && heap[r].C < heap[l].C) ? r : l;
            if (!(heap[c].C < heap[i].C)) break;
            std::swap(heap[c], heap[i]);
            i = c;
        }
        return top;
    }
};

// The grid of clusters: spacing `sp`, gw x gh clusters in rows.
struct ClusterGrid {
    int32_t sp, gw, gh;
};

// Per cluster: its pixel count and the sums of its pixels' column, row and L*a*b*.
struct ClusterSums {
    std::vector<int32_t> count;
    std::vector<double> x, y, l, a, b;
};

// Sums every cluster's pixels in raster order. A pixel belongs to a cluster of its
// own grid row or of the row above or below, so a band of cluster rows reads only
// the pixel rows around them and each cluster's sums take their terms in the same
// order as one loop over the whole picture: the sums are the same for any team.
void SumClusters(const std::vector<int32_t>& lbl, const std::unique_ptr<float[]> (&lab)[3], int32_t w, int32_t h,
                 const ClusterGrid& g, OPTeam* team, ClusterSums& s) {
    const size_t k = size_t(g.gw) * g.gh;
    s.count.assign(k, 0);
    for (std::vector<double>* v : {&s.x, &s.y, &s.l, &s.a, &s.b}) v->assign(k, 0.0);
    ParBands(team, g.gh, [&](int32_t g0, int32_t g1) {
        // With a spacing of 10, cluster row 3 alone needs pixel rows 20 to 49: its own grid row
        // and one on each side.
        const int32_t y0 = std::max(0, (g0 - 1) * g.sp);
        const int32_t y1 = g1 + 1 >= g.gh - 1 ? h - 1 : std::min(h - 1, (g1 + 2) * g.sp - 1);
        const int32_t c0 = g0 * g.gw, c1 = (g1 + 1) * g.gw;
        for (int32_t y = y0; y <= y1; ++y)
            for (int32_t x = 0; x < w; ++x) {
                const size_t i = size_t(y) * w + x;
                const int32_t c = lbl[i];
                // Clusters outside the band are left to the bands that own them, so no two bands
                // write the same sum and no locking is needed.
                if (c < c0 || c >= c1) continue;
                ++s.count[c];
                s.x[c] += x, s.y[c] += y, s.l[c] += lab[0][i], s.a[c] += lab[1][i], s.b[c] += lab[2][i];
            }
    });
}

// The distinct pairs (smaller, larger) of different labels that touch left-right or
// up-down, as smaller * k + larger, sorted.
std::vector<int64_t> TouchingPairs(const std::vector<int32_t>& lbl, int32_t w, int32_t h, int32_t k, OPTeam* team) {
    // Bands start at different rows, so each fills a list of its own.
    std::vector<std::vector<int64_t>> bandKeys(static_cast<size_t>(h));  // by the band's first row
    ParBands(team, h, [&](int32_t lo, int32_t hi) {
        std::vector<int64_t>& keys = bandKeys[size_t(lo)];
        int64_t last = -1;
        for (int32_t y = lo; y <= hi; ++y)
            for (int32_t x = 0; x < w; ++x) {
                const size_t i = size_t(y) * w + x;
                const int32_t a = lbl[i];
                auto add = [&](int32_t b) {
                    if (a == b) return;
                    // With k = 1000, labels 12 and 7 give 7012 whichever comes first; dividing by
                    // k gives back 7 and the remainder 12. The key needs 64 bits because it can
                    // approach k * k.
                    const int64_t key = int64_t(k) * std::min(a, b) + std::max(a, b);
                    // Skipping a repeat of the previous key only keeps the list short along a
                    // straight border; the sort below removes the other duplicates.
                    if (key != last) keys.push_back(last = key);
                };
                if (x + 1 < w) add(lbl[i + 1]);
                // The last row of a band looks into the next band's first row, so pairs across a
                // band boundary are found too.
                if (y + 1 < h) add(lbl[i + w]);
            }
        std::sort(keys.begin(), keys.end());
        keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    });
    std::vector<int64_t> all;
    for (std::vector<int64_t>& keys : bandKeys) {
        all.insert(all.end(), keys.begin(), keys.end());
        std::vector<int64_t>().swap(keys);
    }
    // Two bands can report the same pair. Sorting the whole list also makes the order independent
    // of where the bands were cut.
    std::sort(all.begin(), all.end());
    all.erase(std::unique(all.begin(), all.end()), all.end());
    return all;
}

} // namespace

PlaneMap BuildPlaneMap(const FloatPlane* const planes[3], int32_t w, int32_t h, OPTeam* team,
                       const PlaneMapSettings& s) {
    PlaneMap out;
    // An empty picture gives no labels and a count of 0.
    if (w <= 0 || h <= 0) return out;
    ClearUpperVectorState();  // for the caller's own loops between the bands
    const size_t n = size_t(w) * h;
    // 1. Edge-preserving smoothing.
    FloatPlane sm[3] = {*planes[0], *planes[1], *planes[2]};
    DomainTransform({&sm[0], &sm[1], &sm[2]}, w, h, team, s.SmoothSigma, 0.12f);
    // 2. Soft blend away from sharp edges.
    if (s.Soft > 0) {
        const FloatPlane ll = GaussBlurCopy(*planes[1], w, h, std::max(0.7f, s.SmoothSigma / 6), team);
        FloatPlane sharp(n);
        // Halving turns a difference across two pixels into a slope per pixel. The factor
        // SmoothSigma / 6 offsets the blur, which flattens an edge in proportion to its sigma, so
        // the same thresholds serve different smoothing widths.
        const float gain = 0.5f * s.SmoothSigma / 6;
        ParBands(team, h, [&](int32_t lo, int32_t hi) {
            for (int32_t y = lo; y <= hi; ++y) {
                // Neighbours beyond the picture are replaced by the border pixel itself, here and
                // in the columns below.
                const size_t up = size_t(std::max(0, y - 1)) * w, down = size_t(std::min(h - 1, y + 1)) * w;
                for (int32_t x = 0; x < w; ++x) {
                    const size_t row = size_t(y) * w;
                    const float gx = ll[row + std::min(w - 1, x + 1)] - ll[row + std::max(0, x - 1)];
                    const float gy = ll[down + x] - ll[up + x];
                    sharp[row + x] = SmoothStep(0.01f, 0.04f, std::sqrt(gx * gx + gy * gy) * gain);
                }
            }
        });
        // Blurring the mask spreads the protection to the pixels beside an edge, so the blend has
        // no hard seam.
        GaussBlur(sharp, w, h, 0.3f * s.Soft, team);
        for (int c = 0; c < 3; ++c) {
            const FloatPlane b = GaussBlurCopy(*planes[c], w, h, s.Soft, team);
            ParBands(team, h, [&](int32_t lo, int32_t hi) {
                // A mask value of 0 takes the blurred original, 0.2 gives half of each, and 0.4 or
                // more keeps the edge-preserving result in full.
                for (size_t i = size_t(lo) * w; i < size_t(hi + 1) * w; ++i)
                    sm[c][i] = b[i] + (sm[c][i] - b[i]) * std::min(1.0f, 2.5f * sharp[i]);
            });
        }
    }
    // 3. Lab of the linear colour.
    // Left uninitialised: the bands write every element first.
    std::unique_ptr<float[]> lab[3] = {std::unique_ptr<float[]>(new float[n]), std::unique_ptr<float[]>(new float[n]),
                                       std::unique_ptr<float[]>(new float[n])};
    ParBands(team, h, [&](int32_t lo, int32_t hi) {
        for (size_t i = size_t(lo) * w; i < size_t(hi + 1) * w; ++i)
            RGBToLab(Linear(sm[0][i]), Linear(sm[1][i]), Linear(sm[2][i]), lab[0][i], lab[1][i], lab[2][i]);
    });
    // Swapping with an empty plane releases the memory at once, before the clustering buffers are
    // allocated.
    for (FloatPlane& p : sm) FloatPlane().swap(p);
    // 4. The grid of clusters.
    const int32_t sp = std::max(3, static_cast<int32_t>(std::nearbyint(s.Cell)));
    // Rounds up so that a partial cell at the right or bottom still gets a cluster: a width of 100
    // at spacing 30 gives 4 columns.
    const int32_t gw = std::max(1, (w + sp - 1) / sp), gh = std::max(1, (h + sp - 1) / sp);
    const int32_t k = gw * gh;
    std::vector<float> cx(k), cy(k), cl(k), ca(k), cb(k);
    for (int32_t gy = 0; gy < gh; ++gy)
        for (int32_t gx = 0; gx < gw; ++gx) {
            const int32_t c = gy * gw + gx;
            // Clusters start at the middle of their cell. In a narrow last cell the middle may
            // fall outside the picture: column 3 of that example would start at 105 and is held to
            // 99.
            const int32_t px = std::min(w - 1, sp / 2 + sp * gx), py = std::min(h - 1, sp / 2 + sp * gy);
            const size_t i = size_t(py) * w + px;
            cx[c] = float(px), cy[c] = float(py), cl[c] = lab[0][i], ca[c] = lab[1][i], cb[c] = lab[2][i];
        }
    // Squared distances are compared, so this weight makes one grid spacing count as much as 10
    // units of Lab distance.
    const float wS = (10.0f / float(sp)) * (10.0f / float(sp));
    std::vector<int32_t> lbl(n);
    const ClusterGrid grid{sp, gw, gh};
    ClusterSums clusterSums;
    // 5. Six rounds of clustering.
    for (int round = 0; round < 6; ++round) {
        // Every pixel of one grid cell weighs the same nine clusters: the cell's pixels
        // of a row are compared with one cluster after another, in the order of a
        // pixel-by-pixel loop, so the nearest (the first of equals) is the same.
        ParBands(team, h, [&](int32_t lo, int32_t hi) {
            // Holds the smallest distance so far for each pixel of the current row; one buffer per
            // band, so bands do not share it.
            std::vector<float> best(static_cast<size_t>(w));
            for (int32_t y = lo; y <= hi; ++y) {
                const int32_t gy = std::min(gh - 1, y / sp);
                const size_t row = size_t(y) * w;
                const float* __restrict L = lab[0].get() + row;
                const float* __restrict A = lab[1].get() + row;
                const float* __restrict B = lab[2].get() + row;
                int32_t* __restrict out = lbl.data() + row;
                float* __restrict nearest = best.data();
                const float spatial = wS;
                for (int32_t gx = 0; gx < gw; ++gx) {
                    const int32_t xa = gx * sp, xb = gx == gw - 1 ? w : std::min(w, xa + sp);
                    // Pixels start with their own cell's cluster, which stays if no distance
                    // compares below FLT_MAX.
                    for (int32_t x = xa; x < xb; ++x) nearest[x] = FLT_MAX, out[x] = gy * gw + gx;
                    for (int32_t ny = std::max(0, gy - 1); ny <= std::min(gh - 1, gy + 1); ++ny)
                        for (int32_t nx = std::max(0, gx - 1); nx <= std::min(gw - 1, gx + 1); ++nx) {
                            const int32_t c = ny * gw + nx;
                            const float lc = cl[c], ac = ca[c], bc = cb[c], xc = cx[c];
                            const float dy = float(y) - cy[c];
                            const float dyy = dy * dy;
                            int32_t x = xa;
#if defined(__SSE2__)
                            // Four pixels at a time, with the same operations in the same order.
                            const __m128 vl = _mm_set1_ps(lc), va = _mm_set1_ps(ac), vb = _mm_set1_ps(bc);
                            const __m128 vx = _mm_set1_ps(xc), vyy = _mm_set1_ps(dyy), vs = _mm_set1_ps(spatial);
                            const __m128i vc = _mm_set1_epi32(c);
                            for (; x + 4 <= xb; x += 4) {
                                const __m128 dl = _mm_sub_ps(_mm_loadu_ps(L + x), vl);
                                const __m128 da = _mm_sub_ps(_mm_loadu_ps(A + x), va);
                                const __m128 db = _mm_sub_ps(_mm_loadu_ps(B + x), vb);
                                const __m128 dx = _mm_sub_ps(_mm_cvtepi32_ps(_mm_setr_epi32(x, x + 1, x + 2, x + 3)), vx);
                                const __m128 colour =
                                    _mm_add_ps(_mm_add_ps(_mm_mul_ps(dl, dl), _mm_mul_ps(da, da)), _mm_mul_ps(db, db));
                                const __m128 d =
                                    _mm_add_ps(colour, _mm_mul_ps(_mm_add_ps(vyy, _mm_mul_ps(dx, dx)), vs));
                                const __m128 old = _mm_loadu_ps(nearest + x);
                                // The strict comparison lets the earlier cluster win a tie. The
                                // scalar loop below must compare the same way, or labels would
                                // depend on a pixel's position within its group of four.
                                const __m128 closer = _mm_cmplt_ps(d, old);
                                // A lane of the mask is all ones or all zeros, so the and/andnot
                                // pair picks the new or the old value for each pixel; the labels
                                // are selected with the same mask.
                                _mm_storeu_ps(nearest + x, _mm_or_ps(_mm_and_ps(closer, d), _mm_andnot_ps(closer, old)));
                                const __m128i mask = _mm_castps_si128(closer);
                                const __m128i was = _mm_loadu_si128(reinterpret_cast<const __m128i*>(out + x));
                                _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x),
                                                 _mm_or_si128(_mm_and_si128(mask, vc), _mm_andnot_si128(mask, was)));
                            }
#endif
                            // Finishes the last one to three pixels of the cell, or handles the
                            // whole cell where SSE2 is not available.
                            for (; x < xb; ++x) {
                                const float dl = L[x] - lc, da = A[x] - ac, db = B[x] - bc;
                                const float dx = float(x) - xc;
                                const float d = dl * dl + da * da + db * db + (dyy + dx * dx) * spatial;
                                const bool closer = d < nearest[x];
                                nearest[x] = closer ? d : nearest[x];
                                out[x] = closer ? c : out[x];
                            }
                        }
                }
            }
        });
        SumClusters(lbl, lab, w, h, grid, team, clusterSums);
        const ClusterSums& sums = clusterSums;
        const std::vector<int32_t>& cnt = sums.count;
        // A cluster that lost its pixels keeps its former centre, which avoids a division by zero
        // and lets it win pixels again in a later round.
        for (int32_t c = 0; c < k; ++c)
            if (cnt[c] > 0) {
                cx[c] = float(sums.x[c] / cnt[c]), cy[c] = float(sums.y[c] / cnt[c]);
                cl[c] = float(sums.l[c] / cnt[c]), ca[c] = float(sums.a[c] / cnt[c]), cb[c] = float(sums.b[c] / cnt[c]);
            }
    }
    // 6. Region statistics of the last assignment: the last round's sums.
    Merger m;
    m.K = k;
    m.parent.resize(k);
    for (int32_t c = 0; c < k; ++c) m.parent[c] = c;
    m.version.assign(k, 0), m.stamp.assign(k, -1);
    m.count = std::move(clusterSums.count);
    m.sL = std::move(clusterSums.l), m.sA = std::move(clusterSums.a), m.sB = std::move(clusterSums.b);
    m.sX = std::move(clusterSums.x), m.sY = std::move(clusterSums.y);
    m.near.resize(k);
    // At least one pixel, because Cost divides by this floor.
    m.minArea = std::max(1.0f, s.MinArea);
    m.grow = s.Grow, m.cx = s.CenterX, m.cy = s.CenterY, m.radius = s.Radius;
    for (std::unique_ptr<float[]>& p : lab) p.reset();
    // 7. Adjacency.
    for (const int64_t key : TouchingPairs(lbl, w, h, k, team)) {
        const int32_t a = static_cast<int32_t>(key / k), b = static_cast<int32_t>(key % k);
        // An empty cluster has no mean colour, and Cost would divide by its count.
        if (m.count[a] == 0 || m.count[b] == 0) continue;
        m.near[a].push_back(b);
        m.near[b].push_back(a);
        m.Push(a, b);
    }
    // 8. Merging, cheapest first.
    int32_t merges = 0;
    while (m.heapCount > 0) {
        const PlaneEdge e = m.Pop();
        // Outdated entries stay in the heap and are dropped here. An absorbed region is no longer
        // its own parent, and a region that has grown carries a newer version.
        if (m.parent[e.P] != e.P || m.parent[e.Q] != e.Q || m.version[e.P] != e.VP || m.version[e.Q] != e.VQ) continue;
        // The heap yields the lowest cost first, so no current pair left in it can be cheaper.
        if (e.C > s.MaxCost) break;
        // The larger region survives; on equal counts it is P.
        const int32_t keep = m.count[e.P] >= m.count[e.Q] ? e.P : e.Q;
        const int32_t other = keep == e.P ? e.Q : e.P;
        m.parent[other] = keep;
        m.count[keep] += m.count[other];
        m.sL[keep] += m.sL[other], m.sA[keep] += m.sA[other], m.sB[keep] += m.sB[other];
        m.sX[keep] += m.sX[other], m.sY[keep] += m.sY[other];
        // Invalidates the pairs queued with the region's former mean and size; the loop at the end
        // of this merge queues replacements.
        ++m.version[keep];
        // Each merge has its own stamp value, so neighbours found in both lists are taken once
        // without clearing the stamps in between. Merges count from 1 and cannot match the initial
        // -1.
        const int32_t stamp = ++merges;
        std::vector<int32_t> list;
        for (const std::vector<int32_t>* from : {&m.near[keep], &m.near[other]})
            for (const int32_t r0 : *from) {
                // The parent of the absorbed region is already set, so Find leads both old names
                // of the pair to keep, and the test below drops them.
                const int32_t r = m.Find(r0);
                if (r != keep && m.stamp[r] != stamp) {
                    m.stamp[r] = stamp;
                    list.push_back(r);
                }
            }
        std::vector<int32_t>().swap(m.near[other]);
        // Only this list is rewritten. Neighbours may go on naming the absorbed region, which Find
        // resolves when their own turn comes.
        m.near[keep] = list;
        for (const int32_t r : list) m.Push(keep, r);
    }
    // 9. Numbering.
    std::vector<int32_t> number(k, -1);
    int32_t count = 0;
    // Roots are numbered in ascending cluster order without gaps. Empty clusters keep -1, which is
    // harmless because no pixel carries their label.
    for (int32_t c = 0; c < k; ++c)
        if (m.count[c] > 0 && m.parent[c] == c) number[c] = count++;
    std::vector<int32_t> rootNumber(k, 0);
    for (int32_t c = 0; c < k; ++c) rootNumber[c] = number[m.Find(c)];
    ParBands(team, h, [&](int32_t lo, int32_t hi) {
        for (size_t i = size_t(lo) * w; i < size_t(hi + 1) * w; ++i) lbl[i] = rootNumber[lbl[i]];
    });
    // 10. Mode filter, four passes.
    std::vector<int32_t> lb2(n);
    for (int pass = 0; pass < 4; ++pass) {
        // A pass reads lbl and writes lb2, so a band sees its neighbours' labels from before the
        // pass whatever the others have done.
        ParBands(team, h, [&](int32_t lo, int32_t hi) {
            for (int32_t y = lo; y <= hi; ++y) {
                const int32_t* up = lbl.data() + size_t(std::max(0, y - 1)) * w;
                const int32_t* mid = lbl.data() + size_t(y) * w;
                const int32_t* down = lbl.data() + size_t(std::min(h - 1, y + 1)) * w;
                for (int32_t x = 0; x < w; ++x) {
                    const int32_t xl = std::max(0, x - 1), xr = std::min(w - 1, x + 1);
                    const int32_t labels[9] = {up[xl],  up[x],  up[xr],  mid[xl], mid[x],
                                               mid[xr], down[xl], down[x], down[xr]};
                    // Inside a plane all nine agree.
                    bool same9 = true;
                    for (int a = 1; a < 9; ++a) same9 &= labels[a] == labels[0];
                    if (same9) {
                        lb2[size_t(y) * w + x] = labels[0];
                        continue;
                    }
                    // Without a majority the pixel keeps its label. Only one label can hold five
                    // of nine places, so the first one found is the answer.
                    int32_t result = mid[x];
                    for (int a = 0; a < 9; ++a) {
                        int same = 0;
                        for (int b = 0; b < 9; ++b) same += labels[b] == labels[a];
                        if (same >= 5) {
                            result = labels[a];
                            break;
                        }
                    }
                    lb2[size_t(y) * w + x] = result;
                }
            }
        });
        // The newest labels are back in lbl after every pass, the last included.
        lbl.swap(lb2);
    }
    // 11. Means of the unsmoothed planes.
    std::vector<double> sums(size_t(count) * 3, 0.0);
    std::vector<int64_t> pixels(size_t(count), 0);
    for (size_t i = 0; i < n; ++i) {
        const int32_t l = lbl[i];
        ++pixels[l];
        for (int c = 0; c < 3; ++c) sums[size_t(l) * 3 + c] += (*planes[c])[i];
    }
    out.Mean.resize(size_t(count) * 3);
    // The mode filter can wipe out a plane entirely. Its number remains and its mean becomes 0,
    // with the divisor of at least 1 preventing a division by zero.
    for (int32_t l = 0; l < count; ++l)
        for (int c = 0; c < 3; ++c)
            out.Mean[size_t(l) * 3 + c] = static_cast<float>(sums[size_t(l) * 3 + c] / double(std::max<int64_t>(1, pixels[l])));
    out.Labels = std::move(lbl);
    out.Count = count;
    return out;
}

} // namespace tq::classic
