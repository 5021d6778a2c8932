// Vectorize tracing: loops along pixel corners, junctions and shared arcs.
#include "effects/vectorize/vectorize_regions.h"
#include "effects/vectorize/vectorize_tracing.h"

#include <gtest/gtest.h>

using namespace tq;

namespace {

// Fills in only the size and what LabelRegions derives from the map, which lists palette values
// row by row and so needs w * h entries.
VectorizeRunState Labelled(int w, int h, const std::vector<uint8_t>& map) {
    VectorizeRunState s;
    s.w = w;
    s.h = h;
    LabelRegions(s, map);
    return s;
}

using Pts = std::vector<LatticePoint>;

TEST(VectorizeArcs, KeyIsFnv1aOverXAndY) {
    EXPECT_EQ(ArcKey(Pts{{0, 0}, {1, 0}, {1, 1}}), 4030077291805185570ull);
    EXPECT_EQ(ArcKey(Pts{{-1, 2}}), 94448226179066244ull);  // X as unsigned 32-bit
    // With no points nothing is mixed in, so the key is the 64-bit FNV-1a starting value itself.
    EXPECT_EQ(ArcKey(Pts{}), 14695981039346656037ull);
}

// Interning gives one id to an outline whichever way it was walked. An open arc may be turned
// round in place, with the flag telling the caller; a ring may also have its starting point moved.
TEST(VectorizeArcs, CanonicalDirectionAndRotation) {
    ArcTable table;
    Pts backwards{{2, 0}, {1, 0}, {0, 0}};
    bool reversed = false;
    const int32_t a = table.InternOpen(backwards, reversed);
    EXPECT_TRUE(reversed);
    EXPECT_EQ(backwards, (Pts{{0, 0}, {1, 0}, {2, 0}}));
    Pts forwards{{0, 0}, {1, 0}, {2, 0}};
    EXPECT_EQ(table.InternOpen(forwards, reversed), a);
    EXPECT_FALSE(reversed);
    // Both directions read the same here, and such a tie has to count as not reversed.
    Pts palindrome{{0, 0}, {1, 1}, {0, 0}};
    table.InternOpen(palindrome, reversed);
    EXPECT_FALSE(reversed);

    // The ring starts at (1,1) and is stored from (0,0) on. The second ring below runs the
    // opposite way round the same four corners and must find the same id, which leaves three arcs:
    // line, palindrome and ring.
    const int32_t ring = table.InternClosed(Pts{{1, 1}, {0, 1}, {0, 0}, {1, 0}});
    EXPECT_EQ(table.Arcs()[static_cast<size_t>(ring)].pts, (Pts{{0, 0}, {1, 0}, {1, 1}, {0, 1}}));
    EXPECT_TRUE(table.Arcs()[static_cast<size_t>(ring)].closed);
    EXPECT_EQ(table.InternClosed(Pts{{0, 0}, {0, 1}, {1, 1}, {1, 0}}), ring);
    EXPECT_EQ(table.Arcs().size(), 3u);
}

TEST(VectorizeTracing, OnePixelRegionSharesItsRingWithTheHole) {
    VectorizeRunState s = Labelled(3, 3, {0, 0, 0, 0, 1, 0, 0, 0, 0});
    BoundaryTracer t(s);
    t.TraceAll();
    ASSERT_EQ(t.Loops().size(), 3u);  // outer ring, the pixel, the hole
    EXPECT_EQ(t.Arcs().Arcs().size(), 2u);
    const auto& loops = t.Loops();
    EXPECT_EQ(loops[0].region, 0);
    EXPECT_EQ(loops[1].region, 1);
    EXPECT_EQ(loops[2].region, 0);
    ASSERT_EQ(loops[1].arcs.size(), 1u);
    ASSERT_EQ(loops[2].arcs.size(), 1u);
    EXPECT_EQ(loops[1].arcs[0].arcId, loops[2].arcs[0].arcId);
    // InternClosed returns an id and no direction, so the hole's flag stays false although it
    // shares the pixel's ring.
    EXPECT_FALSE(loops[2].arcs[0].reversed);
    const VectArc& ring = t.Arcs().Arcs()[static_cast<size_t>(loops[1].arcs[0].arcId)];
    EXPECT_TRUE(ring.closed);
    EXPECT_EQ(ring.pts, (Pts{{1, 1}, {2, 1}, {2, 2}, {1, 2}}));
    // Only turning points are kept: the outline is 12 pixel edges long but is stored as 4 corners.
    EXPECT_EQ(t.Arcs().Arcs()[static_cast<size_t>(loops[0].arcs[0].arcId)].pts,
              (Pts{{0, 0}, {3, 0}, {3, 3}, {0, 3}}));
}

// The border's ends (1,0) and (1,1) are junctions, so each loop splits into its own outline and
// the shared edge: four arc uses, three stored arcs.
TEST(VectorizeTracing, SharedBoundaryIsOneArcWalkedBothWays) {
    VectorizeRunState s = Labelled(2, 1, {4, 9});
    BoundaryTracer t(s);
    t.TraceAll();
    ASSERT_EQ(t.Loops().size(), 2u);
    EXPECT_EQ(t.Arcs().Arcs().size(), 3u);  // the left outline, the shared edge, the right outline
    int sharedId = -1;
    for (size_t i = 0; i < t.Arcs().Arcs().size(); ++i)
        if (t.Arcs().Arcs()[i].pts == Pts{{1, 0}, {1, 1}}) sharedId = static_cast<int>(i);
    ASSERT_GE(sharedId, 0);
    int forwards = 0, backwards = 0;
    for (const RawLoop& loop : t.Loops())
        for (const ArcInstance& a : loop.arcs)
            if (a.arcId == sharedId) (a.reversed ? backwards : forwards)++;
    EXPECT_EQ(forwards, 1);
    EXPECT_EQ(backwards, 1);
}

TEST(VectorizeTracing, Junctions) {
    // Two regions side by side: where their border meets the picture edge.
    VectorizeRunState edge = Labelled(4, 2, {0, 0, 1, 1, 0, 0, 1, 1});
    BoundaryTracer e(edge);
    // At (2,0) the outside and both regions meet, three values in all. At (1,0) and (2,1) just two
    // values meet along a straight border.
    EXPECT_TRUE(e.IsJunctionVertex(2, 0));
    EXPECT_TRUE(e.IsJunctionVertex(2, 2));
    EXPECT_FALSE(e.IsJunctionVertex(1, 0));
    EXPECT_FALSE(e.IsJunctionVertex(2, 1));
    EXPECT_FALSE(e.IsJunctionVertex(0, 0));  // picture corner: the outside and one region
    // Diagonal pixels of one colour are separate regions: four values around the corner.
    VectorizeRunState diagonal = Labelled(2, 2, {5, 7, 7, 5});
    EXPECT_EQ(diagonal.regionCount, 4);
    EXPECT_TRUE(BoundaryTracer(diagonal).IsJunctionVertex(1, 1));
    // A checkerboard crossing of two labels.
    VectorizeRunState crossing;
    // The label map is set by hand because LabelRegions would give the diagonal pixels separate
    // labels. Two labels that cross still make a junction, so counting distinct values is not
    // enough; the single odd pixel in the next map is a plain turn.
    crossing.w = 2;
    crossing.h = 2;
    crossing.labelMap = {0, 1, 1, 0};
    EXPECT_TRUE(BoundaryTracer(crossing).IsJunctionVertex(1, 1));
    crossing.labelMap = {0, 1, 0, 0};
    EXPECT_FALSE(BoundaryTracer(crossing).IsJunctionVertex(1, 1));
}

TEST(VectorizeTracing, ColourlessRegionsAreNotTracedAndEveryLoopOnce) {
    VectorizeRunState s = Labelled(4, 3, {kNoColour, 1, 1, kNoColour,
                                          1, 2, 2, 1,
                                          1, 1, 1, 1});
    BoundaryTracer t(s);
    t.TraceAll();
    // Region of 1 (one loop: it surrounds 2 on three sides and reaches the top), region of 2.
    int loopsOf[8] = {};
    // Region ids index an array of eight, so the map may not label more than that. The two 1s in
    // the top row touch the lower 1s only at corners and therefore form a region of their own.
    for (const RawLoop& loop : t.Loops()) ++loopsOf[loop.region];
    for (int r = 0; r < s.regionCount; ++r)
        EXPECT_EQ(loopsOf[r], s.regionPal[static_cast<size_t>(r)] == kNoColour ? 0 : 1) << r;
}

} // namespace
