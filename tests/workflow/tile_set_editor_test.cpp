// The tile-set panel's model without a window: the arrows over three columns (Right
// on the last tile and Down on the last row do nothing), "Random tile" drawing in its
// fixed order with the row's bounds (pinned with a scripted generator), never the
// weave, a triangle with one band and full fill, saving all tiles and loading back
// only the user's own, and which sliders each kind greys.
#include "workflow/tile_set_editor.h"

#include "effects/stylize/truchet_file.h"
#include "gfx/random.h"

#include <QTemporaryDir>

#include <deque>

#include <gtest/gtest.h>

namespace tq {
namespace {

// Hands out the scripted draws in order and records every bound asked for.
struct ScriptedRandom {
    std::deque<int32_t> draws;
    std::vector<int32_t> bounds;
    TileRandom Fn() {
        return [this](int32_t n) {
            bounds.push_back(n);
            EXPECT_FALSE(draws.empty()) << "an unexpected draw below " << n;
            if (draws.empty()) return 0;
            const int32_t v = draws.front();
            draws.pop_front();
            return v;
        };
    }
};

TEST(TileSetEditor, ArrowsMoveOverThreeColumnsAndStopAtTheEnds) {
    TileSetEditor e({});
    ASSERT_EQ(e.Tiles().size(), 15u);
    EXPECT_EQ(e.Selected(), 0);
    EXPECT_TRUE(e.Navigate(1, true));
    EXPECT_EQ(e.Selected(), 3);
    EXPECT_TRUE(e.Navigate(-1, true));
    EXPECT_EQ(e.Selected(), 0);
    e.SelectTile(14);
    EXPECT_FALSE(e.Navigate(1, false));  // Right on the last tile
    EXPECT_EQ(e.Selected(), 14);
    e.SelectTile(12);
    EXPECT_FALSE(e.Navigate(1, true));  // Down on the last row
    EXPECT_EQ(e.Selected(), 12);
    EXPECT_TRUE(e.Navigate(-1, true));
    EXPECT_EQ(e.Selected(), 9);
    e.SelectTile(99);
    EXPECT_EQ(e.Selected(), 9);
    EXPECT_EQ(e.Working().Name, e.Tiles()[9].Name);
}

TEST(TileSetEditor, RandomTileDrawsInItsOrderWithinTheRowsBounds) {
    TileSetEditor e({});
    ScriptedRandom r;
    // row 1, kind 2 (arc), bands 1 + 1, weight 18 + 10, (fill 0..0: no draw), jitter
    // 50 + 25, curvature 0.62, coin 0, nudge +5, seed.
    r.draws = {1, 2, 1, 10, 25, 3, 0, 15, 12345};
    e.RandomTile(r.Fn());
    EXPECT_EQ(r.bounds, (std::vector<int32_t>{6, 16, 2, 21, 51, 6, 2, 21, 2147483647}));
    const TruchetTileSet& t = e.Working();
    EXPECT_EQ(t.Kind, tkArc);
    EXPECT_EQ(t.Bands, 2);
    EXPECT_FLOAT_EQ(t.Weight, 0.28f);
    EXPECT_FLOAT_EQ(t.Fill, 0.0f);
    EXPECT_FLOAT_EQ(t.Jitter, 0.75f);
    EXPECT_FLOAT_EQ(t.Curvature, 0.67f);
    EXPECT_EQ(t.Seed, 12345);
    EXPECT_EQ(t.EdgeWeight, 0.0f);
    EXPECT_EQ(e.Selected(), -1);
    // Row 5 with the coin 1 (no nudge); kind 10 is the beads (the weave is left out):
    // full fill.
    r.bounds.clear();
    r.draws = {5, 10, 7, 0, 0, 100, 5, 1, 7};
    e.RandomTile(r.Fn());
    EXPECT_EQ(r.bounds, (std::vector<int32_t>{6, 16, 8, 41, 101, 101, 6, 2, 2147483647}));
    EXPECT_EQ(e.Working().Kind, tkBeads);
    EXPECT_EQ(e.Working().Bands, 8);
    EXPECT_FLOAT_EQ(e.Working().Fill, 1.0f);
    EXPECT_FLOAT_EQ(e.Working().Weight, 0.0f);  // filled: thin lines stay
    EXPECT_FLOAT_EQ(e.Working().Curvature, 1.0f);
    // Kind 1 (diagonal) at weight 0: at least 0.05.
    r.draws = {5, 1, 0, 0, 0, 0, 0, 1, 7};
    e.RandomTile(r.Fn());
    EXPECT_EQ(e.Working().Kind, tkDiagonal);
    EXPECT_FLOAT_EQ(e.Working().Weight, 0.05f);
    // An arc without weight or fill gets 0.1.
    r.draws = {5, 2, 0, 0, 0, 0, 0, 1, 7};
    e.RandomTile(r.Fn());
    EXPECT_FLOAT_EQ(e.Working().Weight, 0.1f);
}

TEST(TileSetEditor, RandomTilesAreNeverTheWeaveAndTrianglesHaveOneBandAndFullFill) {
    LcgRandom gen{20261218u};
    TileSetEditor e({});
    int triangles = 0;
    for (int i = 0; i < 3000; ++i) {
        e.RandomTile([&](int32_t n) { return gen.Next(n); });
        ASSERT_NE(e.Working().Kind, tkWeave);
        if (e.Working().Kind == tkTriangle) {
            ++triangles;
            EXPECT_EQ(e.Working().Bands, 1);
            EXPECT_FLOAT_EQ(e.Working().Fill, 1.0f);
        }
    }
    EXPECT_GT(triangles, 0);
}

TEST(TileSetEditor, SavingWritesEveryTileAndLoadingBackAddsOnlyTheOwnOnes) {
    QTemporaryDir dir;
    TileSetEditor e({});
    e.SelectTile(2);
    e.AddWorking(QStringLiteral("Arc"));
    EXPECT_EQ(e.Tiles().back().Name, QStringLiteral("Arc 1"));
    EXPECT_EQ(e.Selected(), 15);
    const QString path = dir.filePath(QStringLiteral("tiles.tqt"));
    ASSERT_TRUE(e.Save(path));
    std::vector<TruchetTileSet> read;
    ASSERT_TRUE(LoadTruchetTileSet(path, read));
    EXPECT_EQ(read.size(), 16u);
    TileSetEditor fresh({});
    ASSERT_TRUE(fresh.Load(path));
    ASSERT_EQ(fresh.Tiles().size(), 16u);
    EXPECT_EQ(fresh.OwnTiles().size(), 1u);
    EXPECT_EQ(fresh.OwnTiles()[0].Name, QStringLiteral("Arc 1"));
    EXPECT_EQ(fresh.Selected(), 15);
    // A file with nothing usable changes nothing.
    QFile bad(dir.filePath(QStringLiteral("bad.tqt")));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("not a tile set\n");
    bad.close();
    EXPECT_FALSE(fresh.Load(bad.fileName()));
    EXPECT_EQ(fresh.Tiles().size(), 16u);
    // A file above the reader's cap (sparse) is refused unread.
    QFile huge(dir.filePath(QStringLiteral("huge.tqt")));
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
    ASSERT_TRUE(huge.resize(kTruchetFileMaxBytes + 1));
    huge.close();
    EXPECT_FALSE(fresh.Load(huge.fileName()));
    EXPECT_EQ(fresh.Tiles().size(), 16u);
    // Saving into a folder that is a file fails.
    EXPECT_FALSE(e.Save(dir.filePath(QStringLiteral("tiles.tqt/x.tqt"))));
}

TEST(TileSetEditor, RestoredValuesWinOverTheTilesAndSlidersRoundTheirPercent) {
    TileSetEditor e({});
    TruchetTileSet w = e.Tiles()[4];
    w.Weight = 0.123f;
    w.Jitter = 0.5f;
    e.Restore(w);
    EXPECT_EQ(e.Selected(), 4);
    EXPECT_FLOAT_EQ(e.Working().Weight, 0.12f);
    EXPECT_EQ(e.Sliders().weight, 12);
    TileSliders s = e.Sliders();
    s.bands = 5;
    e.SetSliders(s);
    EXPECT_EQ(e.Working().Bands, 5);
}

TEST(TileSetEditor, SlidersGreyPerKind) {
    struct Case {
        TruchetKind kind;
        TileSliderUse use;
    };
    const Case cases[] = {
        {tkTriangle, {false, true, true}}, {tkDiagonal, {true, false, false}}, {tkStep, {true, false, false}},
        {tkSaw, {true, true, false}},      {tkHatch, {true, false, false}},    {tkWeave, {true, false, false}},
        {tkBeads, {true, false, true}},    {tkSpiral, {true, true, false}},    {tkPinwheel, {true, true, false}},
        {tkFan, {true, true, false}},      {tkArc, {true, true, true}},        {tkPetal, {true, true, true}},
    };
    for (const Case& c : cases) EXPECT_EQ(SliderUseFor(c.kind), c.use) << int(c.kind);
}

} // namespace
} // namespace tq
