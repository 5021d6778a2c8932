// Framing a picture: the opening found on the centre row and column (alpha 251 and up
// is frame), the framed size, the margin band, the picture unscaled inside, and the
// frame's border widths kept whatever the picture's size.
#include "workflow/picture_framing.h"

#include <QPainter>

#include <gtest/gtest.h>

namespace tq {
namespace {

// A frame fw x fh, opaque red except a transparent hole [hx, hx + hw) x [hy, hy + hh).
QImage HoleFrame(int fw, int fh, int hx, int hy, int hw, int hh) {
    // In a premultiplied format the value 0 written below is a fully transparent pixel, with no
    // colour left behind.
    QImage f(fw, fh, QImage::Format_ARGB32_Premultiplied);
    f.fill(QColor(200, 0, 0));
    for (int y = hy; y < hy + hh; ++y)
        for (int x = hx; x < hx + hw; ++x) f.setPixel(x, y, 0);
    return f;
}

// Wraps a one-colour image as the shared picture FramePicture takes; a single colour lets one
// pixel tell picture, band and frame apart.
SharedPicture Filled(int w, int h, QColor c) {
    QImage i(w, h, QImage::Format_ARGB32_Premultiplied);
    i.fill(c);
    return MakeImage(i);
}

TEST(PictureFraming, OpeningOfACentredHoleGivesTheBorders) {
    const QImage frame = HoleFrame(1000, 800, 100, 100, 800, 600);
    const FrameOpening o = DetectFrameOpening(frame);
    EXPECT_EQ(o.left, 100);
    EXPECT_EQ(o.top, 100);
    // Right and bottom are exclusive: the hole covers columns 100..899, so right is 900 and the
    // right border is 1000 - 900 = 100.
    EXPECT_EQ(o.right, 900);
    EXPECT_EQ(o.bottom, 700);
    EXPECT_EQ(o.BorderRight(frame.size()), 100);
    EXPECT_EQ(o.BorderBottom(frame.size()), 100);
}

TEST(PictureFraming, PictureOf2000By1500InAThousandBy800FrameWithoutMargin) {
    const QImage frame = HoleFrame(1000, 800, 100, 100, 800, 600);
    const SharedPicture picture = Filled(2000, 1500, QColor(0, 0, 255));
    const SharedPicture framed = FramePicture(picture, frame, DetectFrameOpening(frame), 0, 0xFFFFFFFF);
    ASSERT_TRUE(framed);
    // Picture plus both borders: 2000 + 100 + 100 = 2200 and 1500 + 100 + 100 = 1700. The frame's
    // own 1000 x 800 size does not limit the result.
    EXPECT_EQ(framed->size(), QSize(2200, 1700));
    // The picture at (100, 100), unscaled.
    EXPECT_EQ(framed->pixel(100, 100), 0xFF0000FFu);
    // The last picture pixel: 100 + 1999 = 2099 and 100 + 1499 = 1599. Column 2100, checked below,
    // is already frame.
    EXPECT_EQ(framed->pixel(2099, 1599), 0xFF0000FFu);
    EXPECT_EQ(framed->pixel(1100, 800), 0xFF0000FFu);
    // The frame's border keeps its 100 px: red left of and above the picture.
    EXPECT_EQ(framed->pixel(99, 800), QColor(200, 0, 0).rgba());
    EXPECT_EQ(framed->pixel(1100, 99), QColor(200, 0, 0).rgba());
    EXPECT_EQ(framed->pixel(2100, 800), QColor(200, 0, 0).rgba());
    EXPECT_EQ(framed->pixel(0, 0), QColor(200, 0, 0).rgba());
}

TEST(PictureFraming, MarginOfTwentyGivesAWhiteBandAroundThePicture) {
    const QImage frame = HoleFrame(1000, 800, 100, 100, 800, 600);
    const SharedPicture picture = Filled(2000, 1500, QColor(0, 0, 255));
    const SharedPicture framed = FramePicture(picture, frame, DetectFrameOpening(frame), 20, 0xFFFFFFFF);
    ASSERT_TRUE(framed);
    // The margin counts on both sides: 2000 + 2 * 20 + 200 = 2240 and 1500 + 2 * 20 + 200 = 1740.
    EXPECT_EQ(framed->size(), QSize(2240, 1740));
    // The band: 20 px of white on every side, then the picture at (120, 120).
    for (const QPoint p : {QPoint(100, 800), QPoint(119, 800), QPoint(1100, 100), QPoint(1100, 119), QPoint(2120, 800),
                           QPoint(2139, 800), QPoint(1100, 1620), QPoint(1100, 1639), QPoint(100, 100)})
        EXPECT_EQ(framed->pixel(p), 0xFFFFFFFFu) << p.x() << "," << p.y();
    EXPECT_EQ(framed->pixel(120, 120), 0xFF0000FFu);
    // The picture ends at 120 + 1999 = 2119, the band fills columns 2120..2139, and the frame
    // starts again at 2140.
    EXPECT_EQ(framed->pixel(2119, 1619), 0xFF0000FFu);
    EXPECT_EQ(framed->pixel(99, 800), QColor(200, 0, 0).rgba());
    EXPECT_EQ(framed->pixel(2140, 800), QColor(200, 0, 0).rgba());
}

TEST(PictureFraming, CentreAlphaOf251IsFrameAnd250IsOpening) {
    struct Case {
        int alpha;
        bool open;
    };
    for (const Case c : {Case{255, false}, Case{251, false}, Case{250, true}, Case{0, true}}) {
        SCOPED_TRACE(c.alpha);
        QImage frame = HoleFrame(100, 80, 10, 10, 80, 60);
        // (50, 40) is the centre of the 100 x 80 frame and lies inside the hole. Red equals alpha
        // because a premultiplied channel may not exceed its alpha.
        frame.setPixel(50, 40, qRgba(c.alpha, 0, 0, c.alpha));
        const FrameOpening o = DetectFrameOpening(frame);
        EXPECT_EQ(o.IsOpen(), c.open);
        if (!c.open) {
            try {
                FramePicture(Filled(10, 10, Qt::blue), frame, o, 0, 0xFFFFFFFF);
                // Reached only when FramePicture does not throw; without it a missing exception
                // would pass unnoticed.
                ADD_FAILURE() << "framed through an opaque centre";
            } catch (const FramingError& e) {
                EXPECT_STREQ(e.what(), "The selected frame has no transparent opening at its center.");
            }
        } else {
            EXPECT_EQ(o.left, 10);
            EXPECT_EQ(o.right, 90);
        }
    }
}

TEST(PictureFraming, OpaquePixelsOnlyOffTheCentreLinesLeaveBordersOfZero) {
    // Opaque corners only: the centre row and column meet no frame pixel.
    QImage frame(101, 81, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has uninitialised pixels, so it must be cleared before the corners are painted.
    frame.fill(Qt::transparent);
    {
        // The block destroys the painter, which ends painting before the frame is read.
        QPainter p(&frame);
        for (const QRect r : {QRect(0, 0, 20, 20), QRect(81, 0, 20, 20), QRect(0, 61, 20, 20), QRect(81, 61, 20, 20)})
            p.fillRect(r, Qt::red);
    }
    // The centre lines are row 40 and column 50, while the squares cover 0..19 and the last 20
    // rows and columns. The opening therefore spans the whole image, and the framed size below
    // equals the picture's.
    const FrameOpening o = DetectFrameOpening(frame);
    EXPECT_EQ(o.left, 0);
    EXPECT_EQ(o.top, 0);
    EXPECT_EQ(o.right, 101);
    EXPECT_EQ(o.bottom, 81);
    const SharedPicture framed = FramePicture(Filled(300, 200, Qt::blue), frame, o, 0, 0xFFFFFFFF);
    ASSERT_TRUE(framed);
    EXPECT_EQ(framed->size(), QSize(300, 200));
}

TEST(PictureFraming, SourceAndResultEachFramedAroundTheirOwnSize) {
    // The borders are 10 left and right (60 - 50) and 15 above and below (60 - 45), so swapped
    // axes would show.
    const QImage frame = HoleFrame(60, 60, 10, 15, 40, 30);
    const FrameOpening o = DetectFrameOpening(frame);
    for (const QSize s : {QSize(200, 100), QSize(31, 77)}) {
        const SharedPicture framed = FramePicture(Filled(s.width(), s.height(), Qt::green), frame, o, 5, 0xFF000000);
        ASSERT_TRUE(framed);
        // For 200 x 100 with margin 5 this is 200 + 10 + 20 = 230 by 100 + 10 + 30 = 140. One
        // opening serves both pictures.
        EXPECT_EQ(framed->size(), QSize(s.width() + 10 + 10 + 10, s.height() + 10 + 15 + 15));
        EXPECT_EQ(framed->pixel(10 + 5, 15 + 5), QColor(Qt::green).rgba());
        EXPECT_EQ(framed->pixel(10 + 2, 15 + 2), 0xFF000000u);  // the black band
    }
}

TEST(PictureFraming, SizesOutOfRangeAreRefusedBeforeAnythingIsAllocated) {
    const QImage frame = HoleFrame(60, 60, 10, 10, 40, 40);
    const FrameOpening o = DetectFrameOpening(frame);
    // Passes sizes only, never a picture, and returns the error text, or an empty string when the
    // size is accepted.
    const auto message = [&](QSize picture, int margin) -> std::string {
        try {
            FramedSize(picture, frame.size(), o, margin);
        } catch (const FramingError& e) {
            return e.what();
        }
        return "";
    };
    EXPECT_EQ(message(QSize(100, 100), -1), "Invalid framed image dimensions.");
    // Two margins of 2^30 add up to 2^31, one more than a 32-bit int can hold.
    EXPECT_EQ(message(QSize(100, 100), 1 << 30), "Invalid framed image dimensions.");
    EXPECT_EQ(message(QSize(100, 100), 0), "");
    // 60000 x 60000 fits the sides but not the byte cap.
    EXPECT_EQ(message(QSize(60000, 60000), 0), "Not enough memory for the framed image.");
}

} // namespace
} // namespace tq
