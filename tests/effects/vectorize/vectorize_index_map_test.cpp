// Vectorize index map: the quantize pass through the cell table and the hysteresis
// pass with its thin-line guard.
#include "effects/vectorize/vectorize_index_map.h"
#include "effects/vectorize/vectorize_palette.h"

#include <gtest/gtest.h>

using namespace tq;

namespace {

uint32_t Opaque(int r, int g, int b) {
    return 0xFF000000u | (static_cast<uint32_t>(r) << 16) | (static_cast<uint32_t>(g) << 8) | static_cast<uint32_t>(b);
}

void SetEntry(VectorizeRunState& s, int k, int r, int g, int b) {
    s.palR[k] = static_cast<uint8_t>(r);
    s.palG[k] = static_cast<uint8_t>(g);
    s.palB[k] = static_cast<uint8_t>(b);
}

// A w x h state whose pixels all have colour (100, 100, 100) and whose index map is
// `indices` (row-major).
VectorizeRunState Field(int w, int h, std::vector<uint8_t> indices) {
    VectorizeRunState s;
    s.w = w;
    s.h = h;
    s.rgbBuf.assign(static_cast<size_t>(w) * h, Opaque(100, 100, 100));
    s.srcBuf = s.rgbBuf;
    s.indexMap = std::move(indices);
    return s;
}

TEST(VectorizeIndexMap, QuantizeFollowsSourceAlpha) {
    VectorizeRunState s;
    s.w = 4;
    s.h = 1;
    s.rgbBuf = {Opaque(10, 20, 30), Opaque(10, 20, 30), Opaque(10, 20, 30), 0};
    s.srcBuf = {0x7F000000u, 0x80000000u, 0xFF000000u, 0xFF000000u};
    s.wuTag.assign(kColourCells, 0);
    s.wuTag[static_cast<size_t>(ColourCell(Rgb8{10, 20, 30}))] = 7;
    QuantizePass(s);
    EXPECT_EQ(s.indexMap, (std::vector<uint8_t>{kNoColour, 7, 7, kNoColour}));
    EXPECT_TRUE(s.wuTag.empty());
}

TEST(VectorizeIndexMap, QuantizeUndoesPremultiplication) {
    VectorizeRunState s;
    s.w = 1;
    s.h = 1;
    s.rgbBuf = {0x80320A0Fu};  // (50, 10, 15) at alpha 128 -> (99, 19, 29)
    s.srcBuf = {0xFF000000u};
    s.wuTag.assign(kColourCells, 0);
    s.wuTag[static_cast<size_t>(ColourCell(Rgb8{99, 19, 29}))] = 3;
    QuantizePass(s);
    EXPECT_EQ(s.indexMap[0], 3);
}

// A lone pixel of entry 0 among 8 of entry 1: it moves when entry 1 is at most 9000
// worse for its colour.
TEST(VectorizeIndexMap, LonePixelMovesWithin9000) {
    struct Case { int c[3], k[3]; bool moves; } cases[] = {
        {{100, 100, 101}, {100, 112, 153}, true},   // 9003 - 3 = 9000
        {{100, 100, 100}, {103, 143, 123}, false},  // 9001 - 0
    };
    for (const auto& c : cases) {
        VectorizeRunState s = Field(3, 3, {1, 1, 1, 1, 0, 1, 1, 1, 1});
        SetEntry(s, 0, c.c[0], c.c[1], c.c[2]);
        SetEntry(s, 1, c.k[0], c.k[1], c.k[2]);
        HysteresisPass(s);
        EXPECT_EQ(s.indexMap[4], c.moves ? 1 : 0);
    }
}

TEST(VectorizeIndexMap, CountsAgainstOwnNeighbours) {
    // Three own neighbours along the top row (no opposite pair) and the others of entry 1
    // or without colour.
    struct Case { std::vector<uint8_t> map; int expected; } cases[] = {
        {{0, 0, 0, 1, 0, 1, 1, 1, 1}, 1},            // 5 >= 3 + 2
        {{0, 0, 0, 1, 0, 1, 1, 1, kNoColour}, 0},    // 4 < 3 + 2
        {{0, 1, 0, 1, 0, 1, 1, 0, 1}, 1},            // own at (-1,-1), (+1,-1), (0,+1): no pair
        {{0, 1, 1, 1, 0, 1, 1, 1, 0}, 0},            // own pair (-1,-1)/(+1,+1): kept
    };
    for (const auto& c : cases) {
        VectorizeRunState s = Field(3, 3, c.map);
        SetEntry(s, 0, 100, 100, 100);
        SetEntry(s, 1, 100, 110, 100);
        HysteresisPass(s);
        EXPECT_EQ(s.indexMap[4], c.expected);
    }
}

TEST(VectorizeIndexMap, ThinLinesAreKept) {
    // A one-pixel diagonal of entry 0 through a field of entry 1, and a vertical line.
    std::vector<uint8_t> diagonal(25, 1), vertical(25, 1);
    for (int i = 0; i < 5; ++i) {
        diagonal[static_cast<size_t>(i * 5 + i)] = 0;
        vertical[static_cast<size_t>(i * 5 + 2)] = 0;
    }
    for (const auto& map : {diagonal, vertical}) {
        VectorizeRunState s = Field(5, 5, map);
        SetEntry(s, 0, 100, 100, 100);
        SetEntry(s, 1, 100, 110, 100);
        HysteresisPass(s);
        EXPECT_EQ(s.indexMap, map);
    }
}

TEST(VectorizeIndexMap, EqualCountsTakeTheLowerEntry) {
    // Own entry 2; entry 3 fills the first four neighbours, entry 1 the last four.
    VectorizeRunState s = Field(3, 3, {3, 3, 3, 3, 2, 1, 1, 1, 1});
    SetEntry(s, 1, 100, 104, 100);
    SetEntry(s, 2, 100, 100, 100);
    SetEntry(s, 3, 100, 96, 100);
    HysteresisPass(s);
    EXPECT_EQ(s.indexMap[4], 1);
}

TEST(VectorizeIndexMap, BordersStayAndTheSourceIsFrozen) {
    // A corner pixel of another entry stays; the pair inside moves, and the frozen copy
    // keeps the map as it was.
    VectorizeRunState s = Field(4, 3, {0, 1, 1, 1,
                                       1, 0, 0, 1,
                                       1, 1, 1, 1});
    SetEntry(s, 0, 100, 100, 100);
    SetEntry(s, 1, 100, 110, 100);
    HysteresisPass(s);
    EXPECT_EQ(s.indexMap[0], 0);
    // The left one has two own neighbours and six of entry 1, the right one one and seven.
    EXPECT_EQ(s.indexMap[5], 1);
    EXPECT_EQ(s.indexMap[6], 1);
    EXPECT_EQ(s.hystSrc[5], 0);
}

} // namespace
