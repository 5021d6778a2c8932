/*
 * Checks the size of a picture turned by an angle in degrees, in two modes: the upright box that
 * holds the whole turned picture, and the upright crop that fits inside it. The first test
 * compares fixed sizes; the second works out the geometry again with QTransform and so needs no
 * table of answers. Sizes are whole pixels, the box rounded up and the crop rounded down.
 */
#include "gfx/rotated_size.h"

#include <gtest/gtest.h>

#include <QTransform>

#include <algorithm>
#include <cmath>

using namespace tq;

namespace {
struct SizeCase {
    int w, h;
    float angle;
    bool crop;
    int wantW, wantH;
};

} // namespace

TEST(RotatedSize, KnownSizes) {
    // For 4000 x 3000 at 2 degrees the box is 4102.3 by 3137.8, rounded up to 4103 x 3138. An
    // empty picture still gives 1 x 1.
    const SizeCase cases[] = {
        {640, 480, 90, false, 480, 640},   {640, 480, 90, true, 480, 640},   {640, 480, -90, false, 480, 640},
        {640, 480, -90, true, 480, 640},   {640, 480, 270, true, 480, 640},  {640, 480, 180, false, 640, 480},
        {640, 480, 180, true, 640, 480},   {640, 480, 0, true, 640, 480},    {640, 480, 0, false, 640, 480},
        {100, 100, 45, true, 70, 70},      // two corners touch: 50 / sin 45 = 70.7
        {4000, 3000, 2, true, 3902, 2865}, // four corners touch, same orientation, a little smaller
        {3000, 4000, 2, true, 2865, 3902}, {4000, 3000, 2, false, 4103, 3138},
        {1000, 10, 30, true, 10, 5},       {0, 0, 30, false, 1, 1},          {0, 0, 30, true, 1, 1},
    };
    for (const SizeCase& c : cases) {
        // No expected size is negative, so an output left unwritten fails the comparison.
        int w = -1, h = -1;
        RotatedSize(c.w, c.h, c.angle, c.crop, w, h);
        EXPECT_EQ(w, c.wantW) << c.w << "x" << c.h << " @" << c.angle << " crop " << c.crop;
        EXPECT_EQ(h, c.wantH) << c.w << "x" << c.h << " @" << c.angle << " crop " << c.crop;
        EXPECT_EQ(RotatedSize(c.w, c.h, c.angle, c.crop), QSize(w, h));
    }
}

// The crop rectangle lies inside the turned picture and cannot grow; the plain size
// is the smallest box holding the turned picture.
TEST(RotatedSize, CropFitsInsideAndBoxHoldsTheTurnedPicture) {
    const QSize sizes[] = {{4000, 3000}, {3000, 4000}, {100, 100}, {1000, 10}, {37, 500}, {640, 480}};
    const float angles[] = {2, -2, 10, -33, 45, 60, 89, 135, -170};
    auto fits = [](double rw, double rh, int w, int h, float angle) {
        // Corners of the centred upright rectangle, expressed in the picture's frame.
        QTransform back;
        back.rotate(-angle);
        for (int sx : {-1, 1})
            for (int sy : {-1, 1}) {
                // The picture is convex, so the rectangle lies inside it exactly when its four
                // corners do.
                const QPointF p = back.map(QPointF(sx * rw / 2, sy * rh / 2));
                if (std::fabs(p.x()) > w / 2.0 + 1e-3 || std::fabs(p.y()) > h / 2.0 + 1e-3) return false;
            }
        return true;
    };
    for (QSize s : sizes)
        for (float a : angles) {
            const QSize crop = RotatedSize(s.width(), s.height(), a, true);
            EXPECT_TRUE(fits(crop.width(), crop.height(), s.width(), s.height(), a)) << s.width() << "x" << s.height() << " @" << a;
            // Adds three pixels to the shorter side and keeps the shape: a 10 x 5 crop becomes 16
            // x 8. That is more than rounding down can have taken off.
            const double grow = 1 + 3.0 / std::min(crop.width(), crop.height());
            EXPECT_FALSE(fits(crop.width() * grow, crop.height() * grow, s.width(), s.height(), a))
                << s.width() << "x" << s.height() << " @" << a;

            const QSize box = RotatedSize(s.width(), s.height(), a, false);
            QTransform t;
            t.rotate(a);
            const QRectF turned = t.mapRect(QRectF(-s.width() / 2.0, -s.height() / 2.0, s.width(), s.height()));
            EXPECT_GE(box.width(), turned.width() - 1e-3);
            EXPECT_GE(box.height(), turned.height() - 1e-3);
            // With the two checks above, this allows only the rounding up to the next whole pixel.
            EXPECT_LT(box.width(), turned.width() + 1);
            EXPECT_LT(box.height(), turned.height() + 1);
        }
}
