/*
 * Checks the contour map, one ink byte per pixel stored row by row, and the parameters that steer
 * its making. The parameter tests compare ContourParamsFor with tables of expected numbers. The
 * map tests draw a small synthetic picture (a step, a flat fill or a speck), build its map and
 * read it back through InkAt and CountInk; the last two use a photograph instead. The thresholds
 * and pen steps in the tables explain the results further down, so a change to them also moves
 * which edges leave ink and how wide the lines are. Each test makes its own pictures and maps, so
 * their order does not matter.
 */
#include "effects/drawing/contour_mask.h"
#include "fixture_rows.h"

#include "gfx/blur.h"
#include "gfx/image.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace tq;

namespace {

// Opaque grey picture with a vertical step: `left` for x < stepX, `right` from stepX.
SharedPicture StepPicture(int w, int h, int stepX, int left, int right) {
    QImage img = MakeSurface(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int v = x < stepX ? left : right;
            FixtureRow(img, y)[x] = MakePix(255, v, v, v);
        }
    return MakeImage(img);
}

SharedPicture FilledPicture(int w, int h, uint32_t pix) {
    QImage img = MakeSurface(w, h);
    img.fill(pix);
    return MakeImage(img);
}

int InkAt(const std::vector<uint8_t>& m, int w, int x, int y) { return m[static_cast<size_t>(y) * w + x]; }

// Any non-zero byte counts, so a faint fringe pixel weighs as much as full ink.
int CountInk(const std::vector<uint8_t>& m) {
    return static_cast<int>(std::count_if(m.begin(), m.end(), [](uint8_t v) { return v > 0; }));
}

} // namespace

// The rows fit simple rules: THigh falls in a straight line from 800 to 200 over detail 0 to 50,
// then to 20 at 100, and TLow is 30 % of it. Detail 75 gives 200 - 25 x 3.6 = 110 and 33. The pen
// step T is the rounded 0.03 x weight, so 16 (0.48) and 17 (0.51) lie on either side of one
// switch, 49 and 50 on either side of the next.
TEST(ContourParams, TableValuesAtTheCornersAndPenSteps) {
    struct Case { int detail, weight, tHigh, tLow, t, tMax; float k, detailGain, weightGain; };
    const Case cases[] = {
        {0, 0, 800, 240, 0, 1, 3.5f, 0.3f, 0.6f},
        {50, 50, 200, 60, 2, 3, 2.5f, 0.65f, 0.8f},
        {100, 100, 20, 6, 2, 3, 1.5f, 1.0f, 1.0f},
        {25, 16, 500, 150, 0, 1, 3.0f, 0.475f, 0.664f},
        {75, 17, 110, 33, 1, 2, 2.0f, 0.825f, 0.668f},
        {60, 49, 164, 49, 1, 2, 2.3f, 0.72f, 0.796f},
        {99, 84, 24, 7, 2, 3, 1.52f, 0.993f, 0.936f},  // Round(2.52) = 3 falls back to 2
    };
    for (const Case& c : cases) {
        const ContourParams p = ContourParamsFor(c.detail, c.weight, 500, 500);
        EXPECT_EQ(p.THigh, c.tHigh) << c.detail;
        EXPECT_EQ(p.TLow, c.tLow) << c.detail;
        EXPECT_EQ(p.T, c.t) << c.weight;
        EXPECT_EQ(p.TMax, c.tMax) << c.weight;
        EXPECT_NEAR(p.K, c.k, 1e-5) << c.detail;
        EXPECT_NEAR(p.WeakK, c.k * 0.5f, 1e-5) << c.detail;
        EXPECT_NEAR(p.DetailGain, c.detailGain, 1e-5) << c.detail;
        EXPECT_NEAR(p.WeightGain, c.weightGain, 1e-5) << c.weight;
    }
}

// MinChain fits the shorter side / 300 but at least 4, and R fits the shorter side / 120, cut to a
// whole number and held within 6 to 14. For 4000 x 1500 that is 5 and 12; for 900 x 960 it is 3,
// raised to 4, and 7.
TEST(ContourParams, ChainLengthAndWindowFollowTheShorterSide) {
    struct Case { int w, h, minChain, r; };
    const Case cases[] = {{100, 100, 4, 6}, {4000, 1500, 5, 12}, {3000, 3000, 10, 14}, {2400, 719, 4, 6}, {900, 960, 4, 7}};
    for (const Case& c : cases) {
        const ContourParams p = ContourParamsFor(50, 50, c.w, c.h);
        EXPECT_EQ(p.MinChain, c.minChain) << c.w << "x" << c.h;
        EXPECT_EQ(p.R, c.r) << c.w << "x" << c.h;
    }
}

TEST(ContourMask, TinyUniformAndTransparentPicturesGiveAnEmptyMapOfTheRightLength) {
    struct Case { int w, h; uint32_t pix; };
    const Case cases[] = {
        {2, 50, MakePix(255, 0, 0, 0)},   {50, 2, MakePix(255, 0, 0, 0)},   {1, 1, MakePix(255, 0, 0, 0)},
        {0, 7, MakePix(255, 0, 0, 0)},    {64, 48, MakePix(255, 90, 140, 200)}, {64, 48, 0u},
        {64, 48, MakePix(128, 128, 0, 0)},
    };
    for (const Case& c : cases) {
        for (int detail : {0, 50, 100}) {
            std::vector<uint8_t> mask(17, 99);  // stale content must go
            // Only the 0 x 7 case is changed by this: its picture is one pixel wide while the map
            // is still asked for at width 0, and must come back with no entries.
            const int pw = std::max(c.w, 1), ph = std::max(c.h, 1);
            BuildContourMask(FilledPicture(pw, ph, c.pix), c.w, c.h, detail, 100, mask);
            ASSERT_EQ(mask.size(), static_cast<size_t>(c.w) * c.h) << c.w << "x" << c.h;
            EXPECT_EQ(CountInk(mask), 0) << c.w << "x" << c.h << " detail " << detail;
        }
    }
    std::vector<uint8_t> mask;
    // Without a picture the map still gets its 10 x 10 entries, all zero.
    BuildContourMask(nullptr, 10, 10, 50, 50, mask);
    EXPECT_EQ(mask.size(), 100u);
    EXPECT_EQ(CountInk(mask), 0);
}

TEST(ContourMask, BlackWhiteStepGivesOneContinuousLineOnTheDarkSide) {
    const int w = 120, h = 80, step = 60;
    const SharedPicture pic = StepPicture(w, h, step, 0, 255);
    for (int weight : {0, 16, 17, 50, 100}) {
        std::vector<uint8_t> m;
        BuildContourMask(pic, w, h, 50, weight, m);
        for (int y = 1; y < h - 1; ++y) {
            int peak = 0, peakX = -1;
            double sum = 0, moment = 0;
            for (int x = 0; x < w; ++x) {
                const int v = InkAt(m, w, x, y);
                if (v > peak) { peak = v; peakX = x; }
                sum += v;
                // Pixel centres lie at x + 0.5, so the step itself is at 60.0. Thin pen ink on
                // columns 57 to 60, in the proportions 0.4, 1, 1, 0.4, has its centre at 59.0,
                // below the limit of 59.5.
                moment += v * (x + 0.5);
                if (x < step - 8 || x > step + 4) {
                    ASSERT_EQ(v, 0) << "stray ink at " << x << "," << y << " weight " << weight;
                }
            }
            // This has to stop the test on an empty row, because the centre below divides by the
            // row's sum.
            ASSERT_GT(peak, 100) << "gap in the line at row " << y << " weight " << weight;
            EXPECT_LT(peakX, step) << "row " << y;
            EXPECT_LT(moment / sum, step - 0.5) << "ink centre not on the dark side, row " << y;
        }
    }
}

TEST(ContourMask, ThinPenHasASoftFringeAndValuesKeepTheMaximum) {
    const int w = 120, h = 80, step = 60;
    std::vector<uint8_t> m;
    BuildContourMask(StepPicture(w, h, step, 0, 255), w, h, 50, 0, m);
    // Both pixels beside the step carry the edge; their dots land on columns 58 and
    // 59 and overlap with each other's fringe: the maximum keeps the dot's own ink.
    const int y = h / 2;
    const int ink = InkAt(m, w, step - 2, y);
    EXPECT_GT(ink, 100);
    EXPECT_LT(ink, 255);  // a sum of dot and fringe would saturate
    EXPECT_EQ(InkAt(m, w, step - 1, y), ink);
    // The fringe is 0.4 of the dot's ink, rounded: an ink of 200 would leave 80 on the columns
    // just outside the two dots.
    const int fringe = static_cast<int>(std::nearbyint(0.4 * ink));
    EXPECT_EQ(InkAt(m, w, step - 3, y), fringe);
    EXPECT_EQ(InkAt(m, w, step, y), fringe);
    EXPECT_EQ(InkAt(m, w, step - 4, y), 0);
    EXPECT_EQ(InkAt(m, w, step + 1, y), 0);
}

TEST(ContourMask, LineWidensWithLineWeight) {
    const int w = 120, h = 80, step = 60;
    const SharedPicture pic = StepPicture(w, h, step, 0, 255);
    auto darkColumns = [&](int weight) {
        std::vector<uint8_t> m;
        BuildContourMask(pic, w, h, 50, weight, m);
        int n = 0;
        // The limit of 200 keeps the soft fringe out of the count, as that reaches at most 0.4 x
        // 255 = 102.
        for (int x = 0; x < w; ++x) n += InkAt(m, w, x, h / 2) >= 200 ? 1 : 0;
        return n;
    };
    EXPECT_EQ(darkColumns(0), 2);
    EXPECT_EQ(darkColumns(16), 2);
    EXPECT_GE(darkColumns(50), 4);
    // Weights 50 and 100 share the pen step T = 2 and differ only in gain (0.8 and 1.0), so the
    // line need not get wider, only never narrower.
    EXPECT_GE(darkColumns(100), darkColumns(50));
}

TEST(ContourMask, DetailDecidesWhichEdgesCount) {
    const int w = 100, h = 60;
    struct Case { int left, right, detail; bool inked; };
    const Case cases[] = {
        {0, 255, 50, true},   {0, 255, 100, true},  {0, 255, 0, false},  // a blurred step peaks near 640 < 800
        {200, 240, 100, true}, {200, 240, 50, false},
        {255, 0, 50, true},
    };
    // The 40-level step peaks near 640 x 40 / 255 = 100: above the threshold of 20 at detail 100,
    // below the 200 at detail 50.
    for (const Case& c : cases) {
        std::vector<uint8_t> m;
        BuildContourMask(StepPicture(w, h, 50, c.left, c.right), w, h, c.detail, 20, m);
        EXPECT_EQ(CountInk(m) > 0, c.inked) << c.left << "->" << c.right << " detail " << c.detail;
    }
}

TEST(ContourMask, ShortSpeckIsDroppedWhenBelowTheChainLength) {
    // A one-pixel dark speck at full detail rings itself with a chain of 8 edge
    // pixels: kept where chains need 4 pixels (shorter side 60), dropped where they
    // need 9 (shorter side 2700).
    auto speckInk = [](int side) {
        QImage img = MakeSurface(side, side);
        img.fill(0xFFFFFFFFu);
        FixtureRow(img, side / 2)[side / 2] = MakePix(255, 0, 0, 0);
        std::vector<uint8_t> m;
        BuildContourMask(MakeImage(img), side, side, 100, 0, m);
        return CountInk(m);
    };
    EXPECT_GT(speckInk(60), 0);
    // 2700 / 300 = 9 is just more than the ring's 8 pixels, so this side lies right at the limit.
    EXPECT_EQ(speckInk(2700), 0);
}

TEST(ContourMask, MapIsDeterministicOnAPhotograph) {
    QImage photo(QStringLiteral(TM_TESTDATA_DIR "/photos/camera.png"));
    ASSERT_FALSE(photo.isNull());
    const SharedPicture pic = MakeImage(photo);
    std::vector<uint8_t> a, b;
    BuildContourMask(pic, photo.width(), photo.height(), 60, 40, a);
    BuildContourMask(pic, photo.width(), photo.height(), 60, 40, b);
    EXPECT_EQ(a, b);
    const double share = static_cast<double>(CountInk(a)) / a.size();
    // The bounds keep the comparison above from passing on two empty or two flooded maps.
    EXPECT_GT(share, 0.01);
    EXPECT_LT(share, 0.5);
}

// The map built into a working plane that still holds an older map's bytes is the
// map the plain vector build gives: every entry is written, none kept from before.
TEST(ContourMask, PlaneMapMatchesTheVectorMapOverStaleContents) {
    QImage photo(QStringLiteral(TM_TESTDATA_DIR "/photos/camera.png"));
    ASSERT_FALSE(photo.isNull());
    const QImage blurred = GaussianBlur(photo.convertToFormat(kPixelFormat), 1.0f, 1.0f, BlurEdge::Clamp);
    const int w = blurred.width(), h = blurred.height();
    // The filler is not zero, so an entry the build leaves unwritten shows up even where the map
    // should be blank.
    WorkPlane<uint8_t> plane(static_cast<size_t>(w) * h, uint8_t(0xAB));
    for (auto [detail, weight] : {std::pair{60, 40}, std::pair{100, 100}, std::pair{30, 0}}) {
        std::vector<uint8_t> expected;
        BuildContourMaskBlurred(blurred, w, h, detail, weight, expected);
        ASSERT_GT(CountInk(expected), 0);
        BuildContourMaskBlurred(blurred, w, h, detail, weight, plane);
        // The sizes must agree first: std::equal takes its length from the plane alone and would
        // read past the end of a shorter vector.
        ASSERT_EQ(plane.size(), expected.size());
        EXPECT_TRUE(std::equal(plane.begin(), plane.end(), expected.begin())) << detail << "," << weight;
        // Puts the filler back, so the next pair of settings does not start from this pair's map.
        std::fill(plane.begin(), plane.end(), uint8_t(0xAB));
    }
    // A picture too small for edges, or not the size asked for, gives a clean map.
    WorkPlane<uint8_t> small(7, uint8_t(0xAB));
    BuildContourMaskBlurred(blurred, 2, 2, 50, 50, small);
    EXPECT_EQ(small, WorkPlane<uint8_t>(4, 0));
    // The picture has one row more than asked for; the map takes the requested size, growing from
    // 4 entries, and stays blank.
    BuildContourMaskBlurred(blurred, w, h - 1, 50, 50, small);
    EXPECT_EQ(small.size(), static_cast<size_t>(w) * (h - 1));
    EXPECT_TRUE(std::all_of(small.begin(), small.end(), [](uint8_t v) { return v == 0; }));
}
