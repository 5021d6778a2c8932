/*
 * Runs StructurePass on small flat grey blocks whose hole is painted red, so a hole pixel that is
 * not closed shows up as a wrong colour. These tests mark a hole, and in some cases excluded
 * cells, run the pass in place, then read back the pixels and the map it fills. A map cell is a
 * sum of bits: 1 hole, 2 beside the cut, 4 moved, 8 excluded. The seam helpers and crop functions
 * are called directly on small hand-made arrays.
 */
#include "brushes/structure_pass.h"

#include <gtest/gtest.h>

namespace tq {
namespace {

constexpr uint32_t kGrey = 0xFF808080u;
constexpr uint32_t kRed = 0xFFFF0000u;

struct Block {
    int w, h;
    PixelWords pixels;
    BytePlane hole, excluded;
    // Members are initialised in declaration order, so pixels must stay declared before the two
    // planes that take their size from it.
    Block(int w_, int h_) : w(w_), h(h_), pixels(size_t(w_) * h_, kGrey), hole(pixels.size(), 0), excluded(pixels.size(), 0) {}
    // Both y0 and y1 are included: 0 to 9 fills a column of a block 10 high.
    void HoleColumn(int x, int y0, int y1) {
        for (int y = y0; y <= y1; ++y) {
            hole[size_t(y) * w + x] = 1;
            pixels[size_t(y) * w + x] = kRed;
        }
    }
};

TEST(StructurePass, NarrowBlockMovesNothing) {
    Block b(7, 6);
    b.HoleColumn(3, 0, 5);
    b.excluded[0] = 1;
    const PixelWords before = b.pixels;
    BytePlane map;
    StructurePass(b.pixels, b.hole, b.excluded, b.w, b.h, 3, map, nullptr);
    EXPECT_EQ(b.pixels, before);
    // With nothing moved, the map only mirrors the inputs: 1 down column 3 and 8 at cell 0.
    for (size_t i = 0; i < map.size(); ++i) EXPECT_EQ(map[i], (b.hole[i] ? 1 : 0) | (b.excluded[i] ? 8 : 0)) << i;
}

TEST(StructurePass, OneColumnHoleClosesInOneCycle) {
    Block b(16, 10);
    b.HoleColumn(8, 0, 9);
    BytePlane map;
    std::vector<int> reports;
    StructurePass(b.pixels, b.hole, b.excluded, b.w, b.h, 1, map, [&](int p) { reports.push_back(p); });
    EXPECT_EQ(reports, std::vector<int>{50});
    // The insertion takes the first cheapest column, 1; the cells from there to the cut
    // moved right by one; the cut's old neighbours (now at 8 and 9) carry bit 1.
    const uint8_t row[16] = {0, 4, 4, 4, 4, 4, 4, 4, 6, 2, 0, 0, 0, 0, 0, 0};
    // Old column 7 lands on 8 and carries 4 + 2 = 6; old column 9 stays put and carries 2 alone.
    for (int y = 0; y < b.h; ++y)
        for (int x = 0; x < b.w; ++x) EXPECT_EQ(map[size_t(y) * b.w + x], row[x]) << x << "," << y;
    for (uint32_t c : b.pixels) EXPECT_EQ(c, kGrey);
}

TEST(StructurePass, ExcludedNeighboursAbortAndRestoreTheCut) {
    Block b(16, 10);
    b.HoleColumn(8, 0, 9);
    // Every cell outside the hole is excluded.
    for (size_t i = 0; i < b.hole.size(); ++i) b.excluded[i] = b.hole[i] ? 0 : 1;
    const PixelWords before = b.pixels;
    BytePlane map;
    int reports = 0;
    StructurePass(b.pixels, b.hole, b.excluded, b.w, b.h, 1, map, [&](int) { ++reports; });
    EXPECT_EQ(reports, 0);
    EXPECT_EQ(b.pixels, before);
    for (int y = 0; y < b.h; ++y)
        for (int x = 0; x < b.w; ++x) {
            // The neighbours keep bit 2 even though the cut is undone: 8 + 2 = 10.
            const int expected = x == 8 ? 1 : (x == 7 || x == 9 ? 10 : 8);
            EXPECT_EQ(map[size_t(y) * b.w + x], expected) << x << "," << y;
        }
}

TEST(StructurePass, InsertionStartsAtTheCutColumnAtTopAndBottom) {
    Block b(16, 12);
    b.HoleColumn(8, 3, 8);
    BytePlane map;
    StructurePass(b.pixels, b.hole, b.excluded, b.w, b.h, 1, map, nullptr);
    // Rows 0 and 11 lie outside the hole; inserting at the cut column itself leaves no cells in
    // between to move.
    for (int x = 0; x < b.w; ++x) {
        EXPECT_EQ(map[size_t(x)], 0) << "top " << x;
        EXPECT_EQ(map[size_t(b.h - 1) * b.w + x], 0) << "bottom " << x;
    }
    int holes = 0, moved = 0;
    for (uint8_t m : map) holes += m & 1, moved += (m & 4) ? 1 : 0;
    EXPECT_EQ(holes, 0);
    EXPECT_GT(moved, 0);
    for (uint32_t c : b.pixels) EXPECT_EQ(c, kGrey);
}

TEST(StructurePass, BacktrackKeepsItsColumnOnTies) {
    struct Case {
        int64_t above[3];
        int expected;
    };
    const Case cases[] = {
        {{5, 5, 5}, 1},  // all equal: stays
        {{5, 5, 9}, 1},  // left equal to the middle: stays
        {{4, 5, 4}, 0},  // left strictly smaller; right only equal to it
        {{5, 5, 4}, 2},  // right strictly smaller
        {{4, 5, 3}, 2},  // right smaller than the chosen left
    };
    for (const Case& c : cases) {
        // Three columns, two picture rows: table rows 0 (zeros), 1, 2.
        std::vector<int64_t> table = {0, 0, 0, c.above[0], c.above[1], c.above[2], 9, 9, 9};
        std::vector<int> path;
        // The path starts at column 1 in the bottom row, so only path[0] depends on the costs
        // above.
        SeamBacktrack(table, 3, 2, 1, path);
        ASSERT_EQ(path.size(), 2u);
        EXPECT_EQ(path[1], 1);
        EXPECT_EQ(path[0], c.expected) << c.above[0] << " " << c.above[1] << " " << c.above[2];
    }
    const int64_t row[] = {7, 3, 5, 3, 2, 2};
    // The first of equal minima wins, and the result is an index into the whole row, not an offset
    // from the start.
    EXPECT_EQ(SeamArgMin(row, 0, 3), 1);
    EXPECT_EQ(SeamArgMin(row, 2, 5), 4);
}

TEST(StructurePass, CropsCutTheRectangleRowMajor) {
    PixelWords src(20);
    BytePlane bytes(20);
    for (int i = 0; i < 20; ++i) src[size_t(i)] = uint32_t(i), bytes[size_t(i)] = uint8_t(i);
    PixelWords block;
    BytePlane bblock;
    // The first cell is 2 * 5 + 1 = 11, and the next row starts 5 later at 16.
    CropPixels(block, src, 5, QRect(1, 2, 3, 2));
    CropBytes(bblock, bytes, 5, QRect(1, 2, 3, 2));
    EXPECT_EQ(block, (PixelWords{11, 12, 13, 16, 17, 18}));
    EXPECT_EQ(bblock, (BytePlane{11, 12, 13, 16, 17, 18}));
}

} // namespace
} // namespace tq
