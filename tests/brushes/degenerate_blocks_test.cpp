// Every fill routine ends on degenerate blocks: one pixel wide or high, all hole, one
// colour, no hole.
#include "brushes/chamfer_distance.h"
#include "brushes/patch_fill.h"
#include "brushes/region_model.h"
#include "brushes/structure_lines.h"
#include "brushes/structure_pass.h"
#include "gfx/exceptions.h"

#include <gtest/gtest.h>

namespace tq {
namespace {

// One uniform block and its hole. With neither allHole nor noHole set, the test cuts a hole from
// the middle third.
struct Degenerate {
    const char* name;
    int w, h;
    bool allHole;
    bool noHole;
    bool raises;  // the fill finds targets but no donor
};

TEST(DegenerateBlocks, EveryRoutineEnds) {
    const Degenerate cases[] = {
        {"one pixel", 1, 1, true, false, false},
        {"one column", 1, 50, false, false, false},
        {"one row", 50, 1, false, false, false},
        {"all hole", 40, 40, true, false, true},
        {"one colour, no hole", 40, 40, false, true, false},
        {"one colour", 40, 40, false, false, false},
    };
    for (const Degenerate& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t n = size_t(c.w) * c.h;
        PixelWords px(n, 0xFF336699u);
        BytePlane hole(n, c.allHole ? 1 : 0), excluded(n, 0);
        // The max keeps the hole at least one pixel wide and high: a side of 1 gives 0 to 0, a
        // side of 50 gives 16 to 32 and a side of 40 gives 13 to 25.
        if (!c.allHole && !c.noHole)
            for (int y = c.h / 3; y < std::max(c.h / 3 + 1, 2 * c.h / 3); ++y)
                for (int x = c.w / 3; x < std::max(c.w / 3 + 1, 2 * c.w / 3); ++x) hole[size_t(y) * c.w + x] = 1;
        const int width = HoleWidth(hole.data(), c.w, c.h);
        EXPECT_GE(width, 1);

        // StructurePass gets a copy, because the calls below need the untouched block and the last
        // check compares with it.
        PixelWords moved = px;
        BytePlane map;
        StructurePass(moved, hole, excluded, c.w, c.h, width, map, nullptr);
        EXPECT_EQ(map.size(), n);

        std::vector<FillSegment> segs;
        DetectStructureLines(segs, px, hole, c.w, c.h, width, {});
        // A block of one colour has no edges, so no line may be found; the empty list then goes
        // into PatchFill.
        EXPECT_TRUE(segs.empty());

        BytePlane p0, lab;
        Feature c1{}, c2{};
        // One colour cannot be split into two regions, so false is the expected answer and the
        // outputs are not read.
        EXPECT_FALSE(Regions(px.data(), hole.data(), c.w, c.h, width, nullptr, p0, lab, c1, c2));

        PixelWords filled = px;
        if (c.raises) {
            // With all 40 x 40 pixels in the hole there is nothing to copy from. The single pixel
            // is all hole too, but is expected to come back unchanged without a throw.
            EXPECT_THROW(PatchFill(filled, hole, excluded, c.w, c.h, width, segs, {}, nullptr), Exception);
        } else {
            PatchFill(filled, hole, excluded, c.w, c.h, width, segs, {}, nullptr);
            EXPECT_EQ(filled, px);  // one colour in, the same colour out
        }
    }
}

TEST(PatchFill, NeuralStartFillsFromTheNeuralColours) {
    const int w = 90, h = 80;
    PixelWords px(size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) px[size_t(y) * w + x] = 0xFF000000u | uint32_t((3 * x + y) % 256);
    BytePlane hole(px.size(), 0), excluded(px.size(), 0);
    // The hole is 12 wide and 20 high, and its pixels are magenta. The field around it varies in
    // blue alone, so any magenta in the result would be a hole pixel that was not filled.
    for (int y = 30; y < 50; ++y)
        for (int x = 40; x < 52; ++x) hole[size_t(y) * w + x] = 1, px[size_t(y) * w + x] = 0xFFFF00FFu;
    PixelWords net = px;
    for (size_t i = 0; i < net.size(); ++i)
        if (hole[i]) net[i] = 0xFF000080u;
    PixelWords a = px, b = px;
    PatchFill(a, hole, excluded, w, h, 12, {}, net, nullptr);
    PatchFill(b, hole, excluded, w, h, 12, {}, net, nullptr);
    // Two fills of the same input must agree pixel for pixel, so the search may not depend on
    // state left by an earlier run.
    EXPECT_EQ(a, b);
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_NE(a[i], 0xFFFF00FFu);
        if (!hole[i]) {
            EXPECT_EQ(a[i], px[i]);
        }
    }
}

} // namespace
} // namespace tq
