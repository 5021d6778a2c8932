// Where a watermark is placed, how far it may be resized, how its placement comes back
// on another picture, and the picture steps (trim, reduced copies).
#include "workspace/watermark_placement.h"

#include <gtest/gtest.h>

namespace tq {
namespace {

TEST(WatermarkPlacement, ANewWatermarkTakesAtMostAQuarterOfTheWidth) {
    // A 4000-pixel logo on a 1000-pixel result starts 250 pixels wide.
    WmPlacement p = InitialWatermarkPlacement(QSize(4000, 2000), 1000, QPointF(500, 400));
    EXPECT_DOUBLE_EQ(p.scale * 4000, 250);
    EXPECT_EQ(p.pos, QPointF(375, 337.5));  // 250 x 125 about (500, 400)
    EXPECT_EQ(p.alpha, 1);
    EXPECT_EQ(p.angle, 0);
    // A small logo is never enlarged.
    p = InitialWatermarkPlacement(QSize(100, 50), 1000, QPointF(500, 400));
    EXPECT_DOUBLE_EQ(p.scale, 1.0);
    EXPECT_EQ(p.pos, QPointF(450, 375));
}

TEST(WatermarkPlacement, TheRememberedPlacementIsRelativeAndClamped) {
    const QSize logo(4000, 2000);
    WmPlacement placed;
    placed.pos = QPointF(100, 200);
    placed.scale = 0.25;  // 1000 wide: a quarter of 4000
    placed.alpha = 0.6;
    placed.angle = -30;
    const WmMemory m = RememberWatermarkPlacement(placed, logo, QSize(4000, 3000));
    EXPECT_NEAR(m.centre.x(), 0.15, 1e-12);
    EXPECT_NEAR(m.centre.y(), 0.15, 1e-12);
    EXPECT_DOUBLE_EQ(m.relW, 0.25);

    // Half the size: the same fraction.
    WmPlacement p = RestoreWatermarkPlacement(m, logo, QSize(2000, 1500));
    EXPECT_DOUBLE_EQ(p.scale, 0.125);
    EXPECT_NEAR(p.pos.x(), 50, 1e-9);
    EXPECT_NEAR(p.pos.y(), 100, 1e-9);
    EXPECT_DOUBLE_EQ(p.alpha, 0.6);
    EXPECT_DOUBLE_EQ(p.angle, -30);
    // On a 40-pixel picture a quarter would be 10 pixels: it comes back 12 wide.
    p = RestoreWatermarkPlacement(m, logo, QSize(40, 30));
    EXPECT_DOUBLE_EQ(p.scale * logo.width(), 12);
    EXPECT_NEAR(p.pos.x(), 0, 1e-9);
    EXPECT_NEAR(p.pos.y(), 1.5, 1e-9);
    // Never more than twice the result's width.
    WmMemory wide;
    wide.centre = QPointF(0.5, 0.5);
    wide.relW = 3.0;
    p = RestoreWatermarkPlacement(wide, QSize(50, 20), QSize(100, 80));
    EXPECT_DOUBLE_EQ(p.scale * 50, 200);
    EXPECT_NEAR(p.pos.x(), -50, 1e-9);
    EXPECT_NEAR(p.pos.y(), 0, 1e-9);
}

TEST(WatermarkPlacement, ResizingKeepsTheLimits) {
    EXPECT_DOUBLE_EQ(ResizedWatermarkScale(1.0, 10, 2.0, 100, 1000), 1.1);
    EXPECT_DOUBLE_EQ(ResizedWatermarkScale(1.0, -1000, 1.0, 100, 1000), 0.12);  // 12 pixels
    EXPECT_DOUBLE_EQ(ResizedWatermarkScale(1.0, 1000, 1.0, 100, 100), 2.0);     // twice the result
    EXPECT_DOUBLE_EQ(ResizedWatermarkScale(1.0, 1000, 1.0, 100, 0), 21.0);      // no result, no cap
    EXPECT_DOUBLE_EQ(ResizedTextSize(24, 100, 2.0), 39);
    EXPECT_DOUBLE_EQ(ResizedTextSize(24, -1000, 1.0), 8);
    EXPECT_DOUBLE_EQ(ResizedTextSize(24, 10000, 1.0), 500);
}

TEST(WatermarkPlacement, TransparentMarginsAreTrimmed) {
    QImage img(10, 8, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    img.setPixel(2, 3, qRgba(0, 0, 0, 9));
    img.setPixel(6, 5, qRgba(255, 255, 255, 255));
    img.setPixel(9, 7, qRgba(0, 0, 0, 8));  // alpha 8 counts as transparent
    const QImage trimmed = TrimTransparentMargins(img);
    EXPECT_EQ(trimmed.size(), QSize(5, 3));
    EXPECT_EQ(qAlpha(trimmed.pixel(0, 0)), 9);
    EXPECT_EQ(qAlpha(trimmed.pixel(4, 2)), 255);

    QImage empty(6, 4, QImage::Format_ARGB32_Premultiplied);
    empty.fill(Qt::transparent);
    EXPECT_EQ(TrimTransparentMargins(empty).size(), QSize(6, 4));
}

TEST(WatermarkPlacement, ReducedCopiesStayBetweenTheWidthAndTwice) {
    QImage img(1000, 400, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::red);
    EXPECT_EQ(ProgressiveDownscale(img, 250).size(), QSize(250, 100));
    EXPECT_EQ(ProgressiveDownscale(img, 300).size(), QSize(500, 200));
    EXPECT_EQ(ProgressiveDownscale(img, 1000).size(), QSize(1000, 400));
    EXPECT_EQ(ProgressiveDownscale(img, 2000).size(), QSize(1000, 400));
}

} // namespace
} // namespace tq
