/*
 * Computes filters, distances, labels and gradients on planes stored row by row, with pixel (x, y)
 * at y * w + x. The routines keep no state between calls, so they can run in any order. The blur
 * and the square filters make two one-dimensional passes through a temporary plane, so their cost
 * per pixel grows with the radius and not with its square. TextureEnergy and SobelLuma are built
 * on GaussBlurPlane. An input plane must hold w * h values.
 */
#include "brushes/merge_analysis.h"

#include <algorithm>
#include <cmath>

namespace tq {

FloatPlane GaussBlurPlane(const FloatPlane& plane, int w, int h, float sigma) {
    // Only half of the symmetric kernel is stored, with k[0] as its centre: a sigma of 1.5 gives r
    // = 5 and six entries. Sigma must be above zero, as the weights divide by its square.
    const int r = int(std::ceil(3.0f * sigma));
    std::vector<float> k(size_t(r) + 1);
    float sum = 0;
    for (int i = 0; i <= r; ++i) {
        k[size_t(i)] = std::exp(-float(i * i) / (2.0f * sigma * sigma));
        // A weight off the centre is applied to two samples and so counts twice in the sum. With
        // the clamped indices below, a constant plane comes out unchanged apart from rounding.
        sum += i == 0 ? k[0] : 2.0f * k[size_t(i)];
    }
    for (float& v : k) v /= sum;
    FloatPlane across(plane.size()), out(plane.size());
    for (int y = 0; y < h; ++y) {
        const float* row = plane.data() + size_t(y) * w;
        for (int x = 0; x < w; ++x) {
            float acc = k[0] * row[x];
            for (int i = 1; i <= r; ++i)
                acc += k[size_t(i)] * (row[std::max(x - i, 0)] + row[std::min(x + i, w - 1)]);
            across[size_t(y) * w + x] = acc;
        }
    }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float acc = k[0] * across[size_t(y) * w + x];
            for (int i = 1; i <= r; ++i)
                acc += k[size_t(i)] * (across[size_t(std::max(y - i, 0)) * w + x] + across[size_t(std::min(y + i, h - 1)) * w + x]);
            out[size_t(y) * w + x] = acc;
        }
    return out;
}

FloatPlane MaxFilterPlane(const FloatPlane& plane, int w, int h, int r) {
    FloatPlane across(plane.size()), out(plane.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float m = plane[size_t(y) * w + x];
            for (int i = std::max(x - r, 0); i <= std::min(x + r, w - 1); ++i) m = std::max(m, plane[size_t(y) * w + i]);
            across[size_t(y) * w + x] = m;
        }
    // The maximum of a square is the maximum of its row maxima, so this pass reads only the across
    // plane.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float m = across[size_t(y) * w + x];
            for (int i = std::max(y - r, 0); i <= std::min(y + r, h - 1); ++i) m = std::max(m, across[size_t(i) * w + x]);
            out[size_t(y) * w + x] = m;
        }
    return out;
}

MaskPlane DilateMask(const MaskPlane& mask, int w, int h, int r) {
    // The marks need a plane of their own: written into mask, a mark would be met again further
    // along the row and spread to the right edge.
    MaskPlane across(mask.size(), 0), out(mask.size(), 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (!mask[size_t(y) * w + x]) continue;
            for (int i = std::max(x - r, 0); i <= std::min(x + r, w - 1); ++i) across[size_t(y) * w + i] = 1;
        }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (!across[size_t(y) * w + x]) continue;
            for (int i = std::max(y - r, 0); i <= std::min(y + r, h - 1); ++i) out[size_t(i) * w + x] = 1;
        }
    return out;
}

void DistanceToMask(const MaskPlane& mask, int w, int h, FloatPlane& dist, std::vector<int>& nearest) {
    const size_t n = size_t(w) * size_t(h);
    // In float, 1e9 + 1 rounds back to 1e9, so the strict comparison in relax fails between two
    // unreached pixels and nearest stays -1.
    dist.assign(n, 1e9f);
    nearest.assign(n, -1);
    for (size_t i = 0; i < n; ++i)
        if (mask[i]) {
            dist[i] = 0;
            nearest[i] = int(i);
        }
    const float straight = 1.0f, diagonal = 1.4142f;
    auto relax = [&](size_t i, int x, int y, float cost) {
        if (x < 0 || y < 0 || x >= w || y >= h) return;
        const size_t j = size_t(y) * w + x;
        if (dist[j] + cost < dist[i]) {
            dist[i] = dist[j] + cost;
            nearest[i] = nearest[j];
        }
    };
    // The forward pass draws on the left neighbour and the row above, which it has already
    // visited. With a seed at (0, 0), pixel (2, 1) gets 1.4142 + 1 = 2.4142 by way of (1, 1).
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const size_t i = size_t(y) * w + x;
            relax(i, x - 1, y, straight);
            relax(i, x, y - 1, straight);
            relax(i, x + 1, y - 1, diagonal);
            relax(i, x - 1, y - 1, diagonal);
        }
    // The backward pass brings in seeds from the right and from below. It continues from the
    // distances of the first pass, since a path may need steps of both passes.
    for (int y = h - 1; y >= 0; --y)
        for (int x = w - 1; x >= 0; --x) {
            const size_t i = size_t(y) * w + x;
            relax(i, x + 1, y, straight);
            relax(i, x, y + 1, straight);
            relax(i, x - 1, y + 1, diagonal);
            relax(i, x + 1, y + 1, diagonal);
        }
}

int LabelComponents(const MaskPlane& mask, int w, int h, std::vector<int>& labels) {
    labels.assign(size_t(w) * size_t(h), 0);
    int count = 0;
    std::vector<int> stack;
    for (int start = 0; start < w * h; ++start) {
        if (!mask[size_t(start)] || labels[size_t(start)]) continue;
        labels[size_t(start)] = ++count;
        stack.push_back(start);
        while (!stack.empty()) {
            const int p = stack.back();
            stack.pop_back();
            const int px = p % w, py = p / w;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int x = px + dx, y = py + dy;
                    if (x < 0 || y < 0 || x >= w || y >= h) continue;
                    const int q = y * w + x;
                    if (mask[size_t(q)] && !labels[size_t(q)]) {
                        // Labelling on push, not on pop, lets a pixel with several labelled
                        // neighbours enter the stack only once.
                        labels[size_t(q)] = count;
                        stack.push_back(q);
                    }
                }
        }
    }
    return count;
}

FloatPlane TextureEnergy(const FloatPlane& red, const FloatPlane& green, const FloatPlane& blue, int w, int h) {
    FloatPlane e(red.size(), 0.0f);
    for (const FloatPlane* plane : {&red, &green, &blue}) {
        const FloatPlane blurred = GaussBlurPlane(*plane, w, h, 2.0f);
        for (size_t i = 0; i < e.size(); ++i) e[i] = std::max(e[i], std::fabs((*plane)[i] - blurred[i]));
    }
    return GaussBlurPlane(e, w, h, 1.5f);
}

SobelPlanes SobelLuma(const FloatPlane& red, const FloatPlane& green, const FloatPlane& blue, int w, int h) {
    FloatPlane luma(red.size());
    for (size_t i = 0; i < luma.size(); ++i) luma[i] = 0.299f * red[i] + 0.587f * green[i] + 0.114f * blue[i];
    luma = GaussBlurPlane(luma, w, h, 1.2f);
    SobelPlanes s;
    s.magnitude.resize(luma.size());
    s.gx.resize(luma.size());
    s.gy.resize(luma.size());
    auto at = [&](int x, int y) {
        return luma[size_t(std::clamp(y, 0, h - 1)) * w + size_t(std::clamp(x, 0, w - 1))];
    };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const float gx = (2 * at(x + 1, y) + at(x + 1, y - 1) + at(x + 1, y + 1)) -
                             (2 * at(x - 1, y) + at(x - 1, y - 1) + at(x - 1, y + 1));
            const float gy = (2 * at(x, y + 1) + at(x - 1, y + 1) + at(x + 1, y + 1)) -
                             (2 * at(x, y - 1) + at(x - 1, y - 1) + at(x + 1, y - 1));
            const size_t i = size_t(y) * w + x;
            s.gx[i] = gx;
            s.gy[i] = gy;
            // The weights on one side of the kernel sum to 4, so a step of height 10 in the
            // blurred luma gives 10 here, while gx or gy keeps 40.
            s.magnitude[i] = std::sqrt(gx * gx + gy * gy) / 4.0f;
        }
    return s;
}

} // namespace tq
