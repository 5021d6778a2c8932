// Vectorize slider values: palette size, minimum area and the fitting values.
#include "effects/vectorize/vectorize_parameters.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tq;

namespace {

// Checks how five slider values become the settings of a vectorize run. The arguments go in the
// order palette size, smoothing, detail size, simplification, curvature, and the limit and end
// tests move one of them while the others stay at 30, 15, 50, 35, 35. Corner limits are held as
// cosines, so CosDeg converts the expected angles, and a wider angle gives a smaller value.
double CosDeg(double d) { return std::cos(d * 3.14159265358979323846 / 180.0); }

TEST(VectorizeParameters, FactoryDefaults) {
    const VectorizeParameters v = VectorizeParametersFor(30, 15, 50, 35, 35);
    EXPECT_EQ(v.maxColours, 32);
    EXPECT_EQ(v.minArea, 100);
    EXPECT_NEAR(v.simplifyEps, 1.8575, 1e-6);
    // The tolerance before squaring is 0.8 + 5.2 x 0.35^2 = 1.437 at simplification 35.
    EXPECT_NEAR(v.fitTolSq, 1.437 * 1.437, 1e-5);
    EXPECT_NEAR(v.smoothStrength, 0.0, 1e-9);
    // 15 + 0.75 x 35 = 41.25 degrees, 15 being the angle at curvature 0; the strong limit lies 25
    // degrees higher.
    EXPECT_NEAR(v.cornerCos, CosDeg(41.25), 1e-6);
    EXPECT_NEAR(v.cornerCosStrong, CosDeg(66.25), 1e-6);
    // 0.65^3, which falls from 1 at curvature 0 to 0 at 100.
    EXPECT_NEAR(v.lineFrac, 0.274625, 1e-6);
    EXPECT_NEAR(v.epsBoost, 1.0, 1e-9);
}

TEST(VectorizeParameters, PaletteSizeAndSmoothingAreLimited) {
    struct Case { int p1, colours; } cases[] = {{0, 2}, {100, 102}, {250, 102}, {-5, 2}};
    for (const auto& c : cases) EXPECT_EQ(VectorizeParametersFor(c.p1, 15, 50, 35, 35).maxColours, c.colours) << c.p1;
    EXPECT_EQ(VectorizeParametersFor(30, 400, 50, 35, 35).smoothing, 100);
    EXPECT_EQ(VectorizeParametersFor(30, -3, 50, 35, 35).smoothing, 0);
}

TEST(VectorizeParameters, MinimumAreaFollowsDetailSize) {
    // The area is 10^(p3 / 25), so 25 gives 10 and 50 gives 100; 150 counts as 100.
    struct Case { int p3, area; } cases[] = {{0, 1}, {50, 100}, {100, 10000}, {25, 10}, {150, 10000}};
    for (const auto& c : cases) EXPECT_EQ(VectorizeParametersFor(30, 15, c.p3, 35, 35).minArea, c.area) << c.p3;
}

TEST(VectorizeParameters, CurvatureEnds) {
    const VectorizeParameters low = VectorizeParametersFor(30, 15, 50, 35, 0);
    EXPECT_NEAR(low.epsBoost, 3.0, 1e-6);
    EXPECT_NEAR(low.lineFrac, 1.0, 1e-6);
    EXPECT_NEAR(low.cornerCos, CosDeg(15), 1e-6);
    const VectorizeParameters high = VectorizeParametersFor(30, 15, 50, 35, 100);
    EXPECT_NEAR(high.epsBoost, 1.0, 1e-9);
    EXPECT_NEAR(high.lineFrac, 0.0, 1e-9);
    EXPECT_NEAR(high.cornerCosStrong, CosDeg(88), 1e-6);
    EXPECT_NEAR(high.smoothStrength, 12.0, 1e-5);  // q(100) = 1
    EXPECT_NEAR(VectorizeParametersFor(30, 15, 50, 35, 50).epsBoost, 1.0, 1e-9);
}

TEST(VectorizeParameters, SimplificationEnds) {
    const VectorizeParameters zero = VectorizeParametersFor(30, 15, 50, 0, 35);
    EXPECT_NEAR(zero.simplifyEps, 1.0, 1e-6);
    EXPECT_NEAR(zero.fitTolSq, 0.64, 1e-6);
    const VectorizeParameters full = VectorizeParametersFor(30, 15, 50, 100, 35);
    EXPECT_NEAR(full.simplifyEps, 14.0, 1e-5);
    EXPECT_NEAR(full.fitTolSq, 81.0, 1e-4);  // (0.8 + 5.2 + 3)^2
    EXPECT_NEAR(full.smoothStrength, 16.0, 1e-5);
}

} // namespace
