// The side panels' galleries without a window: the grid on a 130 pitch, moving the
// selection without wrap-around, scrolling a tile into view, thumbnails that never
// enlarge, the borderless test and the mat thumbnail.
#include "workflow/panel_gallery.h"

#include <gtest/gtest.h>

namespace tq {
namespace {

TEST(PanelGallery, ColumnsFollowTheWidthOnA130Pitch) {
    struct Case {
        double width;
        int columns;
    };
    for (const Case c : {Case{0, 1}, Case{129, 1}, Case{130, 1}, Case{194, 1}, Case{195, 2}, Case{410, 3}, Case{520, 4}})
        EXPECT_EQ(GalleryColumns(c.width), c.columns) << c.width;
    EXPECT_EQ(GalleryContentHeight(9, 3), 390);
    EXPECT_EQ(GalleryContentHeight(10, 3), 520);
    EXPECT_EQ(GalleryContentHeight(0, 3), 0);
    EXPECT_EQ(GalleryTileTop(4, 3), 130);
}

TEST(PanelGallery, ArrowsMoveWithoutWrapAround) {
    struct Case {
        int current, delta;
        bool vertical;
        int target;
    };
    // Nine tiles in rows of three.
    for (const Case c : {Case{-1, 1, false, 0}, Case{0, -1, false, -1}, Case{8, 1, false, -1}, Case{2, 1, false, 3},
                         Case{1, 1, true, 4}, Case{7, 1, true, -1}, Case{1, -1, true, -1}, Case{5, -1, true, 2}})
        EXPECT_EQ(GalleryTarget(c.current, 9, c.delta, c.vertical, 3), c.target)
            << c.current << " " << c.delta << (c.vertical ? " vertical" : "");
    EXPECT_EQ(GalleryTarget(-1, 0, 1, false, 3), -1);
}

TEST(PanelGallery, ATileScrollsJustIntoView) {
    // View 260 high over 520 of content.
    EXPECT_EQ(ScrollTileIntoView(0, 130, 100, 260, 520), 0);      // above: starts the view
    EXPECT_EQ(ScrollTileIntoView(260, 130, 0, 260, 520), 130);    // below: ends the view
    EXPECT_EQ(ScrollTileIntoView(130, 130, 0, 260, 520), 0);      // inside: stays
    EXPECT_EQ(ScrollTileIntoView(390, 130, 0, 260, 520), 260);    // clamped to the end
    EXPECT_EQ(ScrollTileIntoView(0, 130, 0, 260, 100), 0);
}

TEST(PanelGallery, ThumbnailsShrinkToTheirLongerSideAndNeverEnlarge) {
    QImage big(1000, 500, QImage::Format_ARGB32_Premultiplied);
    big.fill(QColor(10, 200, 30));
    const QImage t = MakeScaledThumb(big, 240);
    EXPECT_EQ(t.size(), QSize(240, 120));
    EXPECT_EQ(t.pixel(120, 60), QColor(10, 200, 30).rgba());
    QImage small(100, 40, QImage::Format_ARGB32_Premultiplied);
    small.fill(Qt::red);
    small.setPixel(3, 3, qRgb(0, 0, 255));
    const QImage s = MakeScaledThumb(small, 240);
    EXPECT_EQ(s.size(), QSize(100, 40));
    EXPECT_EQ(s.pixel(3, 3), qRgb(0, 0, 255));  // a plain copy
}

TEST(PanelGallery, BorderlessWhenTheCentreLinesStayAtOrBelow200) {
    QImage frame(100, 100, QImage::Format_ARGB32_Premultiplied);
    frame.fill(Qt::transparent);
    EXPECT_TRUE(IsBorderlessFrame(frame));
    frame.setPixel(0, 0, 0xFFFF0000);  // off the lines
    EXPECT_TRUE(IsBorderlessFrame(frame));
    frame.setPixel(0, 50, qRgba(200, 0, 0, 200));
    EXPECT_TRUE(IsBorderlessFrame(frame));
    frame.setPixel(0, 50, qRgba(201, 0, 0, 201));
    EXPECT_FALSE(IsBorderlessFrame(frame));
    frame.setPixel(0, 50, 0);
    frame.setPixel(50, 99, 0xFF000000);
    EXPECT_FALSE(IsBorderlessFrame(frame));
    EXPECT_FALSE(IsBorderlessFrame(QImage()));
}

TEST(PanelGallery, MatThumbnailShowsTheMarginInItsColour) {
    // Margin 100 around 200 x 200: the mat is 100 / 400 of each side = 60 of 240.
    const QImage t = MakeMatThumbnail(100, QSize(200, 200), 0xFF0000FF);
    ASSERT_EQ(t.size(), QSize(240, 240));
    EXPECT_EQ(t.pixel(30, 120), 0xFF0000FFu);
    EXPECT_EQ(qAlpha(t.pixel(120, 120)), 0);
    EXPECT_EQ(qAlpha(t.pixel(70, 70)), 0);
    EXPECT_EQ(t.pixel(50, 50), 0xFF0000FFu);
    // No margin: no mat, the whole square punched out but for the outline.
    const QImage none = MakeMatThumbnail(0, QSize(200, 200), 0xFFFFFFFF);
    EXPECT_EQ(qAlpha(none.pixel(120, 120)), 0);
    EXPECT_EQ(qAlpha(none.pixel(10, 120)), 0);
}

} // namespace
} // namespace tq
