/*
 * Runs whole brushed strokes on a red 300 x 200 base with a fake effect that paints solid blue, so
 * a pixel's colour tells whether the effect reached it. The fixture registers the fake before each
 * test and builds an input whose source is the base itself. Each test then varies the mask,
 * opacity, source, texture or patch mask and checks the result. Picture pixels are read in base
 * coordinates, while the patch mask has its own origin at r.at.
 */
#include "brushes/brushed_stroke.h"

#include "brushes/brush_crop.h"
#include "engine/effect_dispatch.h"

#include <gtest/gtest.h>

using namespace tq;

namespace {

constexpr int kFake = 995;

void MakeBlue(const SharedPicture&, QImage& dest, int, int, int, int, int, bool) { dest.fill(0xFF0000FFu); }

SharedPicture Filled(int w, int h, uint32_t c) {
    Surface s = MakeSurface(w, h);
    s.fill(c);
    return MakeImage(s);
}

SharedPicture MaskOf(QSize size, const QRect& painted, uint32_t value) {
    Surface s = MakeSurface(size.width(), size.height());
    // QRect's bottom and right are the last pixels inside, hence <=: QRect(100, 80, 20, 10) paints
    // x 100 to 119 and y 80 to 89.
    for (int y = painted.top(); y <= painted.bottom(); ++y)
        for (int x = painted.left(); x <= painted.right(); ++x) s.setPixel(x, y, value);
    return MakeImage(s);
}

class BrushedStroke : public ::testing::Test {
protected:
    void SetUp() override { SetTestEffectProc(kFake, MakeBlue); }
    void TearDown() override { SetTestEffectProc(kFake, nullptr); }
    BrushedStrokeInput Input(const SharedPicture& mask, float opacity) {
        BrushedStrokeInput in;
        in.base = Filled(300, 200, 0xFFFF0000u);
        in.source = in.base;
        in.mask = mask;
        in.maskBounds = MaskBoundsOf(mask);
        in.effect = BrushedEffect{kFake, {1, 2, 3, 4, 5}};
        in.opacity = opacity;
        return in;
    }
};

} // namespace

TEST_F(BrushedStroke, PaintedPixelsTakeTheEffectWithTheBrushOpacity) {
    const SharedPicture mask = MaskOf({300, 200}, QRect(100, 80, 20, 10), 0xFFFFFFFFu);
    const BrushedStrokeResult full = RunBrushedStroke(Input(mask, 1.0f));
    ASSERT_TRUE(full.covered);
    EXPECT_EQ(full.picture->pixel(105, 85), 0xFF0000FFu);
    EXPECT_EQ(full.picture->pixel(99, 85), 0xFFFF0000u);
    EXPECT_EQ(full.picture->pixel(125, 85), 0xFFFF0000u);
    // The painted bounds have their centre at (110, 85); half of 128 less on each axis gives (46,
    // 21).
    EXPECT_EQ(full.at, QPoint(46, 21));  // the crop of bounds (100, 80, 120, 90), margins 7 and 6, 128 x 128
    const BrushedStrokeResult none = RunBrushedStroke(Input(mask, 0.0f));
    // Each Input call makes a new base, so the pictures are compared by content and not by
    // pointer.
    EXPECT_EQ(*none.picture, *Input(mask, 0.0f).base);
    EXPECT_TRUE(full.patchMaskB64.isEmpty());
}

TEST_F(BrushedStroke, NothingUnderTheStrokeIsNotCovered) {
    BrushedStrokeInput in = Input(MaskOf({300, 200}, QRect(2, 2, 10, 10), 0xFFFFFFFFu), 1.0f);
    in.source = Filled(200, 200, 0xFF00FF00u);  // sits 50 in: the left strip is not covered
    EXPECT_FALSE(RunBrushedStroke(in).covered);
}

TEST_F(BrushedStroke, ThePatchMaskIsTheCoverageAsGrey) {
    BrushedStrokeInput in = Input(MaskOf({300, 200}, QRect(100, 80, 20, 10), 0x80808080u), 1.0f);
    in.patchMask = true;
    const BrushedStrokeResult r = RunBrushedStroke(in);
    ASSERT_FALSE(r.patchMaskB64.isEmpty());
    EXPECT_FALSE(r.patchMaskB64.contains('\n'));
    QImage grey;
    ASSERT_TRUE(grey.loadFromData(QByteArray::fromBase64(r.patchMaskB64), "PNG"));
    EXPECT_EQ(grey.size(), QSize(128, 128));
    // From base to patch coordinates: x is 100 - 46 + 3 = 57 and y is 80 - 21 + 3 = 62, three
    // pixels inside the painted corner.
    EXPECT_EQ(grey.pixel(100 - r.at.x() + 3, 80 - r.at.y() + 3), 0xFF808080u);
    EXPECT_EQ(grey.pixel(0, 0), 0xFF000000u);
}

TEST_F(BrushedStroke, TheTextureIsLaidOverTheEffect) {
    const SharedPicture mask = MaskOf({300, 200}, QRect(100, 80, 20, 10), 0xFFFFFFFFu);
    BrushedStrokeInput in = Input(mask, 1.0f);
    QImage texture(64, 64, QImage::Format_ARGB32);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) texture.setPixel(x, y, (x + y) % 2 ? 0xFFFFFFFFu : 0xFF000000u);
    in.texture = texture;
    in.textureStrength = 50;
    const BrushedStrokeResult r = RunBrushedStroke(in);
    int changed = 0;
    // One changed pixel in the painted row is enough; the exact blend of texture and blue is left
    // open.
    for (int x = 100; x < 120; ++x) changed += r.picture->pixel(x, 85) != 0xFF0000FFu ? 1 : 0;
    EXPECT_GT(changed, 0);
}
