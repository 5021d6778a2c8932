// The texture panel's preview without a window: centred at 1:1, zoom held in 0.1..5
// about the box's centre, the Ctrl+wheel scale in 0.1..10, the visible part, and the
// overlay at phase 0 by the applying routine (half scale repeats at half size,
// strength 0 and transparent pixels unchanged).
#include "workflow/texture_preview.h"

#include "workflow/panel_numbers.h"

#include <gtest/gtest.h>

namespace tq {
namespace {

TEST(TexturePreview, FirstDrawCentresThePictureAtOneToOne) {
    TexturePreviewView v;
    v.CentreOnce(QSizeF(200, 200), QSize(1000, 600));
    EXPECT_EQ(v.pan, QPointF(-400, -200));
    v.pan = QPointF(5, 5);
    v.CentreOnce(QSizeF(200, 200), QSize(1000, 600));
    EXPECT_EQ(v.pan, QPointF(5, 5));  // once only
    const TexturePreviewPart part = TexturePreviewView{QPointF(-400, -200), 1, false}.Visible(QSizeF(200, 200), QSize(1000, 600));
    EXPECT_EQ(part.source, QRectF(400, 200, 200, 200));
    EXPECT_EQ(part.target, QRectF(0, 0, 200, 200));
    EXPECT_EQ(part.width, 200);
}

TEST(TexturePreview, ZoomStopsAtATenthAndFiveAboutTheCentre) {
    TexturePreviewView v;
    v.pan = QPointF(-400, -200);
    const QSizeF box(200, 200);
    // The picture point under the centre before zooming.
    const QPointF before = (QPointF(100, 100) - v.pan) / v.zoom;
    for (int i = 0; i < 40; ++i) v.Wheel(true, box);
    EXPECT_DOUBLE_EQ(v.zoom, 5);
    EXPECT_NEAR(((QPointF(100, 100) - v.pan) / v.zoom).x(), before.x(), 1e-6);
    EXPECT_NEAR(((QPointF(100, 100) - v.pan) / v.zoom).y(), before.y(), 1e-6);
    for (int i = 0; i < 80; ++i) v.Wheel(false, box);
    EXPECT_DOUBLE_EQ(v.zoom, 0.1);
    EXPECT_NEAR(((QPointF(100, 100) - v.pan) / v.zoom).x(), before.x(), 1e-6);
    // At a tenth the whole picture shows, smaller than the box.
    const TexturePreviewPart part = v.Visible(box, QSize(1000, 600));
    EXPECT_EQ(part.source, QRectF(0, 0, 1000, 600));
    EXPECT_NEAR(part.target.width(), 100, 1e-6);
}

TEST(TexturePreview, CtrlWheelScaleStaysWithinATenthAndTen) {
    double s = 1;
    for (int i = 0; i < 100; ++i) s = WheelTextureScale(s, true);
    EXPECT_DOUBLE_EQ(s, 10);
    for (int i = 0; i < 100; ++i) s = WheelTextureScale(s, false);
    EXPECT_DOUBLE_EQ(s, 0.1);
    EXPECT_NEAR(WheelTextureScale(1, true), 1.1, 1e-12);
}

TEST(TexturePreview, TypedValuesAreHeldInRangeAndReadWithAPoint) {
    EXPECT_DOUBLE_EQ(TypedNumber(QStringLiteral("37.5"), 1), 37.5);
    EXPECT_DOUBLE_EQ(TypedNumber(QStringLiteral("abc"), 7), 7);
    EXPECT_DOUBLE_EQ(HeldTextureScale(0), 0.1);
    EXPECT_DOUBLE_EQ(HeldTextureScale(-3), 0.1);
    EXPECT_DOUBLE_EQ(HeldTextureScale(50), 10);
    EXPECT_DOUBLE_EQ(HeldStrength(150), 100);
    EXPECT_DOUBLE_EQ(HeldStrength(-1), 0);
    EXPECT_DOUBLE_EQ(HeldMargin(3000), 2500);
    EXPECT_DOUBLE_EQ(HeldMargin(-5), 0);
}

// A 4 x 1 texture: luma 0, 255, 0, 255 (mean 127).
QImage Stripes() {
    QImage t(4, 1, QImage::Format_ARGB32);
    for (int x = 0; x < 4; ++x) t.setPixel(x, 0, x % 2 ? 0xFFFFFFFF : 0xFF000000);
    return t;
}

TEST(TexturePreview, HalfScaleRepeatsTheTextureAtHalfItsSize) {
    QImage grey(8, 1, QImage::Format_ARGB32_Premultiplied);
    grey.fill(QColor(128, 128, 128));
    const SharedPicture picture = MakeImage(grey);
    TexturePreviewPart part;
    part.source = QRectF(0, 0, 8, 1);
    part.width = 8;
    part.height = 1;
    const TextureLuma luma = MakeTextureLuma(Stripes());
    ASSERT_EQ(luma.mean, 127);
    // Scale 1, strength 100: texel 0 (luma 0) lightens by 127, texel 1 darkens by 128.
    const QImage full = TexturedPreviewPart(picture, part, luma, 100, 1);
    EXPECT_EQ(qRed(full.pixel(0, 0)), 255);
    EXPECT_EQ(qRed(full.pixel(1, 0)), 0);
    EXPECT_EQ(qRed(full.pixel(4, 0)), 255);  // period 4
    // Scale 0.5: period 2; x = 0 reads texel 0, x = 1 reads texel 2 (both black).
    const QImage half = TexturedPreviewPart(picture, part, luma, 100, 0.5);
    for (int x = 0; x < 8; ++x) EXPECT_EQ(qRed(half.pixel(x, 0)), 255) << x;
    // Strength 0 changes nothing.
    const QImage none = TexturedPreviewPart(picture, part, luma, 0, 1);
    for (int x = 0; x < 8; ++x) EXPECT_EQ(none.pixel(x, 0), grey.pixel(x, 0)) << x;
    // A scale of 0 is held at a tenth, never divided by.
    const QImage held = TexturedPreviewPart(picture, part, luma, 100, 0);
    EXPECT_EQ(held.size(), QSize(8, 1));
}

TEST(TexturePreview, TransparentPixelsAreLeftAlone) {
    QImage pic(4, 1, QImage::Format_ARGB32_Premultiplied);
    pic.fill(Qt::transparent);
    pic.setPixel(1, 0, 0xFF808080);
    TexturePreviewPart part;
    part.source = QRectF(0, 0, 4, 1);
    part.width = 4;
    part.height = 1;
    const QImage out = TexturedPreviewPart(MakeImage(pic), part, MakeTextureLuma(Stripes()), 100, 1);
    EXPECT_EQ(out.pixel(0, 0), 0u);
    EXPECT_EQ(out.pixel(2, 0), 0u);
    EXPECT_NE(out.pixel(1, 0), 0xFF808080u);
}

} // namespace
} // namespace tq
