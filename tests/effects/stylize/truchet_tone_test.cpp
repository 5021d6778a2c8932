// Tone adaptation, the colour mix, the cell hash and the preview grid.
#include "effects/stylize/truchet_cells.h"
#include "effects/stylize/truchet_kinds.h"
#include "effects/stylize/truchet_preview.h"
#include "effects/stylize/truchet_tone.h"
#include "gfx/image.h"

#include <QPainter>

#include <gtest/gtest.h>

using namespace tq;

TEST(TruchetTone, AdaptationByKind) {
    TruchetTileSet arcs = MakeTruchetTile("a", tkArc, 2, 0.2f, 0.46f, 0.5f);
    arcs.EdgeWeight = 0.9f;
    const TruchetTileSet dark = AdaptTileToTone(arcs, 1.0f, 1.0f);
    EXPECT_FLOAT_EQ(dark.Weight, 0.35f);        // (1.45 + 0.3) x 0.2
    EXPECT_FLOAT_EQ(dark.EdgeWeight, 0.06f);    // 0.3 x 0.2, the tile's own replaced
    EXPECT_FLOAT_EQ(dark.Fill, 0.86f);          // 0.5 x (1.6 + 0.12)
    EXPECT_EQ(dark.Curvature, 0.46f);
    EXPECT_EQ(dark.Bands, 2);
    EXPECT_EQ(dark.Name, "a");
    // From tone 0 to tone 1 the weight factor goes from 0.3 to 1.75 and the fill factor from 0.12
    // to 1.72. The last argument scales the two line weights but not the fill, which stays 0.5 x
    // 0.12.
    const TruchetTileSet light = AdaptTileToTone(arcs, -4.0f, 2.0f);  // tone clamped to 0
    EXPECT_FLOAT_EQ(light.Weight, 0.12f);       // 0.3 x 0.2 x 2
    EXPECT_FLOAT_EQ(light.EdgeWeight, 0.12f);
    EXPECT_FLOAT_EQ(light.Fill, 0.06f);

    const TruchetTileSet none = AdaptTileToTone(arcs, 0.7f, 0.0f);
    EXPECT_EQ(none.Weight, 0.0f);
    EXPECT_EQ(none.EdgeWeight, 0.0f);

    const TruchetTileSet tri = DefaultTruchetTiles()[0];
    // For triangles the tone acts on the curvature, from 0 to 1, instead of the fill.
    EXPECT_EQ(AdaptTileToTone(tri, 1.0f, 1.0f).Curvature, 1.0f);
    EXPECT_EQ(AdaptTileToTone(tri, 0.0f, 1.0f).Curvature, 0.0f);
    EXPECT_EQ(AdaptTileToTone(tri, 1.0f, 1.0f).Fill, 1.0f);   // triangles keep their fill

    const TruchetTileSet petal = MakeTruchetTile("p", tkPetal, 1, 0.1f, 0.46f, 0.4f);
    // 0.46 x 1.75, the same factor that the arcs' weight gets at tone 1.
    EXPECT_FLOAT_EQ(AdaptTileToTone(petal, 1.0f, 1.0f).Curvature, 0.805f);
    EXPECT_EQ(AdaptTileToTone(petal, 1.0f, 1.0f).Fill, 0.4f);
    const TruchetTileSet beads = MakeTruchetTile("b", tkBeads, 1, 0.1f, 0.3f, 0.4f);
    EXPECT_EQ(AdaptTileToTone(beads, 1.0f, 1.0f).Fill, 0.4f);
    EXPECT_EQ(AdaptTileToTone(beads, 1.0f, 1.0f).Curvature, 0.3f);
    // A kind without fill stays without.
    EXPECT_EQ(AdaptTileToTone(MakeTruchetTile("d", tkDiagonal, 1, 0.1f, 0, 0), 1.0f, 1.0f).Fill, 0.0f);
}

TEST(TruchetTone, DarkerTonesCoverMore) {
    for (const TruchetTileSet& t : DefaultTruchetTiles()) {
        SCOPED_TRACE(t.Name.toStdString());
        EXPECT_LT(MeasureTileCoverage(AdaptTileToTone(t, 0.1f, 1.0f), 48),
                  MeasureTileCoverage(AdaptTileToTone(t, 0.9f, 1.0f), 48));
    }
}

TEST(TruchetTone, ColourMix) {
    // The cases fit a share of the second colour of a quarter at a fourth argument of 0.1 and half
    // at 0.2 and above, scaled by one minus the third argument. A third argument of 1 thus keeps
    // the first colour whole, and the last case gives 200 x 0.5 x 0.5 = 50, hex 32.
    EXPECT_EQ(MixTileColour(0xFF204060u, 0xFFFFFFFFu, 1.0f, 0.9f), 0xFF204060u);
    EXPECT_EQ(MixTileColour(0xFF000000u, 0xFFFFFFFFu, 0.0f, 0.2f), 0xFF808080u);  // 127.5 to even
    EXPECT_EQ(MixTileColour(0xFF000000u, 0x00000000u, 0.0f, 0.4f), 0xFF808080u);  // transparent: white paper
    EXPECT_EQ(MixTileColour(0x80000000u, 0xFFFFFFFFu, 0.0f, 0.1f), 0x80404040u);  // 63.75; alpha kept
    EXPECT_EQ(MixTileColour(0xFF000000u, 0xFF0000C8u, 0.5f, 1.0f), 0xFF000032u);  // a quarter toward blue 200
}

TEST(TruchetCells, HashChanceAndQuarter) {
    // Exact values, because orientations come from this hash: a change to it would turn tiles in
    // pictures drawn with the same seed.
    EXPECT_EQ(CellHash(0, 0, 0), 4266635394u);
    EXPECT_EQ(CellHash(1, 0, 0), 1831210657u);
    EXPECT_EQ(CellQuarter(CellHash(1, 0, 0)), 2);
    EXPECT_NE(CellHash(1, 1, 0), CellHash(1, 0, 1));
    // The results fit the hash modulo 1000 held against the chance in thousandths: 1499 gives 499,
    // under 500, and 1500 gives 500, which is not. Chances outside 0 to 1 act like the nearer end.
    EXPECT_TRUE(CellChance(1499, 0.5f));
    EXPECT_FALSE(CellChance(1500, 0.5f));
    EXPECT_FALSE(CellChance(0, 0.0f));
    EXPECT_TRUE(CellChance(999, 1.0f));
    EXPECT_TRUE(CellChance(999, 7.0f));
    EXPECT_FALSE(CellChance(0, -1.0f));
    for (int x = 0; x < 20; ++x) EXPECT_EQ(CellOrientation(5, x, 3, 0.0f), 0);
    // Full jitter takes the hashed quarter, the 2 found above for seed 1 at cell (0, 0).
    EXPECT_EQ(CellOrientation(1, 0, 0, 1.0f), 2);
}

TEST(TruchetPreview, ZeroColumnsAndRowsDrawOneCellOnTheShorterSide) {
    QImage img = MakeSurface(40, 20);
    QPainter p(&img);
    TruchetTileSet t = DefaultTruchetTiles()[0];
    t.Jitter = 0;
    // Leaves one 20 x 20 cell at the left of the 40 x 20 area. The other 20 columns must still be
    // painted in the second colour.
    DrawTruchetTilePreview(p, QRectF(0, 0, 40, 20), t, 0, 0, 0xFF000000u, 0xFF00FF00u, false);
    p.end();
    EXPECT_EQ(ConstRow(img, 2)[2], 0xFF000000u);    // the tile's filled corner
    EXPECT_EQ(ConstRow(img, 17)[17], 0xFF00FF00u);  // its open half
    EXPECT_EQ(ConstRow(img, 10)[30], 0xFF00FF00u);  // the strip beside the one cell
}

TEST(TruchetPreview, RampRunsFromLightToDark) {
    QImage img = MakeSurface(160, 64);
    QPainter p(&img);
    // Five columns by two rows make 32-pixel cells, the size the darkness sums below use. The last
    // argument turns on the ramp, which must run the same way in both rows.
    DrawTruchetTilePreview(p, QRectF(0, 0, 160, 64), DefaultTruchetTiles()[2], 5, 2, 0xFF000000u, 0xFFFFFFFFu, true);
    p.end();
    const auto darkness = [&](int col, int row) {
        double s = 0;
        for (int y = row * 32; y < row * 32 + 32; ++y)
            for (int x = col * 32; x < col * 32 + 32; ++x) s += 255 - PixG(ConstRow(img, y)[x]);
        return s;
    };
    EXPECT_LT(darkness(0, 0), darkness(4, 0));
    EXPECT_LT(darkness(0, 1), darkness(4, 1));
}
