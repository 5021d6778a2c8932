/*
 * Labels the map in two passes over the pixels. The first hands out provisional labels in raster
 * order, links those that turn out to touch and notes the border pairs; the second replaces them
 * with consecutive numbers. Areas and colours are then counted from the final labels, so all the
 * outputs belong together only after the function returns.
 */
#include "effects/vectorize/vectorize_regions.h"

#include "engine/effect_context.h"

#include <algorithm>

namespace tq {

namespace {
int32_t FindRoot(std::vector<int32_t>& parent, int32_t x) {
    while (parent[static_cast<size_t>(x)] != x) {
        parent[static_cast<size_t>(x)] = parent[static_cast<size_t>(parent[static_cast<size_t>(x)])];
        x = parent[static_cast<size_t>(x)];
    }
    return x;
}
} // namespace

void LabelRegions(VectorizeRunState& s, const std::vector<uint8_t>& m) {
    const int w = s.w, h = s.h;
    const size_t n = static_cast<size_t>(w) * h;
    s.labelMap.assign(n, 0);
    s.boundaryPairs.clear();
    std::vector<int32_t> parent;
    parent.reserve(1024);
    for (int j = 0; j < h; ++j) {
        for (int k = 0; k < w; ++k) {
            const size_t p = static_cast<size_t>(j) * w + static_cast<size_t>(k);
            const bool right = k + 1 < w && m[p + 1] != m[p];
            const bool down = j + 1 < h && m[p + static_cast<size_t>(w)] != m[p];
            // Pairs come out in raster order. 2p + 1 has to fit 32 bits, so the map must stay
            // below 2^31 pixels.
            if (right) s.boundaryPairs.push_back(static_cast<uint32_t>(2 * p));
            if (down) s.boundaryPairs.push_back(static_cast<uint32_t>(2 * p + 1));
            int32_t left = -1, up = -1;
            if (k > 0 && m[p - 1] == m[p]) left = FindRoot(parent, s.labelMap[p - 1]);
            if (j > 0 && m[p - static_cast<size_t>(w)] == m[p]) up = FindRoot(parent, s.labelMap[p - static_cast<size_t>(w)]);
            int32_t label;
            if (left >= 0 && up >= 0) {
                // In a U shape both arms start with their own label and meet here at the bottom.
                // Labels already written stay as they are and are resolved in the next pass.
                if (left != up) parent[static_cast<size_t>(up)] = left;
                label = left;
            } else if (left >= 0) {
                label = left;
            } else if (up >= 0) {
                label = up;
            } else {
                label = static_cast<int32_t>(parent.size());
                parent.push_back(label);
            }
            s.labelMap[p] = label;
        }
        if ((j & 0xFF) == 0) CheckCancellation();
    }
    std::vector<int32_t> number(parent.size(), -1);
    int32_t count = 0;
    for (size_t p = 0; p < n; ++p) {
        const int32_t root = FindRoot(parent, s.labelMap[p]);
        int32_t& id = number[static_cast<size_t>(root)];
        // Numbered at the first pixel met, not by root value, because the root of a joined region
        // may be a label handed out later.
        if (id < 0) id = count++;
        s.labelMap[p] = id;
    }
    s.regionCount = count;
    s.regionArea.assign(static_cast<size_t>(count), 0);
    s.regionPal.assign(static_cast<size_t>(count), 0);
    for (size_t p = 0; p < n; ++p) {
        const size_t r = static_cast<size_t>(s.labelMap[p]);
        ++s.regionArea[r];
        // All pixels of a region share one index, so it does not matter which one writes last.
        s.regionPal[r] = m[p];
    }
}

int RegionMinArea(const VectorizeRunState& s, int region) {
    if (s.regionPal[static_cast<size_t>(region)] < s.mainColours) return s.minArea;
    // kNoColour also lands here, as it lies above every palette index. A minArea of 20 gives 6.
    return std::max(1, s.minArea / 3);
}

} // namespace tq
