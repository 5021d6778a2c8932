// Vectorize regions: 4-connected labelling with border pairs, and small-region merging.
#include "effects/vectorize/vectorize_region_merge.h"
#include "effects/vectorize/vectorize_regions.h"

#include <gtest/gtest.h>

#include <deque>
#include <random>

using namespace tq;

namespace {

// Checks region labelling and small-region merging on little maps of palette indices. LabelRegions
// fills the labels, areas, palette indices and border pairs of a VectorizeRunState, and
// MergeSmallRegions then changes that same state, so labelling has to come first. The palette
// colours, minArea and mainColours must also be set before merging, which decides by them.
// Labelling is compared with hand-worked maps and with a plain flood fill, merging with cases
// placed on either side of its limits.
VectorizeRunState MapState(int w, int h) {
    VectorizeRunState s;
    s.w = w;
    s.h = h;
    return s;
}

// Needed for merging only: labelling compares indices, not colours, so the label tests leave the
// palette alone.
void SetEntry(VectorizeRunState& s, int k, int r, int g, int b) {
    s.palR[k] = static_cast<uint8_t>(r);
    s.palG[k] = static_cast<uint8_t>(g);
    s.palB[k] = static_cast<uint8_t>(b);
}

// Plain flood fill (4-connected), regions numbered in raster order of their first pixel.
std::vector<int32_t> FloodLabels(const std::vector<uint8_t>& m, int w, int h, int& count) {
    std::vector<int32_t> label(m.size(), -1);
    count = 0;
    // Scanning for starts in raster order fixes the numbering, so labelMap can be compared element
    // by element and not just as a partition.
    for (size_t start = 0; start < m.size(); ++start) {
        if (label[start] >= 0) continue;
        std::deque<size_t> queue{start};
        label[start] = count;
        while (!queue.empty()) {
            const size_t p = queue.front();
            queue.pop_front();
            const int x = static_cast<int>(p % w), y = static_cast<int>(p / w);
            const int nx[4] = {x - 1, x + 1, x, x}, ny[4] = {y, y, y - 1, y + 1};
            for (int i = 0; i < 4; ++i) {
                // Tested before the index is formed, because a negative coordinate would turn into
                // a huge size_t.
                if (nx[i] < 0 || ny[i] < 0 || nx[i] >= w || ny[i] >= h) continue;
                const size_t q = static_cast<size_t>(ny[i]) * w + nx[i];
                if (label[q] < 0 && m[q] == m[p]) {
                    // Labelled when queued, not when taken out, so a pixel enters the queue only
                    // once.
                    label[q] = count;
                    queue.push_back(q);
                }
            }
        }
        ++count;
    }
    return label;
}

TEST(VectorizeRegions, LabelsJoinAroundAU) {
    VectorizeRunState s = MapState(3, 3);
    // The arms of the U look like separate regions until the bottom row joins them, so the right
    // arm must end up with label 0 as well.
    LabelRegions(s, {0, 1, 0,
                     0, 1, 0,
                     0, 0, 0});
    EXPECT_EQ(s.regionCount, 2);
    EXPECT_EQ(s.labelMap, (std::vector<int32_t>{0, 1, 0, 0, 1, 0, 0, 0, 0}));
    EXPECT_EQ(s.regionArea, (std::vector<int32_t>{7, 2}));
    EXPECT_EQ(s.regionPal, (std::vector<uint8_t>{0, 1}));
    // An entry is 2 x pixel index for a border with the right neighbour, plus 1 for the one below:
    // 8 and 9 are pixel 4 against pixels 5 and 7.
    EXPECT_EQ(s.boundaryPairs, (std::vector<uint32_t>{0, 2, 6, 8, 9}));
}

TEST(VectorizeRegions, OneIndexAndColourlessPixels) {
    VectorizeRunState s = MapState(4, 2);
    LabelRegions(s, std::vector<uint8_t>(8, 3));
    EXPECT_EQ(s.regionCount, 1);
    EXPECT_TRUE(s.boundaryPairs.empty());
    // Labelling the same state again must replace the earlier result. Pixels 1 and 6 touch only at
    // a corner, as do 2 and 5, so neither pair joins.
    LabelRegions(s, {kNoColour, kNoColour, 3, 3, 3, 3, kNoColour, 3});
    EXPECT_EQ(s.regionCount, 4);  // the two colourless runs are not 4-connected
    EXPECT_EQ(s.regionPal, (std::vector<uint8_t>{kNoColour, 3, 3, kNoColour}));
}

TEST(VectorizeRegions, PartitionsEqualAFloodFill) {
    std::mt19937 rng(21);
    for (int trial = 0; trial < 20; ++trial) {
        // Sizes start at 1, so single rows and columns can occur but never an empty map; the fixed
        // seed repeats the same maps on every run.
        const int w = 1 + static_cast<int>(rng() % 40), h = 1 + static_cast<int>(rng() % 40);
        const int colours = 2 + static_cast<int>(rng() % 4);
        std::vector<uint8_t> m(static_cast<size_t>(w) * h);
        for (auto& v : m) v = static_cast<uint8_t>(rng() % colours);
        VectorizeRunState s = MapState(w, h);
        LabelRegions(s, m);
        int count = 0;
        EXPECT_EQ(s.labelMap, FloodLabels(m, w, h, count)) << w << "x" << h;
        EXPECT_EQ(s.regionCount, count);
    }
}

// A 6 x 6 field of entry 0 with a patch of `area` pixels (in the first row, from column
// 2) of entry `patch`.
VectorizeRunState PatchState(int area, int patch, int fieldIndex, int minArea, int mainColours) {
    VectorizeRunState s = MapState(6, 6);
    SetEntry(s, 0, 100, 100, 100);
    SetEntry(s, 1, 110, 100, 100);
    SetEntry(s, 2, 255, 0, 0);
    s.minArea = minArea;
    s.mainColours = mainColours;
    std::vector<uint8_t> m(36, static_cast<uint8_t>(fieldIndex));
    // The patch stays in the first row only up to an area of 4, as 2 + 4 reaches the width of 6.
    for (int i = 0; i < area; ++i) m[static_cast<size_t>(2 + i)] = static_cast<uint8_t>(patch);
    LabelRegions(s, m);
    MergeSmallRegions(s);
    return s;
}

// An index below mainColours is a main colour and merges below minArea; others need an area below
// minArea div 3, so with 9 an area of 3 stays and 2 merges. A far colour merges only if 8 x area
// is below minArea: 16 < 16 fails, 16 < 17 holds.
TEST(VectorizeRegionMerge, SmallPatchCases) {
    struct Case {
        const char* what;
        int area, patch, field, minArea, mainColours, regions;
    } cases[] = {
        {"minimum area 1: nothing merges", 1, 1, 0, 1, 3, 2},
        {"small main colour merges", 3, 1, 0, 9, 3, 1},
        {"extra colour at minArea div 3 stays", 3, 1, 0, 9, 1, 2},
        {"extra colour below minArea div 3 merges", 2, 1, 0, 9, 1, 1},
        {"far colour stays", 2, 2, 0, 16, 3, 2},
        {"far colour under an eighth merges", 2, 2, 0, 17, 3, 1},
        {"only a colourless neighbour", 1, 1, kNoColour, 9, 3, 2},
    };
    for (const auto& c : cases) {
        const VectorizeRunState s = PatchState(c.area, c.patch, c.field, c.minArea, c.mainColours);
        EXPECT_EQ(s.regionCount, c.regions) << c.what;
        if (c.regions == 1) {
            EXPECT_EQ(s.regionPal[0], c.field) << c.what;
        }
    }
}

TEST(VectorizeRegionMerge, LargerRegionGivesItsColour) {
    // Three columns of entry 0 (12 pixels) and one of entry 1 (4), both below 100: the
    // first region joins the second, which takes the first one's colour.
    VectorizeRunState s = MapState(4, 4);
    SetEntry(s, 0, 100, 100, 100);
    SetEntry(s, 1, 110, 100, 100);
    s.minArea = 100;
    s.mainColours = 2;
    std::vector<uint8_t> m(16, 0);
    for (int y = 0; y < 4; ++y) m[static_cast<size_t>(y * 4 + 3)] = 1;
    LabelRegions(s, m);
    MergeSmallRegions(s);
    EXPECT_EQ(s.regionCount, 1);
    EXPECT_EQ(s.regionPal[0], 0);
    EXPECT_EQ(s.regionArea[0], 16);
}

TEST(VectorizeRegionMerge, PrefersANonClashingNeighbour) {
    // A 1-pixel grey region between ten red pixels (nearer by weighted distance, 64800,
    // but clashing) and ten light grey ones (129600); neither holds 60 % of its border.
    VectorizeRunState s = MapState(21, 1);
    // Squared differences are weighted 2, 4, 3 for red, green, blue. Grey to red gives 20000 +
    // 25600 + 19200 = 64800, grey to light grey 9 x 14400 = 129600.
    SetEntry(s, 0, 200, 20, 20);    // red
    SetEntry(s, 1, 100, 100, 100);  // the small one
    SetEntry(s, 2, 220, 220, 220);  // light grey
    s.minArea = 9;                  // 1 x 8 < 9: merges however far the colour
    s.mainColours = 3;
    std::vector<uint8_t> m(21, 0);
    m[10] = 1;
    for (int i = 11; i < 21; ++i) m[static_cast<size_t>(i)] = 2;
    LabelRegions(s, m);
    MergeSmallRegions(s);
    ASSERT_EQ(s.regionCount, 2);
    // Labels are closed up after the merge: the light grey region had label 2 and is now 1.
    EXPECT_EQ(s.labelMap[10], 1);
    EXPECT_EQ(s.regionPal[1], 2);
    EXPECT_EQ(s.regionArea[1], 11);
}

} // namespace
