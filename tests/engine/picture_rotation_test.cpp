/*
 * Checks lossless quarter turns, turns by any angle and resizing by painting small sources in
 * memory and reading the resulting pixels back. Sources are drawn into a Surface and frozen by
 * MakeImage; At and SamePixels then look at stored pixel values, while plain comparisons of two
 * handles ask whether the same picture came back. Quarter turns are held to exact equality and
 * then serve as the reference for fine turns of plus and minus 90 degrees. Other angles blend
 * neighbouring pixels, so those tests map coordinates through a QTransform and leave a margin
 * around the edges.
 */
#include "engine/picture_rotation.h"
#include "fixture_rows.h"

#include <gtest/gtest.h>

#include <QTransform>

#include <cmath>
#include <vector>

using namespace tq;

namespace {

// Every pixel different, some semi-transparent, all valid premultiplied.
SharedPicture Pattern(int w, int h) {
    Surface s = MakeSurface(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Alpha runs from 40 to 255 and is never 0, since premultiplying by 0 would wipe out
            // the colour and make pixels alike. At (5, 3) it is 40 + (185 + 33) % 216 = 42.
            const uint32_t a = 40 + (x * 37 + y * 11) % 216;
            FixtureRow(s, y)[x] = Premultiply(MakePix(a, (x * 13 + y) % 256, (y * 29 + x) % 256, (x * y) % 256));
        }
    return MakeImage(s);
}

// Tests take the expected value from the finished picture with At, so how a colour with alpha 128
// is rounded when stored doesn't matter.
SharedPicture Flat(int w, int h, QColor c) {
    Surface s = MakeSurface(w, h);
    s.fill(c);
    return MakeImage(s);
}

// The picture must not be null and x and y must lie inside it; nothing is checked here.
uint32_t At(const SharedPicture& img, int x, int y) { return ConstRow(*img, y)[x]; }

// Compares contents, not handles. The sizes must agree first, because b is read at a's
// coordinates.
bool SamePixels(const SharedPicture& a, const SharedPicture& b) {
    if (a->size() != b->size()) return false;
    for (int y = 0; y < a->height(); ++y)
        for (int x = 0; x < a->width(); ++x)
            if (At(a, x, y) != At(b, x, y)) return false;
    return true;
}

} // namespace

// 3 x 2 source:   a b c
//                 d e f
TEST(RotateImageQuarter, TurnsAThreeByTwoPictureExactly) {
    // The values differ in their lowest byte, so a misplaced pixel can be named from the failure
    // message. Only f is half transparent, which shows that alpha travels with its pixel.
    const uint32_t a = 0xFF000001, b = 0xFF000002, c = 0xFF000003, d = 0xFF000004, e = 0xFF000005,
                   f = 0x80000006;
    Surface s = MakeSurface(3, 2);
    FixtureRow(s, 0)[0] = a, FixtureRow(s, 0)[1] = b, FixtureRow(s, 0)[2] = c;
    FixtureRow(s, 1)[0] = d, FixtureRow(s, 1)[1] = e, FixtureRow(s, 1)[2] = f;
    const SharedPicture src = MakeImage(s);

    const SharedPicture cw = RotateImageQuarter(src, true);
    ASSERT_TRUE(cw);
    ASSERT_EQ(cw->size(), QSize(2, 3));
    // Clockwise, the left column read upwards becomes the top row: target (x, y) takes source (y,
    // 1 - x), so (0, 0) gets d from (0, 1).
    const uint32_t cwWant[3][2] = {{d, a}, {e, b}, {f, c}};
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 2; ++x) EXPECT_EQ(At(cw, x, y), cwWant[y][x]) << x << "," << y;

    const SharedPicture ccw = RotateImageQuarter(src, false);
    ASSERT_TRUE(ccw);
    ASSERT_EQ(ccw->size(), QSize(2, 3));
    // The other way, the right column read downwards becomes the top row: target (x, y) takes
    // source (2 - y, x), so (1, 0) gets f from (2, 1).
    const uint32_t ccwWant[3][2] = {{c, f}, {b, e}, {a, d}};
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 2; ++x) EXPECT_EQ(At(ccw, x, y), ccwWant[y][x]) << x << "," << y;
}

TEST(RotateImageQuarter, TurnsAreLosslessAndInverse) {
    // Wider than a band of rows so that the parallel split is exercised.
    const SharedPicture src = Pattern(203, 71);
    for (bool clockwise : {true, false}) {
        SharedPicture cur = src;
        for (int k = 0; k < 4; ++k) {
            cur = RotateImageQuarter(cur, clockwise);
            ASSERT_TRUE(cur);
            // After an odd number of turns (k = 0 or 2) the sides are swapped; after an even
            // number they are back.
            EXPECT_EQ(cur->size(), k % 2 == 0 ? QSize(71, 203) : QSize(203, 71));
        }
        // Four turns give equal pixels in a new picture, not the source handle itself.
        EXPECT_NE(cur, src);
        EXPECT_TRUE(SamePixels(cur, src)) << clockwise;
    }
    EXPECT_TRUE(SamePixels(RotateImageQuarter(RotateImageQuarter(src, true), false), src));
    EXPECT_EQ(RotateImageQuarter(nullptr, true), nullptr);
}

TEST(RotateImageFine, NegligibleAngleGivesTheSamePicture) {
    const SharedPicture src = Pattern(20, 10);
    // EXPECT_EQ compares handles here: below 0.001 degrees either way the source itself is
    // returned, not an equal copy.
    for (float a : {0.0f, 0.0005f, -0.0005f, 0.00099f})
        for (bool crop : {false, true}) EXPECT_EQ(RotateImageFine(src, a, crop), src) << a;
    // An angle that is not finite counts as no turn.
    EXPECT_EQ(RotateImageFine(src, std::nanf(""), false), src);
    EXPECT_EQ(RotateImageFine(src, INFINITY, true), src);
    // 0.001 itself already lies outside the negligible range and gives a new picture.
    const SharedPicture turned = RotateImageFine(src, 0.001f, false);
    ASSERT_TRUE(turned);
    EXPECT_NE(turned, src);
    EXPECT_EQ(RotateImageFine(nullptr, 10, false), nullptr);
    EXPECT_EQ(RotateImageFine(nullptr, 0, false), nullptr);
}

TEST(RotateImageFine, FlatPictureKeepsItsInteriorAndGetsTransparentCorners) {
    const QColor colour(90, 160, 30, 255);
    const SharedPicture src = Flat(120, 80, colour);
    const uint32_t v = At(src, 0, 0);
    for (float a : {7.5f, -20.0f, 100.0f})
        for (bool crop : {false, true}) {
            const SharedPicture out = RotateImageFine(src, a, crop);
            ASSERT_TRUE(out);
            EXPECT_EQ(out->size(), RotatedSize(120, 80, a, crop));
            EXPECT_TRUE(IsValidPremultiplied(*out));
            // Pixels well inside the turned picture keep the colour exactly.
            const QPointF c(out->width() / 2.0, out->height() / 2.0);
            QTransform toSrc;
            // Maps an output point back to the source. QTransform applies the last call first: the
            // output's centre goes to the origin, the turn is undone, then the origin goes to the
            // source's centre (60, 40).
            toSrc.translate(60, 40).rotate(-a).translate(-c.x(), -c.y());
            int inside = 0;
            for (int y = 0; y < out->height(); ++y)
                for (int x = 0; x < out->width(); ++x) {
                    const QPointF p = toSrc.map(QPointF(x + 0.5, y + 0.5));
                    // Source points more than 2 pixels inside must keep the colour, and points
                    // more than 1 pixel outside must be fully transparent. The strip between may
                    // be blended and is not checked.
                    if (p.x() > 2 && p.y() > 2 && p.x() < 118 && p.y() < 78) {
                        ++inside;
                        ASSERT_EQ(At(out, x, y), v) << a << " " << crop << " at " << x << "," << y;
                    } else if (p.x() < -1 || p.y() < -1 || p.x() > 121 || p.y() > 81) {
                        ASSERT_EQ(PixA(At(out, x, y)), 0) << a << " " << crop << " at " << x << "," << y;
                    }
                }
            // Keeps the loop from passing with hardly any pixel tested. At -20 degrees the
            // uncropped bounding box is about 140 x 116, and the checked interior about 116 x 76 =
            // 8816, just over half.
            EXPECT_GT(inside, out->width() * out->height() / 2);
            // Only the uncropped result is sure to have empty corners at these angles.
            if (!crop) {
                for (QPoint p : {QPoint(0, 0), QPoint(out->width() - 1, 0), QPoint(0, out->height() - 1),
                                 QPoint(out->width() - 1, out->height() - 1)})
                    EXPECT_EQ(PixA(At(out, p.x(), p.y())), 0) << a;
            }
        }
}

// Positive angles turn clockwise on the screen: a quarter turn with nearest
// sampling is the lossless clockwise quarter turn.
TEST(RotateImageFine, PositiveAngleTurnsClockwise) {
    const SharedPicture src = Pattern(31, 17);
    for (bool crop : {false, true}) {
        // The sides are odd and unequal, so a shift by one pixel or a swapped size would show.
        // Cropping must change nothing at a right angle.
        EXPECT_TRUE(SamePixels(RotateImageFine(src, 90, true, crop), RotateImageQuarter(src, true))) << crop;
        EXPECT_TRUE(SamePixels(RotateImageFine(src, -90, true, crop), RotateImageQuarter(src, false))) << crop;
    }
}

// A bright dot off the centre lands where the turn about the centre puts it.
TEST(RotateImageFine, DotLandsWhereTheTurnAboutTheCentrePutsIt) {
    // The white block covers x 120 to 123 and y 50 to 53, so its centre is (122, 52), off the
    // picture's centre (100, 60) on both axes.
    Surface s = MakeSurface(200, 120);
    s.fill(Qt::black);
    for (int y = 50; y < 54; ++y)
        for (int x = 120; x < 124; ++x) FixtureRow(s, y)[x] = 0xFFFFFFFF;
    const SharedPicture src = MakeImage(s);
    for (float a : {25.0f, -40.0f})
        for (bool crop : {false, true}) {
            const SharedPicture out = RotateImageFine(src, a, crop);
            double sw = 0, sx = 0, sy = 0;
            for (int y = 0; y < out->height(); ++y)
                for (int x = 0; x < out->width(); ++x) {
                    const double g = PixG(At(out, x, y));
                    // Averages the pixel centres weighted by green, which is 0 on the black
                    // ground, so only the dot counts. Blending spreads the dot over its neighbours
                    // but hardly moves this average.
                    sw += g, sx += g * (x + 0.5), sy += g * (y + 0.5);
                }
            ASSERT_GT(sw, 0);
            QTransform t;
            // Source centre to the origin, turn, then on to the output's centre. For 25 degrees
            // the offset (22, -8) becomes about (23.3, 2.0), right of and just below the centre.
            t.translate(out->width() / 2.0, out->height() / 2.0).rotate(a).translate(-100, -60);
            const QPointF want = t.map(QPointF(122, 52));
            EXPECT_NEAR(sx / sw, want.x(), 0.1) << a << " " << crop;
            EXPECT_NEAR(sy / sw, want.y(), 0.1) << a << " " << crop;
        }
}

TEST(ResizedImage, StretchesToTheExactSize) {
    const SharedPicture flat = Flat(40, 30, QColor(10, 200, 90, 128));
    const uint32_t v = At(flat, 0, 0);
    // The last size is the source's own: even then a new picture is expected, unlike the
    // negligible turn above.
    for (QSize s : {QSize(1, 1), QSize(120, 7), QSize(9, 300), QSize(40, 30)}) {
        const SharedPicture out = ResizedImage(flat, s.width(), s.height());
        ASSERT_TRUE(out);
        EXPECT_NE(out, flat);
        ASSERT_EQ(out->size(), s);
        for (int y = 0; y < s.height(); ++y)
            for (int x = 0; x < s.width(); ++x) ASSERT_EQ(At(out, x, y), v);
    }
    // The two axes scale independently: a left/right split stays a split at half width.
    Surface half = MakeSurface(40, 40);
    half.fill(Qt::black);
    for (int y = 0; y < 40; ++y)
        for (int x = 20; x < 40; ++x) FixtureRow(half, y)[x] = 0xFFFFFFFF;
    // The width grows fourfold, so the split moves from x = 20 to x = 80. The pixels probed at 70
    // and 90 lie about 10 away from it, clear of blending.
    const SharedPicture wide = ResizedImage(MakeImage(half), 160, 10);
    EXPECT_EQ(PixG(At(wide, 70, 5)), 0);
    EXPECT_EQ(PixG(At(wide, 90, 5)), 255);
    // No source, or a side of 0, gives no picture.
    EXPECT_EQ(ResizedImage(nullptr, 10, 10), nullptr);
    EXPECT_EQ(ResizedImage(flat, 0, 10), nullptr);
}
