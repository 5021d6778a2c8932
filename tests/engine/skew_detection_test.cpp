#include "engine/skew_detection.h"

#include "engine/picture_rotation.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QPainterPath>
#include <QTransform>

#include <cmath>

using namespace tq;

namespace {

// Dark bands across a light picture (edges between bands are the straight lines),
// drawn turned by `angle` about the centre; the picture is larger than needed and
// the turn is drawn directly, so no picture border becomes an edge.
SharedPicture RuledPicture(int w, int h, float angle, bool vertical, int period = 60, int band = 24) {
    Surface s = MakeSurface(w, h);
    s.fill(QColor(235, 235, 235));
    QPainter p(&s);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(w / 2.0, h / 2.0);
    p.rotate(angle);
    const int reach = 2 * std::max(w, h);
    for (int k = -reach; k < reach; k += period) {
        const QRectF r = vertical ? QRectF(k, -reach, band, 2 * reach) : QRectF(-reach, k, 2 * reach, band);
        p.fillRect(r, QColor(40, 40, 40));
    }
    p.end();
    return MakeImage(s);
}

SharedPicture LoadPhoto(const char* name) {
    QImage img(QStringLiteral(TM_TESTDATA_DIR "/photos/") + QString::fromLatin1(name));
    return img.isNull() ? nullptr : MakeImage(img);
}

} // namespace

TEST(DetectSkewAngle, NothingToMeasureGivesZero) {
    EXPECT_EQ(DetectSkewAngle(nullptr), 0.0f);
    // Too narrow: 31 columns.
    EXPECT_EQ(DetectSkewAngle(RuledPicture(31, 500, 3, false, 20, 8)), 0.0f);
    // Uniform grey.
    Surface grey = MakeSurface(400, 300);
    grey.fill(QColor(128, 128, 128));
    EXPECT_EQ(DetectSkewAngle(MakeImage(grey)), 0.0f);
    // 5000 x 40 is measured at 1700 x 14: under 32 rows.
    EXPECT_EQ(DetectSkewAngle(RuledPicture(5000, 40, 3, true, 40, 16)), 0.0f);
}

struct RuledCase {
    float angle;
    bool vertical;
};

TEST(DetectSkewAngle, FindsTheTurnOfRuledPictures) {
    const RuledCase cases[] = {{3, false}, {-3, false}, {3, true}, {-3, true}, {1.5f, false}, {-7, true}, {0, false}};
    for (const RuledCase& c : cases) {
        const float got = DetectSkewAngle(RuledPicture(640, 480, c.angle, c.vertical));
        EXPECT_NEAR(got, c.angle, 0.25) << c.angle << (c.vertical ? " vertical" : " horizontal");
    }
    // Pictures over 1700 pixels are measured on a reduced copy; the angle is the same.
    EXPECT_NEAR(DetectSkewAngle(RuledPicture(2400, 1000, 3, false, 150, 60)), 3.0f, 0.25);
}

TEST(DetectSkewAngle, IgnoresLinesOutsideTheFamiliesAndShortEdges) {
    EXPECT_EQ(DetectSkewAngle(RuledPicture(640, 480, 20, false)), 0.0f);
    EXPECT_EQ(DetectSkewAngle(RuledPicture(640, 480, -20, true)), 0.0f);
    // Short tilted dashes: each under 2 % of the longer side.
    Surface s = MakeSurface(800, 600);
    s.fill(QColor(235, 235, 235));
    QPainter p(&s);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(30, 30, 30), 3));
    for (int y = 20; y < 600; y += 25)
        for (int x = 20; x < 800; x += 30) p.drawLine(QPointF(x, y), QPointF(x + 10, y + 0.5));
    p.end();
    EXPECT_EQ(DetectSkewAngle(MakeImage(s)), 0.0f);
}

// A real photograph turned by a known angle: the right half of the cameraman
// picture (tripod column, tower, horizon) measures about upright, and the turn
// shows up in the measure with its sign.
TEST(DetectSkewAngle, FollowsATurnedPhotograph) {
    const SharedPicture photo = LoadPhoto("camera.png");
    ASSERT_TRUE(photo);
    const SharedPicture part = MakeSubset(photo, QRect(256, 0, 256, 512));
    const float base = DetectSkewAngle(part);
    EXPECT_NEAR(base, 0.0f, 0.3);
    for (float a : {3.0f, -3.0f}) {
        const SharedPicture turned = RotateImageFine(part, a, true);
        EXPECT_NEAR(DetectSkewAngle(turned), a, 0.4) << a;
    }
}

// Verticals and horizontals that disagree: the verticals win when there are enough.
TEST(DetectSkewAngle, VerticalsWinWhenFamiliesDisagree) {
    auto picture = [](int verticalBars) {
        Surface s = MakeSurface(600, 600);
        s.fill(QColor(235, 235, 235));
        QPainter p(&s);
        p.setRenderHint(QPainter::Antialiasing);
        for (int y = 40; y < 600; y += 90) p.fillRect(QRectF(-10, y, 620, 30), QColor(40, 40, 40));
        p.translate(300, 300);
        p.rotate(4);
        for (int k = 0; k < verticalBars; ++k)
            p.fillRect(QRectF(-200 + 140 * k, -400, 30, 800), QColor(40, 40, 40));
        p.end();
        return MakeImage(s);
    };
    EXPECT_NEAR(DetectSkewAngle(picture(3)), 4.0f, 0.3);
    // One bar gives two vertical edges only: the horizontals are taken.
    EXPECT_NEAR(DetectSkewAngle(picture(1)), 0.0f, 0.3);
}

TEST(FitSegments, EmptyAndSingleFamilies) {
    float angle = -1, weight = -1, spread = -1;
    EXPECT_FALSE(FitSegments(nullptr, 0, angle, weight, spread));
    const Seg zero[] = {{2, 0, 0}, {3, 10, 0}};
    EXPECT_FALSE(FitSegments(zero, 2, angle, weight, spread));
    const Seg one[] = {{1.5f, 40, 300}};
    ASSERT_TRUE(FitSegments(one, 1, angle, weight, spread));
    EXPECT_FLOAT_EQ(angle, 1.5f);
    EXPECT_FLOAT_EQ(weight, 300);
    EXPECT_FLOAT_EQ(spread, 5);
}

TEST(FitSegments, DampsOutliersAndAbsorbsAPerspectiveSlope) {
    float angle, weight, spread;
    // Ten agreeing segments and one stray one.
    std::vector<Seg> segs;
    for (int i = 0; i < 10; ++i) segs.push_back({2.0f + 0.05f * (i % 3 - 1), -200.0f + 40 * i, 200});
    segs.push_back({12.0f, 30, 200});
    ASSERT_TRUE(FitSegments(segs, angle, weight, spread));
    // The plain weighted mean would be 2.91.
    EXPECT_NEAR(angle, 2.0, 0.25);
    EXPECT_FLOAT_EQ(weight, 2200);
    EXPECT_LE(spread, 3.0);

    // Keystone: the tilt grows by 0.01 degree per pixel; the centre value is the angle.
    segs.clear();
    for (int i = 0; i < 9; ++i) {
        const float pos = -200.0f + 50 * i;
        segs.push_back({1.5f + 0.01f * pos, pos, 300});
    }
    ASSERT_TRUE(FitSegments(segs, angle, weight, spread));
    EXPECT_NEAR(angle, 1.5, 0.01);
    EXPECT_NEAR(spread, 0.25, 0.01);

    // A slope beyond 0.035 degree per pixel is limited and leaves residuals.
    segs.clear();
    for (int i = 0; i < 9; ++i) {
        const float pos = -200.0f + 50 * i;
        segs.push_back({0.1f * pos, pos, 300});
    }
    ASSERT_TRUE(FitSegments(segs, angle, weight, spread));
    EXPECT_NEAR(angle, 0.0, 0.01);
    EXPECT_GT(spread, 3.0);
}
