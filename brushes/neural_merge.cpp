/*
 * Replaces parts of a filled hole with the neural result where the fill shows a long seam that the
 * neural result lacks. MergeNeuralResult copies a box around the hole from both images into
 * planes, finds strong edges in flat areas and groups them. It gives up if a large group continues
 * as an edge outside the hole. Otherwise the groups select repair parts, AcceptRepairPart judges
 * them, and a softened mask of the accepted ones drives the blend. Pixels are written only in the
 * last loop, so an early return leaves the image as it was.
 */
#include "brushes/neural_merge.h"

#include "brushes/merge_analysis.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace tq {

namespace {

struct Box {
    int left = 0, top = 0, right = 0, bottom = 0;  // right and bottom exclusive
    int w() const { return right - left; }
    int h() const { return bottom - top; }
};

// Starts inverted, so the first Add sets all four limits. Extent counts both ends: columns 10 to
// 49 give 40.
struct ComponentBox {
    int minX = 1 << 30, minY = 1 << 30, maxX = -1, maxY = -1;
    void Add(int x, int y) {
        minX = std::min(minX, x);
        minY = std::min(minY, y);
        maxX = std::max(maxX, x);
        maxY = std::max(maxY, y);
    }
    int Extent() const { return std::max(maxX - minX, maxY - minY) + 1; }
};

} // namespace

// A d of 200 asks for an extent of 100, and any d up to 80 asks for 40. The caller measures groups
// after a dilation by 1, so the extent includes that rim.
bool IsBigSeamGroup(int extent, int d) { return double(extent) >= std::max(40.0, 0.5 * d); }

// Takes the gradients by value because it sorts them. The value nine tenths up the sorted list
// decides: 20 values give index 18, so one outlier does not reject the part.
bool AcceptRepairPart(int candidatePixels, std::vector<float> neuralGradient) {
    if (candidatePixels <= 11 || neuralGradient.empty()) return false;
    std::sort(neuralGradient.begin(), neuralGradient.end());
    const size_t k = std::min(neuralGradient.size() - 1, 9 * neuralGradient.size() / 10);
    return neuralGradient[k] <= 8.0f;
}

void MergeNeuralResult(PixelWords& pixels, const PixelWords& net, const BytePlane& hole, int w, int h, int d) {
    const size_t total = size_t(w) * size_t(h);
    if (w <= 0 || h <= 0 || pixels.size() < total || net.size() < total || hole.size() < total) return;

    // 1. The box of the hole plus 48 pixels.
    int minX = w, minY = h, maxX = -1, maxY = -1;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (hole[size_t(y) * w + x]) {
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
                minY = std::min(minY, y);
                maxY = std::max(maxY, y);
            }
    if (maxX < 0) return;
    // The 49 makes the exclusive right and bottom edges leave 48 pixels of margin. The support
    // test of step 7 needs such room: it looks up to 14 pixels out and samples 9 further.
    const Box box{std::max(minX - 48, 0), std::max(minY - 48, 0), std::min(maxX + 49, w), std::min(maxY + 49, h)};
    const int bw = box.w(), bh = box.h();
    const size_t n = size_t(bw) * size_t(bh);
    // Maps a box index to an image index: with left 10, top 5 and bw 100, index 203 is image pixel
    // (13, 7).
    auto source = [&](size_t i) { return size_t(box.top + int(i) / bw) * w + size_t(box.left + int(i) % bw); };

    // 2. Planes.
    std::array<FloatPlane, 3> p, q;
    for (auto& plane : p) plane.resize(n);
    for (auto& plane : q) plane.resize(n);
    MaskPlane hb(n);
    for (size_t i = 0; i < n; ++i) {
        const size_t s = source(i);
        p[0][i] = float(Red(pixels[s]));
        p[1][i] = float(Green(pixels[s]));
        p[2][i] = float(Blue(pixels[s]));
        q[0][i] = float(Red(net[s]));
        q[1][i] = float(Green(net[s]));
        q[2][i] = float(Blue(net[s]));
        hb[i] = hole[s] ? 1 : 0;
    }

    // 3. Analysis maps.
    const FloatPlane e0 = TextureEnergy(p[0], p[1], p[2], bw, bh);
    const FloatPlane ep = MaxFilterPlane(e0, bw, bh, 6);
    const FloatPlane eq = MaxFilterPlane(TextureEnergy(q[0], q[1], q[2], bw, bh), bw, bh, 6);
    const SobelPlanes sp = SobelLuma(p[0], p[1], p[2], bw, bh);
    const FloatPlane mq = SobelLuma(q[0], q[1], q[2], bw, bh).magnitude;
    const FloatPlane& mp = sp.magnitude;
    const MaskPlane ring = DilateMask(hb, bw, bh, 3);
    MaskPlane flat(n);
    // The maximum filter makes this a test of the 13 x 13 square around the pixel, in both images.
    for (size_t i = 0; i < n; ++i) flat[i] = ep[i] < 1.6f && eq[i] < 1.6f;

    // 4. Seam candidates.
    MaskPlane cand(n);
    bool any = false;
    for (size_t i = 0; i < n; ++i) {
        // The ring reaches 3 pixels beyond the hole, so a seam right on its border counts.
        // Gradients of 20 in the fill and 2 in the neural result pass; 20 and 5 do not.
        cand[i] = ring[i] && flat[i] && mp[i] > 14.0f && 0.45f * mp[i] > mq[i] && mq[i] < 3.0f;
        any = any || cand[i];
    }
    if (!any) return;

    // 5. Groups and their extents.
    std::vector<int> lab;
    // Dilating first joins candidates up to two pixels apart, so a broken seam forms one group. A
    // candidate lies in its own dilation and so has a non-zero label.
    const int count = LabelComponents(DilateMask(cand, bw, bh, 1), bw, bh, lab);
    std::vector<ComponentBox> boxes(size_t(count) + 1);
    for (size_t i = 0; i < n; ++i)
        if (lab[i]) boxes[size_t(lab[i])].Add(int(i) % bw, int(i) / bw);
    std::vector<uint8_t> big(size_t(count) + 1, 0);
    bool anyBig = false;
    for (int c = 1; c <= count; ++c) {
        big[size_t(c)] = IsBigSeamGroup(boxes[size_t(c)].Extent(), d);
        anyBig = anyBig || big[size_t(c)];
    }
    if (!anyBig) return;

    // 6. Edges inside the hole, distance to the hole.
    MaskPlane edgeMask(n);
    // The limit is lower than for candidates and the neural gradient is not consulted, so step 7
    // can follow a seam along its fainter stretches inside the hole.
    for (size_t i = 0; i < n; ++i) edgeMask[i] = hb[i] && flat[i] && mp[i] > 9.8f;
    std::vector<int> lab2;
    const int count2 = LabelComponents(edgeMask, bw, bh, lab2);
    FloatPlane dh;
    std::vector<int> unused;
    DistanceToMask(hb, bw, bh, dh, unused);

    // 7. Does a seam continue outside the hole as a real, isolated edge?
    auto gradientLength = [&](size_t k) { return std::sqrt(sp.gx[k] * sp.gx[k] + sp.gy[k] * sp.gy[k]); };
    for (int c = 1; c <= count; ++c) {
        if (!big[size_t(c)]) continue;
        std::vector<uint8_t> marked(size_t(count2) + 1, 0);
        for (size_t i = 0; i < n; ++i)
            if (cand[i] && lab[i] == c && lab2[i]) marked[size_t(lab2[i])] = 1;
        MaskPlane region(n);
        std::vector<float> values;
        for (size_t i = 0; i < n; ++i) {
            region[i] = (cand[i] && lab[i] == c) || (lab2[i] && marked[size_t(lab2[i])]);
            if (region[i]) values.push_back(mp[i]);
        }
        if (values.empty()) continue;
        std::sort(values.begin(), values.end());
        const float med = values[values.size() / 2];
        FloatPlane dr;
        std::vector<int> nearest;
        DistanceToMask(region, bw, bh, dr, nearest);
        int support = 0;
        for (size_t i = 0; i < n; ++i) {
            if (!(dh[i] >= 4.0f && dh[i] <= 14.0f && dr[i] <= 18.0f && mp[i] > 0.5f * med)) continue;
            const int j = nearest[i];
            if (j < 0) continue;
            const float gi = gradientLength(i), gj = gradientLength(size_t(j));
            const float dot = sp.gx[i] * sp.gx[size_t(j)] + sp.gy[i] * sp.gy[size_t(j)];
            // The absolute value accepts an edge whose bright side has swapped; 0.85 allows a turn
            // of about 32 degrees.
            if (!(std::fabs(dot) / (gi * gj + 1e-6f) > 0.85f)) continue;
            const float ox = 9.0f * sp.gx[i] / (gi + 1e-6f), oy = 9.0f * sp.gy[i] / (gi + 1e-6f);
            const int x = int(i) % bw, y = int(i) / bw;
            bool calm = true;
            for (int sign : {1, -1}) {
                const int sx = std::clamp(RoundEven(x + sign * ox), 0, bw - 1);
                const int sy = std::clamp(RoundEven(y + sign * oy), 0, bh - 1);
                calm = calm && e0[size_t(sy) * bw + sx] < 2.5f;
            }
            if (calm) ++support;
        }
        // Ten supporting pixels for a single group end the whole merge, not only the work on that
        // group.
        if (support > 9) return;
    }

    // 8. The candidates of big groups, their surroundings and the colour difference.
    for (size_t i = 0; i < n; ++i) cand[i] = cand[i] && big[size_t(lab[i])];
    FloatPlane dc;
    DistanceToMask(cand, bw, bh, dc, unused);
    const MaskPlane nearSeam = DilateMask(cand, bw, bh, 2);
    FloatPlane diff(n, 0.0f);
    for (int k = 0; k < 3; ++k) {
        const FloatPlane bp = GaussBlurPlane(p[size_t(k)], bw, bh, 3.0f);
        const FloatPlane bq = GaussBlurPlane(q[size_t(k)], bw, bh, 3.0f);
        for (size_t i = 0; i < n; ++i) diff[i] = std::max(diff[i], std::fabs(bp[i] - bq[i]));
    }

    // 9. The repair area and its parts.
    MaskPlane fix(n);
    // With d = 100, a repair reaches at most 60 from the seam. Beyond 2 pixels from it, the
    // blurred colours must also differ by more than 7 in some channel.
    for (size_t i = 0; i < n; ++i)
        fix[i] = hb[i] && flat[i] && dc[i] <= 0.6f * float(d) && (diff[i] > 7.0f || nearSeam[i]);
    std::vector<int> labF;
    const int countF = LabelComponents(fix, bw, bh, labF);

    // 10. Parts with more than 11 candidates and a smooth neural result.
    std::vector<std::vector<float>> mqOf(size_t(countF) + 1);
    std::vector<int> candidates(size_t(countF) + 1, 0);
    for (size_t i = 0; i < n; ++i)
        if (labF[i]) {
            mqOf[size_t(labF[i])].push_back(mq[i]);
            if (cand[i]) ++candidates[size_t(labF[i])];
        }
    std::vector<uint8_t> accepted(size_t(countF) + 1, 0);
    bool anyAccepted = false;
    for (int c = 1; c <= countF; ++c)
        if (AcceptRepairPart(candidates[size_t(c)], std::move(mqOf[size_t(c)]))) {
            accepted[size_t(c)] = 1;
            anyAccepted = true;
        }
    if (!anyAccepted) return;

    // 11-12. A smooth weight; blend inside the hole only, alpha kept.
    FloatPlane weight(n, 0.0f);
    for (size_t i = 0; i < n; ++i)
        if (labF[i] && accepted[size_t(labF[i])]) weight[i] = 1.0f;
    weight = GaussBlurPlane(weight, bw, bh, 4.0f);
    for (size_t i = 0; i < n; ++i) {
        if (!hb[i]) continue;
        // Weights up to 0.1875 become 0, those from 0.8125 on become 1, and 0.5 stays 0.5, which
        // narrows the transition left by the blur.
        const float wt = std::clamp(1.6f * weight[i] - 0.3f, 0.0f, 1.0f);
        if (wt <= 0) continue;
        const size_t s = source(i);
        uint32_t out = pixels[s] & 0xFF000000u;
        for (int k = 0; k < 3; ++k) {
            // Both planes are copies from step 2, so pixels already written do not affect later
            // ones. A wt of 0.5 between 100 and 120 gives 110.
            const int v = RoundEven(double(wt) * q[size_t(k)][i] + (1.0 - double(wt)) * p[size_t(k)][i]);
            out |= uint32_t(std::clamp(v, 0, 255)) << (16 - 8 * k);
        }
        pixels[s] = out;
    }
}

} // namespace tq
