#include "brushes/brush_crop.h"

#include <gtest/gtest.h>

using namespace tq;

namespace {

SharedPicture MaskWith(QSize size, const std::vector<QPoint>& painted) {
    Surface s = MakeSurface(size.width(), size.height());
    for (QPoint p : painted) s.setPixel(p, 0xFFFFFFFFu);
    return MakeImage(s);
}

} // namespace

TEST(MaskBoundsOf, PaintedPixelsGiveTheirBoundsAndNoneGivesEmpty) {
    EXPECT_EQ(MaskBoundsOf(MaskWith({1000, 1000}, {{500, 500}})), QRectF(500, 500, 1, 1));
    EXPECT_EQ(MaskBoundsOf(MaskWith({40, 30}, {{3, 20}, {35, 4}})), QRectF(QPointF(3, 4), QPointF(36, 21)));
    EXPECT_TRUE(MaskBoundsOf(MaskWith({40, 30}, {})).isEmpty());
    EXPECT_TRUE(MaskBoundsOf(nullptr).isEmpty());
    // Partial alpha counts as painted.
    Surface soft = MakeSurface(10, 10);
    soft.setPixel(7, 2, 0x01010101u);
    EXPECT_EQ(MaskBoundsOf(MakeImage(soft)), QRectF(7, 2, 1, 1));
}

// Worked by hand: margin 0.01 * 1000 + 4 = 14, minimum 128 on each side.
TEST(BrushCropRect, GrowsToTheMarginAndTheMinimumAndShiftsBackInside) {
    struct Case {
        QSize base, source;
        QRectF bounds;
        bool ok;
        QRect baseCrop, sourceCrop;
    } cases[] = {
        // Half-pixel edges make 129 x 129.
        {{1000, 1000}, {1000, 1000}, QRectF(500, 500, 1, 1), true, QRect(436, 436, 129, 129), QRect(436, 436, 129, 129)},
        // Sticking out 55.5 on the left: shifted to start at 0, exactly 128 wide.
        {{1000, 1000}, {1000, 1000}, QRectF(2, 500, 1, 1), true, QRect(0, 436, 128, 129), QRect(0, 436, 128, 129)},
        // The source 100 narrower sits 50 in: the left strip is not covered.
        {{1000, 1000}, {900, 1000}, QRectF(10, 500, 30, 1), false, {}, {}},
        // ...and a painted pixel right of it maps to source coordinates 50 to the left.
        {{1000, 1000}, {900, 1000}, QRectF(500, 500, 1, 1), true, QRect(436, 436, 129, 129), QRect(386, 436, 129, 129)},
        // An odd difference truncates: offset 51, not 52; margin 0.01 * 897 + 4 = 12.97.
        {{1000, 1000}, {897, 1000}, QRectF(300, 500, 400, 1), true, QRect(287, 436, 426, 129), QRect(236, 436, 426, 129)},
        // A larger source: offset (-1) / 2 = 0, covered area the whole base.
        {{100, 100}, {101, 101}, QRectF(50, 50, 1, 1), true, QRect(0, 0, 100, 100), QRect(0, 0, 100, 100)},
        // Nothing painted.
        {{100, 100}, {100, 100}, QRectF(), false, {}, {}},
    };
    for (const Case& c : cases) {
        BrushCrop crop;
        EXPECT_EQ(BrushCropRect(c.base, c.source, c.bounds, crop), c.ok) << c.bounds.x() << "," << c.bounds.y();
        if (!c.ok) continue;
        EXPECT_EQ(crop.baseCrop, c.baseCrop) << c.bounds.x() << "," << c.bounds.y();
        EXPECT_EQ(crop.sourceCrop, c.sourceCrop) << c.bounds.x() << "," << c.bounds.y();
    }
}

TEST(CoveredArea, SourceCentredAndClippedToTheBase) {
    EXPECT_EQ(SourceOffsetIn({1000, 1000}, {900, 899}), QPoint(50, 50));
    EXPECT_EQ(SourceOffsetIn({100, 100}, {103, 100}), QPoint(-1, 0));
    EXPECT_EQ(CoveredArea({1000, 1000}, {900, 1000}), QRect(50, 0, 900, 1000));
    EXPECT_EQ(CoveredArea({100, 100}, {103, 100}), QRect(0, 0, 100, 100));
}
