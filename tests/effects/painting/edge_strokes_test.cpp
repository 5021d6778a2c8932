// Edge strokes: the stroke layer of a picture and its overlay on a painting.
#include "effects/effect_test_pictures.h"
#include "effects/painting/edge_strokes.h"
#include "gfx/image.h"

#include <gtest/gtest.h>

#include <functional>

using namespace tq;
using tq::testing::Flat;

namespace {

uint32_t At(const QImage& img, int x, int y) { return ConstRow(img, y)[x]; }

SharedPicture Picture(int w, int h, const std::function<uint32_t(int, int)>& colour) {
    QImage img = MakeSurface(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) reinterpret_cast<uint32_t*>(img.scanLine(y))[x] = colour(x, y);
    return MakeImage(img);
}

QImage Layer(const SharedPicture& src, int threshold = 5, int darkness = 230, int length = 10) {
    QImage target = MakeSurface(src->width(), src->height());
    target.fill(0xFF123456u);  // cleared by the routine
    RenderEdgeStrokes(src, target, threshold, darkness, length);
    return target;
}

} // namespace

TEST(EdgeStrokes, AnOpaquePictureWithoutEdgesGivesAWhiteLayer) {
    const QImage layer = Layer(Flat(10, 8, qRgb(90, 120, 30)));
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 10; ++x) ASSERT_EQ(At(layer, x, y), 0xFFFFFFFFu);
}

TEST(EdgeStrokes, APictureUnderThreeByThreeGivesATransparentLayer) {
    for (auto [w, h] : {std::pair{2, 2}, std::pair{2, 9}, std::pair{9, 2}}) {
        const QImage layer = Layer(Flat(w, h, qRgb(0, 0, 0)));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) EXPECT_EQ(At(layer, x, y), 0u);
    }
}

TEST(EdgeStrokes, AVerticalStepGivesBlackStrokesOnItsTwoColumns) {
    // Black for x < 5, white from 5 on. At x = 4 and x = 5 the horizontal difference is
    // -255 (m = 127), so each is the centre of a vertical stroke of 6 steps starting
    // at a darkening of 63 * 10 / 50 + 20 = 32; the overlapping strokes of one column
    // take it to 0. No other column is a centre, and the strokes stay in their column.
    const SharedPicture src = Picture(10, 16, [](int x, int) { return x < 5 ? 0xFF000000u : 0xFFFFFFFFu; });
    const QImage layer = Layer(src);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 10; ++x) {
            if (x == 4 || x == 5) {
                if (y >= 2 && y <= 13) {
                    EXPECT_EQ(At(layer, x, y), 0xFF000000u) << x << "," << y;
                }
            } else {
                EXPECT_EQ(At(layer, x, y), 0xFFFFFFFFu) << x << "," << y;
            }
        }
}

TEST(EdgeStrokes, APerfectlyDiagonalEdgeDrawsNoStroke) {
    const SharedPicture src = Picture(12, 12, [](int x, int y) { return x + y < 12 ? 0xFF000000u : 0xFFFFFFFFu; });
    const QImage layer = Layer(src);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 12; ++x) ASSERT_EQ(At(layer, x, y), 0xFFFFFFFFu) << x << "," << y;
}

TEST(EdgeStrokes, ATransparentPixelGivesATransparentLayerWithOpaqueStrokes) {
    const SharedPicture src =
        Picture(10, 16, [](int x, int y) { return (x == 0 && y == 0) ? 0u : (x < 5 ? 0xFF000000u : 0xFFFFFFFFu); });
    const QImage layer = Layer(src);
    EXPECT_EQ(At(layer, 8, 8), 0u);
    EXPECT_EQ(At(layer, 4, 8), 0xFF000000u);
    EXPECT_TRUE(IsValidPremultiplied(layer));
}

TEST(EdgeStrokeOverlay, StrengthZeroLeavesTheDestinationUnchanged) {
    const SharedPicture src = Picture(10, 16, [](int x, int) { return x < 5 ? 0xFF000000u : 0xFFFFFFFFu; });
    QImage dest = MakeSurface(10, 16);
    dest.fill(0xFF6496C8u);
    const QImage before = dest.copy();
    EdgeStrokeOverlay(src, dest, 5, 230, 10, 0, 0);
    EXPECT_EQ(dest, before);
}

TEST(EdgeStrokeOverlay, FullStrengthMultipliesTheStrokesOverTheDestination) {
    const SharedPicture src = Picture(10, 16, [](int x, int) { return x < 5 ? 0xFF000000u : 0xFFFFFFFFu; });
    QImage dest = MakeSurface(10, 16);
    dest.fill(0xFF6496C8u);
    EdgeStrokeOverlay(src, dest, 5, 230, 10, 0, 100);
    EXPECT_EQ(At(dest, 4, 8), 0xFF000000u);  // black stroke times anything
    EXPECT_EQ(At(dest, 8, 8), 0xFF6496C8u);  // white times the colour
}
