// Effect 504 (Truchet tiles): grid, tile choice, orientation, composite and previews.
#include "effects/effect_test_pictures.h"
#include "effects/stylize/truchet_cells.h"
#include "effects/stylize/truchet_drawing.h"
#include "effects/stylize/truchet_kinds.h"
#include "effects/stylize/truchet_tiles_effect.h"
#include "engine/effect_context.h"
#include "engine/fake_host.h"
#include "gfx/image.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <array>

using namespace tq;
using tq::testing::Flat;
using tq::testing::Photo;

namespace {

// A host that can hand the effect a stored tile. While chosen is false, StoredTruchet leaves the
// caller's tile as it was. The tests never pass the host on, so it must be in scope when RunTiles
// is called.
class TileHost : public tq::testing::FakeHost {
public:
    bool chosen = false;
    TruchetTileSet tile;
    bool StoredTruchet(TruchetTileSet& t) override {
        if (chosen) t = tile;
        return chosen;
    }
};

QImage RunTiles(const SharedPicture& src, std::array<int, 5> p, bool preview = false) {
    QImage dest = MakeSurface(src->width(), src->height());
    TruchetTiles(src, dest, p[0], p[1], p[2], p[3], p[4], preview);
    return dest;
}

// The first slider gives 20-pixel cells at 10; the last is the strength, where 0 brings back the
// source. Pixel positions in the tests below rest on the 20.
constexpr std::array<int, 5> kDefaults = {10, 50, 70, 50, 100};

QImage Block(const QImage& img, int x, int y, int side) { return img.copy(x, y, side, side); }

// 6 x 6 block darkness of a square picture of side 48.
std::vector<float> BlockDarkness(const QImage& img) {
    // One value per 8 x 8 block, row by row: 0 for white, 1 for black, read from the green channel
    // alone. The loops do not look at the picture's size, so it must be at least 48 x 48.
    std::vector<float> v(36);
    for (int by = 0; by < 6; ++by)
        for (int bx = 0; bx < 6; ++bx) {
            double s = 0;
            for (int y = by * 8; y < by * 8 + 8; ++y)
                for (int x = bx * 8; x < bx * 8 + 8; ++x) s += (255 - PixG(ConstRow(img, y)[x])) / 255.0;
            v[by * 6 + bx] = float(s / 64);
        }
    return v;
}

} // namespace

TEST(TruchetTilesEffect, SameInputGivesTheSamePicture) {
    const SharedPicture src = Photo("camera.png", 120);
    const QImage a = RunTiles(src, kDefaults);
    EXPECT_EQ(a, RunTiles(src, kDefaults));
    EXPECT_NE(a, RunTiles(src, {10, 50, 70, 90, 100}));
    for (int y = 0; y < a.height(); y += 7)
        for (int x = 0; x < a.width(); x += 7) ASSERT_EQ(PixA(ConstRow(a, y)[x]), 255);
}

TEST(TruchetTilesEffect, ZeroStrengthShowsTheSource) {
    const SharedPicture src = Photo("camera.png", 80);
    EXPECT_EQ(RunTiles(src, {10, 50, 70, 50, 0}), *src);
    // A picture with transparency lies on transparency.
    QImage half = src->copy();
    // Columns 0 to 29 lose colour and alpha. With 20-pixel cells the first column of cells is then
    // fully transparent and the second is cut at its middle.
    for (int y = 0; y < half.height(); ++y)
        for (int x = 0; x < 30; ++x) reinterpret_cast<uint32_t*>(half.scanLine(y))[x] = 0;
    const SharedPicture alpha = MakeImage(half);
    EXPECT_EQ(RunTiles(alpha, {10, 50, 70, 50, 0}), *alpha);
    // At full strength transparent cells stay transparent, the others are tiled.
    const QImage tiled = RunTiles(alpha, kDefaults);
    EXPECT_EQ(ConstRow(tiled, 30)[5], 0u);
    EXPECT_EQ(ConstRow(tiled, 30)[15], 0u);
    EXPECT_EQ(PixA(ConstRow(tiled, 30)[60]), 255);
    EXPECT_EQ(RunTiles(Flat(40, 30, 0x00000000), kDefaults), MakeSurface(40, 30));
}

TEST(TruchetTilesEffect, TinyOrMissingPicturesLeaveDestAlone) {
    QImage dest = MakeSurface(1, 5);
    // A marker colour, so that a write to the checked pixel shows. The null source below must
    // leave it alone too.
    dest.fill(0xFF123456u);
    TruchetTiles(Flat(1, 5, 0xFF808080), dest, 10, 50, 70, 50, 100, false);
    EXPECT_EQ(ConstRow(dest, 0)[0], 0xFF123456u);
    TruchetTiles(nullptr, dest, 10, 50, 70, 50, 100, false);
    EXPECT_EQ(ConstRow(dest, 0)[0], 0xFF123456u);
}

TEST(TruchetTilesEffect, CellSizeFollowsTheFirstSlider) {
    // 470 pixels hold the largest case: with 150-pixel cells the blocks end at 2 x 150 + 1 + 148 =
    // 449. The flat grey gives the cells the same tone.
    const SharedPicture grey = Flat(470, 470, 0xFF707070);
    TileHost host;
    host.chosen = true;
    host.tile = DefaultTruchetTiles()[0];
    host.tile.Jitter = 0;  // every cell alike
    for (auto [p1, cell] : {std::pair{0, 6}, std::pair{10, 20}, std::pair{100, 150}}) {
        SCOPED_TRACE(p1);
        const QImage out = RunTiles(grey, {p1, 50, 70, 50, 100});
        // The blocks leave out a one-pixel rim, where a cell meets its neighbours. Equal blocks
        // one cell apart show the period; the block shifted by one pixel has to differ, or a plain
        // picture would pass.
        EXPECT_EQ(Block(out, cell + 1, cell + 1, cell - 2), Block(out, 2 * cell + 1, cell + 1, cell - 2));
        EXPECT_EQ(Block(out, cell + 1, cell + 1, cell - 2), Block(out, cell + 1, 2 * cell + 1, cell - 2));
        EXPECT_NE(Block(out, cell + 1, cell + 1, cell - 2), Block(out, cell + 2, cell + 1, cell - 2));
    }
}

TEST(TruchetTilesEffect, UniformPictureTakesHashedQuartersForJitteredCells) {
    const SharedPicture grey = Flat(200, 200, 0xFF707070);
    TileHost host;
    host.chosen = true;
    host.tile = DefaultTruchetTiles()[0];  // seed 1, jitter 1
    const QImage out = RunTiles(grey, kDefaults);
    // Interior cells (the outer ones meet the picture's edge) that hash to the same
    // quarter look alike, cells of different quarters do not.
    QImage byQuarter[4];
    int seen = 0;
    for (int row = 1; row < 9; ++row)
        for (int col = 1; col < 9; ++col) {
            // Repeats the choice expected of the effect: seed 1 with the cell's column and row. At
            // jitter 1 the chance is certain, so o is the hashed quarter.
            const uint32_t h = CellHash(1, col, row);
            const int o = CellChance(h, 1.0f) ? CellQuarter(h) : 0;
            const QImage b = Block(out, col * 20 + 1, row * 20 + 1, 18);
            if (byQuarter[o].isNull()) {
                byQuarter[o] = b;
                ++seen;
            } else {
                EXPECT_EQ(b, byQuarter[o]) << col << "," << row;
            }
        }
    // An assertion, because a quarter that never came up would leave a null image and make the
    // comparisons below meaningless.
    ASSERT_EQ(seen, 4);
    for (int a = 0; a < 4; ++a)
        for (int b = a + 1; b < 4; ++b) EXPECT_NE(byQuarter[a], byQuarter[b]);
    // A fixed seed changes the orientations.
    SetFixedSeed(true, 777);
    const QImage seeded = RunTiles(grey, kDefaults);
    // The fixed seed outlives the run, so it is switched off before anything else is drawn;
    // otherwise later runs would use 777 as well.
    SetFixedSeed(false, 0);
    EXPECT_NE(seeded, out);
}

TEST(TruchetTilesEffect, PreviewDrawsTheTilesOfTheFullRun) {
    const SharedPicture src = Photo("camera.png", 200);
    const QImage full = RunTiles(src, kDefaults);
    TileHost host;
    // Must equal the crop's corner, so that cells keep the column and row they have in the full
    // picture. Global pixel (41, 21) is then crop pixel (4, 9).
    host.previewStart = QPoint(37, 12);
    const SharedPicture crop = MakeSubset(src, QRect(37, 12, 100, 80));
    // The flag belongs to the thread's context and not to one call, so it is taken back right
    // after the run.
    ThreadEffectContext().isPreview = true;
    const QImage part = RunTiles(crop, kDefaults, true);
    ThreadEffectContext().isPreview = false;
    // Cells wholly inside the crop: global columns 2..5 and rows 1..3, less the half
    // pixel where they meet the cut cells.
    for (int y = 21; y < 79; ++y)
        for (int x = 41; x < 119; ++x)
            ASSERT_EQ(ConstRow(part, y - 12)[x - 37], ConstRow(full, y)[x]) << x << "," << y;
}

TEST(TruchetTilesEffect, DarkerPicturesGiveDarkerTiles) {
    const auto mean = [](const QImage& img) {
        double s = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) s += PixG(ConstRow(img, y)[x]);
        return s / (img.width() * img.height());
    };
    const double light = mean(RunTiles(Flat(100, 100, 0xFFC8C8C8), kDefaults));
    const double mid = mean(RunTiles(Flat(100, 100, 0xFF808080), kDefaults));
    const double dark = mean(RunTiles(Flat(100, 100, 0xFF303030), kDefaults));
    EXPECT_GT(light, mid);
    EXPECT_GT(mid, dark);
}

TEST(TruchetOrientation, TemplatesMatchTheTileDrawnInEachOrientation) {
    const TruchetTileSet tile = MakeTruchetTile("k", tkTriangle, 1, 0.1f, 0.7f, 1.0f);
    TruchetTemplates templates;
    BuildOrientationTemplates(templates, tile, 6);
    ASSERT_EQ(templates[0].size(), 36u);
    double sq = 0, sum = 0;
    for (float v : templates[0]) {
        sq += v * v;
        sum += v;
    }
    // Zero sum and unit square sum mean that a template holds the pattern's shape without its mean
    // darkness or contrast.
    EXPECT_NEAR(sq, 1.0, 1e-4);
    EXPECT_NEAR(sum, 0.0, 1e-4);
    for (int o = 0; o < 4; ++o) {
        QImage img = MakeSurface(48, 48);
        img.fill(0xFFFFFFFFu);
        QPainter p(&img);
        DrawTruchetCell(p, QRectF(0, 0, 48, 48), tile, o, 0xFF000000u, 0xFFFFFFFFu);
        p.end();
        std::vector<float> v = BlockDarkness(img);
        // The cell is drawn black on white at 8 pixels per template value, measured, and must be
        // recognised in the orientation it was drawn in.
        EXPECT_EQ(ChooseOrientation(templates, v, 0.03f, 0.12f), o);
        for (float& x : v) x *= 0.2f;  // faint, but still clearly oriented
        EXPECT_EQ(ChooseOrientation(templates, v, 0.03f, 0.12f), o);
    }
    EXPECT_EQ(ChooseOrientation(templates, std::vector<float>(36, 0.4f), 0.03f, 0.12f), -1);
    EXPECT_EQ(ChooseOrientation(templates, std::vector<float>(25, 0.4f), 0.03f, 0.12f), -1);
    // A flat tile has no templates.
    BuildOrientationTemplates(templates, MakeTruchetTile("p", tkPetal, 1, 0, 0.5f, 0), 6);
    // The object still held the triangle's templates, so the build has to clear them. Without
    // templates the answer is -1 even with both thresholds at zero.
    EXPECT_TRUE(templates[0].empty());
    EXPECT_EQ(ChooseOrientation(templates, std::vector<float>(36, 0.4f), 0.0f, 0.0f), -1);
}
