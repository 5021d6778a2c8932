// Combining two pictures without a window: alignment by picture areas (a framed
// base), the union's growth with transparent new area, the four modes on values
// worked by hand, amount 0 giving the base, Lighten at 1 keeping the brighter by
// Rec. 709 luma, the refusal of a canvas too large for memory, and the preview's
// zoom about the pointer held in 0.1..10.
#include "workflow/combine_blend.h"

#include "engine/kept_pictures.h"
#include "engine/picture_decoding.h"

#include <gtest/gtest.h>

namespace tq {
namespace {

SharedPicture Flat(int w, int h, uint32_t argb) {
    QImage img(w, h, kPixelFormat);
    img.fill(argb);
    return MakeImage(std::move(img));
}

uint32_t At(const SharedPicture& p, int x, int y) { return p->pixel(x, y); }

TEST(CombineBlend, PlanAlignsPictureAreasAndGrowsToTheUnion) {
    // A framed base 100 x 80 whose picture lies at (10, 12); an unframed blend 90 x 60.
    CombineLayout l = PlanCombine(QSize(100, 80), QRect(10, 12, 80, 56), QSize(90, 60), QRect(0, 0, 90, 60));
    EXPECT_EQ(l.basePos, QPoint(0, 0));
    EXPECT_EQ(l.blendPos, QPoint(10, 12));
    EXPECT_EQ(l.size, QSize(100, 80));
    EXPECT_EQ(l.resultContent, QRect(10, 12, 80, 56));
    // The blend framed instead: the base moves right and down, the canvas grows.
    l = PlanCombine(QSize(50, 40), QRect(0, 0, 50, 40), QSize(60, 50), QRect(5, 7, 50, 40));
    EXPECT_EQ(l.basePos, QPoint(5, 7));
    EXPECT_EQ(l.blendPos, QPoint(0, 0));
    EXPECT_EQ(l.size, QSize(60, 50));
    EXPECT_TRUE(l.resultContent.isEmpty());
    // A larger blend at the same corner: the union is the blend's size.
    l = PlanCombine(QSize(30, 20), QRect(0, 0, 30, 20), QSize(40, 25), QRect(0, 0, 40, 25));
    EXPECT_EQ(l.size, QSize(40, 25));
}

TEST(CombineBlend, AFramedBaseIsMetByItsPictureAreaAndTheNewAreaIsTransparent) {
    const SharedPicture base = Flat(20, 20, 0xFF204060u);
    KeepPicture(base, QRect(4, 4, 12, 12));
    const SharedPicture blend = Flat(20, 6, 0xFFFFFFFFu);
    const CombineResult r = CombinePictures(base, blend, CombineMode::Normal, 1.0);
    ASSERT_TRUE(r.picture);
    EXPECT_EQ(r.picture->size(), QSize(24, 20));  // the blend reaches 4 px past the base
    EXPECT_EQ(r.resultContent, QRect(4, 4, 12, 12));
    EXPECT_EQ(At(r.picture, 3, 4), 0xFF204060u);   // left of the picture area: base
    EXPECT_EQ(At(r.picture, 4, 4), 0xFFFFFFFFu);   // the blend starts at the area
    EXPECT_EQ(At(r.picture, 23, 9), 0xFFFFFFFFu);  // blend beyond the base
    EXPECT_EQ(At(r.picture, 23, 10), 0x00000000u); // neither: transparent
    EXPECT_EQ(At(r.picture, 10, 10), 0xFF204060u); // below the blend: base
    ClearPictureAreas();
}

struct PixelCase {
    const char* name;
    CombineMode mode;
    uint32_t src, dst;
    float amount;
    uint32_t expected;
};

TEST(CombineBlend, ModesOnHandValues) {
    const PixelCase cases[] = {
        // Normal: src * m + dst * (1 - srcA * m).
        {"normal half", CombineMode::Normal, 0xFFFF0000u, 0xFF0000FFu, 0.5f, 0xFF800080u},
        {"normal full", CombineMode::Normal, 0xFF102030u, 0xFFFFFFFFu, 1.0f, 0xFF102030u},
        {"normal zero", CombineMode::Normal, 0xFF102030u, 0xFFA0B0C0u, 0.0f, 0xFFA0B0C0u},
        // Multiply, opaque: src * dst / 255, then mixed by the amount.
        {"multiply full", CombineMode::Multiply, 0xFF808080u, 0xFFFF8000u, 1.0f, 0xFF804000u},
        // m = 0.5: s' = 64 (a 127.5): c = 64*0 + d*(0.5) + 64*d/255.
        {"multiply half", CombineMode::Multiply, 0xFF808080u, 0xFFFF8000u, 0.5f, 0xFFC06000u},
        // Over transparent base: src' itself.
        {"multiply over nothing", CombineMode::Multiply, 0xFF408020u, 0x00000000u, 1.0f, 0xFF408020u},
        // Lighten at 1: the brighter by Rec. 709 luma (green beats red at equal bytes).
        {"lighten green over red", CombineMode::Lighten, 0xFF00C000u, 0xFFC00000u, 1.0f, 0xFF00C000u},
        {"lighten red under green", CombineMode::Lighten, 0xFFC00000u, 0xFF00C000u, 1.0f, 0xFF00C000u},
        {"darken red under green", CombineMode::Darken, 0xFFC00000u, 0xFF00C000u, 1.0f, 0xFFC00000u},
        {"darken half", CombineMode::Darken, 0xFF000000u, 0xFFFFFFFFu, 0.5f, 0xFF808080u},
        {"lighten zero", CombineMode::Lighten, 0xFFFFFFFFu, 0xFF102030u, 0.0f, 0xFF102030u},
        {"darken zero", CombineMode::Darken, 0xFF000000u, 0xFF102030u, 0.0f, 0xFF102030u},
        // Lighten over no base: the source (dst transparent has luma 0), faded by m.
        {"lighten over nothing", CombineMode::Lighten, 0xFF808080u, 0x00000000u, 0.5f, 0x80404040u},
    };
    for (const PixelCase& c : cases)
        EXPECT_EQ(CombinePixel(c.mode, c.src, c.dst, c.amount), c.expected) << c.name;
}

TEST(CombineBlend, AmountZeroInDarkenOrLightenGivesTheBase) {
    QImage b(7, 5, kPixelFormat), s(7, 5, kPixelFormat);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x) {
            b.setPixel(x, y, qRgb(x * 30, y * 50, 90));
            s.setPixel(x, y, qRgb(200 - x * 20, 10, y * 40));
        }
    const SharedPicture base = MakeImage(b), blend = MakeImage(s);
    for (CombineMode mode : {CombineMode::Darken, CombineMode::Lighten, CombineMode::Normal}) {
        const CombineResult r = CombinePictures(base, blend, mode, 0.0);
        ASSERT_TRUE(r.picture);
        EXPECT_EQ(*r.picture, *base) << int(mode);
    }
}

TEST(CombineBlend, LightenAtOneKeepsTheBrighterPerPixel) {
    QImage b(16, 16, kPixelFormat), s(16, 16, kPixelFormat);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            b.setPixel(x, y, qRgb(x * 16, 255 - y * 16, (x * y) & 255));
            s.setPixel(x, y, qRgb(y * 16, x * 16, 128));
        }
    const SharedPicture base = MakeImage(b), blend = MakeImage(s);
    const CombineResult r = CombinePictures(base, blend, CombineMode::Lighten, 1.0);
    ASSERT_TRUE(r.picture);
    auto luma = [](QRgb c) { return 0.2126 * qRed(c) + 0.7152 * qGreen(c) + 0.0722 * qBlue(c); };
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const QRgb bp = b.pixel(x, y), sp = s.pixel(x, y);
            EXPECT_EQ(r.picture->pixel(x, y), luma(sp) >= luma(bp) ? sp : bp) << x << "," << y;
        }
}

TEST(CombineBlend, TheParallelCombineEqualsAPlainLoopOverEveryPixel) {
    // Pictures of many rows (several bands) with alpha, the blend framed so that the
    // canvas grows on every side.
    QImage b(203, 517, kPixelFormat), s(190, 530, kPixelFormat);
    for (int y = 0; y < b.height(); ++y)
        for (int x = 0; x < b.width(); ++x) b.setPixel(x, y, qPremultiply(qRgba(x, y % 256, (x * y) % 256, 128 + x % 128)));
    for (int y = 0; y < s.height(); ++y)
        for (int x = 0; x < s.width(); ++x) s.setPixel(x, y, qPremultiply(qRgba(255 - x, (x + y) % 256, y % 256, y % 256)));
    const SharedPicture base = MakeImage(b), blend = MakeImage(s);
    KeepPicture(blend, QRect(20, 9, 150, 500));
    for (int m = 0; m < kCombineModeCount; ++m) {
        const CombineResult r = CombinePictures(base, blend, CombineMode(m), 0.7);
        ASSERT_TRUE(r.picture);
        // The plain loop: base copied at (20, 9), blend at (0, 0), canvas 223 x 530.
        QImage want(223, 530, kPixelFormat);
        want.fill(0);
        for (int y = 0; y < b.height(); ++y)
            for (int x = 0; x < b.width(); ++x) want.setPixel(x + 20, y + 9, b.pixel(x, y));
        for (int y = 0; y < s.height(); ++y)
            for (int x = 0; x < s.width(); ++x)
                want.setPixel(x, y, CombinePixel(CombineMode(m), s.pixel(x, y), want.pixel(x, y), 0.7f));
        EXPECT_EQ(*r.picture, want) << m;
    }
    ClearPictureAreas();
}

TEST(CombineBlend, ACanvasTooLargeForMemoryIsRefusedWithAMessage) {
    const SharedPicture base = Flat(100, 100, 0xFF000000u), blend = Flat(120, 100, 0xFFFFFFFFu);
    SetAvailableMemoryForTesting(120 * 100 * 4 - 1);
    const CombineResult r = CombinePictures(base, blend, CombineMode::Normal, 0.5);
    SetAvailableMemoryForTesting(-1);
    EXPECT_FALSE(r.picture);
    EXPECT_FALSE(r.problem.isEmpty());
}

TEST(CombineBlend, ACancelledCombineGivesNothing) {
    std::atomic<bool> cancel{true};
    EXPECT_FALSE(CombinePictures(Flat(10, 10, 0xFF000000u), Flat(10, 10, 0xFFFFFFFFu), CombineMode::Multiply, 1,
                                 &cancel).picture);
}

TEST(CombineView, CentresAtOneAndZoomsAboutThePointerWithinATenthAndTen) {
    CombineView v;
    v.Centre(QSizeF(1138, 600), QSize(538, 400));
    EXPECT_EQ(v.pan, QPointF(300, 100));
    EXPECT_EQ(v.zoom, 1);
    // The picture point under the pointer stays put.
    const QPointF pointer(400, 300);
    const QPointF under = (pointer - v.pan) / v.zoom;
    v.Wheel(true, pointer);
    EXPECT_DOUBLE_EQ(v.zoom, 1.1);
    EXPECT_NEAR(((pointer - v.pan) / v.zoom).x(), under.x(), 1e-9);
    EXPECT_NEAR(((pointer - v.pan) / v.zoom).y(), under.y(), 1e-9);
    for (int i = 0; i < 100; ++i) v.Wheel(true, pointer);
    EXPECT_DOUBLE_EQ(v.zoom, 10);
    for (int i = 0; i < 200; ++i) v.Wheel(false, pointer);
    EXPECT_DOUBLE_EQ(v.zoom, 0.1);
    EXPECT_NEAR(((pointer - v.pan) / v.zoom).x(), under.x(), 1e-6);
}

} // namespace
} // namespace tq
