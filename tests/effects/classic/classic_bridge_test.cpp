// The classic painters' bridge: where a crop lies in the whole picture, the kept
// alpha plane, painter shapes as regions and regions alone on white paper.
#include "effects/classic/classic_painter_run.h"
#include "effects/classic/cp_paint.h"
#include "effects/classic/cp_style.h"
#include "effects/oldpaint/old_painting_run.h"
#include "effects/oldpaint/rgb_buffer_image.h"
#include "team_pin.h"
#include "effects/classic/shapes_to_regions.h"
#include "engine/effect_context.h"
#include "engine/fake_host.h"
#include "engine/kept_pictures.h"
#include "gfx/exceptions.h"
#include "vector/region_list_drawing.h"

#include <gtest/gtest.h>

namespace tq {
namespace {

using namespace classic;

// Runs RunClassicPainter against a fake host and compares the result with CPPaint called directly
// on the same pixels, so a wrong offset, full size or seed shows as differing images. PaintedAt
// makes that reference painting, and Gradient supplies the source pixels. The clock hook and the
// brush base picture outlive the call that sets them, so each test that sets one clears it again.
// The placement arithmetic and the shape conversion are tested without painting.
TEST(ClassicPlacement, FullRunPreviewCropAndWholePreview) {
    struct Case {
        const char* name;
        int w, h;
        bool framed;
        int fw, fh, ox, oy;
        ClassicPlacement want;
    } cases[] = {
        {"full run", 3000, 2000, false, 0, 0, 0, 0, {0, 0, 0, 0, 0}},
        {"preview crop", 900, 600, true, 3000, 2000, 1200, 700, {3000, 1200, 700, 3000, 2000}},
        {"preview of the whole", 3000, 2000, true, 3000, 2000, 0, 0, {0, 0, 0, 0, 2000}},
        {"tile", 256, 256, true, 3000, 2000, 512, 768, {3000, 512, 768, 3000, 2000}},
    };
    // The 900 x 600 crop at (1200, 700) of a 3000 x 2000 picture gets the long side 3000 as its
    // reference. When the framed size equals the whole and the offset is zero, the reference falls
    // back to 0 as in a full run, yet the full height stays 2000.
    for (const Case& c : cases) {
        const ClassicPlacement p = PlaceClassicRun(c.w, c.h, c.framed, c.fw, c.fh, c.ox, c.oy);
        EXPECT_EQ(p.RefLong, c.want.RefLong) << c.name;
        EXPECT_EQ(p.OffX, c.want.OffX) << c.name;
        EXPECT_EQ(p.OffY, c.want.OffY) << c.name;
        EXPECT_EQ(p.FullW, c.want.FullW) << c.name;
        EXPECT_EQ(p.FullH, c.want.FullH) << c.name;
    }
}

// An opaque ramp whose channels stay within a byte up to 54 x 40 pixels; at 40 x 30 red ends at
// 196, green at 205 and blue at 83. Larger sizes would wrap round in qRgba, which is why the big
// picture below is scaled up from a small one.
QImage Gradient(int w, int h) {
    QImage img(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) img.setPixel(x, y, qRgba(40 + x * 4, 60 + y * 5, 200 - x * 3, 255));
    return img;
}

TEST(ClassicBridge, ASemiTransparentSourceKeepsItsAlpha) {
    testing::FakeHost host;
    SetClassicPainterClockForTesting([] { return 0u; });
    QImage src = Gradient(40, 30);
    // One pixel at half alpha inside an opaque picture; the two opaque corners checked below show
    // that the value stays at its own place and does not spread.
    src.setPixel(10, 12, qRgba(40, 60, 200, 128));
    QImage dest = MakeSurface(40, 30);
    RunClassicPainter(MakeImage(src.convertToFormat(kPixelFormat)), dest, false, 600, 30, 60, 50, 50, 50);
    // The hook is cleared before the checks, so the fixed clock does not reach later tests.
    SetClassicPainterClockForTesting({});
    EXPECT_EQ(PixA(ConstRow(dest, 12)[10]), 128);
    EXPECT_EQ(PixA(ConstRow(dest, 0)[0]), 255);
    EXPECT_EQ(PixA(ConstRow(dest, 29)[39]), 255);
}

TEST(ClassicBridge, NumbersWithoutAPainterHereAndMissingPictures) {
    testing::FakeHost host;
    QImage dest = MakeSurface(8, 8);
    const SharedPicture src = MakeImage(Gradient(8, 8).convertToFormat(kPixelFormat));
    EXPECT_THROW(RunClassicPainter(src, dest, false, 612, 50, 50, 50, 50, 50), Exception);
    // A recognisable fill, set after the throwing call, shows that a null source returns without
    // an exception and leaves the first pixel as it was.
    dest.fill(0x12345678u);
    RunClassicPainter(nullptr, dest, false, 600, 50, 50, 50, 50, 50);
    EXPECT_EQ(ConstRow(dest, 0)[0], 0x12345678u);
}

TEST(ShapesToRegions, TriangleAreaColourAndLoop) {
    CPShape tri;
    tri.Color = 0x123456;
    tri.Pts = {{0, 0}, {10, 0}, {0, 10}};
    CPShape clockwise = tri;
    clockwise.Pts = {{0, 0}, {0, 10}, {10, 0}};
    CPShape dot;
    dot.Pts = {{3, 4}};
    // Twice the signed area of the first triangle is 10 * 10 = 100, hence 50. The second one runs
    // the other way round and must give 50 too, not -50. A single point still yields a region, so
    // indices of shapes and regions stay in step.
    const RegionList r = ShapesToRegions({tri, clockwise, dot});
    ASSERT_EQ(r.size(), 3);
    EXPECT_EQ(r[0].Area, 50);
    EXPECT_EQ(r[1].Area, 50);
    EXPECT_EQ(r[2].Area, 0);
    EXPECT_EQ(r[0].Color, 0xFF123456u);
    EXPECT_EQ(r[0].Color2, 0u);
    ASSERT_EQ(r[0].Loops.size(), 1);
    EXPECT_EQ(r[0].Loops[0].Start, (VecPoint{0, 0}));
    // Three points make a start and two segments; the edge back to the start is not stored.
    ASSERT_EQ(r[0].Loops[0].Segments.size(), 2);
    EXPECT_EQ(r[0].Loops[0].Segments[1].P, (VecPoint{0, 10}));
    EXPECT_FALSE(r[0].Loops[0].Segments[0].IsCurve);
    EXPECT_EQ(r[2].Loops[0].Segments.size(), 0);
}

TEST(ShapesToRegions, NoRegionsDrawAWhiteSurface) {
    QImage surface = MakeSurface(12, 9);
    // Starting from transparent black proves that the white comes from the renderer and not from
    // the surface.
    surface.fill(0u);
    RenderVectorRegions(RegionList{}, surface, 1.0f);
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 12; ++x) ASSERT_EQ(ConstRow(surface, y)[x], 0xFFFFFFFFu);
}

} // namespace
} // namespace tq

namespace tq {
namespace {

// The painting of a crop as the painter makes it when told where the crop lies.
QImage PaintedAt(const QImage& crop, int ox, int oy, int fw, int fh) {
    OPImage src, out;
    std::vector<uint8_t> alpha;
    EXPECT_TRUE(PainterPictureFromImage(crop, src, alpha));
    // Style numbers and seed treatment must match what the tests pass to RunClassicPainter, or the
    // comparison fails for reasons unrelated to placement. Zero for fw and fh gives a reference
    // side of 0, which paints the crop as a picture of its own.
    CPStyle st = CPStyleForEffect(600, 30, 60, 50, 50, 50);
    st.Seed = EffectSeed(st.Seed);
    CPPaint(src, out, st, {}, std::max(fw, fh), ox, oy, fw, fh);
    QImage dest = MakeSurface(crop.width(), crop.height());
    RGBBufferToImage(out, alpha, crop.width(), crop.height(), dest);
    return dest;
}

TEST(ClassicBridge, APreviewCropAndATilePaintAtTheirPlaceInTheWholePicture) {
    const ThreadLimitPin pin(4);
    // Default scaling repeats pixels, so each gradient pixel becomes a 40 x 40 block and the 48 x
    // 36 crop holds just four flat colours.
    const QImage whole = Gradient(40, 30).scaled(1600, 1200).convertToFormat(kPixelFormat);
    const QImage crop = whole.copy(600, 500, 48, 36);
    testing::FakeHost host;
    host.source = MakeImage(whole);
    host.previewStart = QPoint(600, 500);
    QImage dest = MakeSurface(48, 36);
    RunClassicPainter(MakeImage(crop), dest, true, 600, 30, 60, 50, 50, 50);
    EXPECT_TRUE(dest == PaintedAt(crop, 600, 500, 1600, 1200));
    // Painted as a picture of its own, the crop's strokes are ten times smaller.
    EXPECT_FALSE(dest == PaintedAt(crop, 0, 0, 0, 0));

    // A brushed tile takes its place from the tile's offset, not from the preview's.
    SetBrushBasePicture(MakeImage(whole), QPoint(320, 240));
    QImage tile = MakeSurface(48, 36);
    RunClassicPainter(MakeImage(crop), tile, false, 600, 30, 60, 50, 50, 50);
    SetBrushBasePicture(nullptr, {});
    EXPECT_TRUE(tile == PaintedAt(crop, 320, 240, 1600, 1200));
    // Same pixels, style and full size as the preview, so the place alone makes the two paintings
    // differ.
    EXPECT_FALSE(tile == dest);
}

} // namespace
} // namespace tq
