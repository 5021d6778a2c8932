// The city view's grade of the scene (levels, lattice, orange darkening, saturation
// limit, yellower greens, shadow deepening) and its salience plane, on hand-set scene
// planes of a small painter.
#include "classic_test_pictures.h"
#include "effects/classic/city_view_grade.h"
#include "effects/classic/city_view_map.h"
#include "effects/classic/hsv_to_rgb.h"
#include "effects/classic/painter.h"
#include "effects/classic/rgb_to_hsv.h"
#include "team_pin.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>

namespace tq {
namespace {

using namespace classic;

using RGB = std::array<float, 3>;

OPImage Flat(int w, int h, uint32_t rgb) {
    return DrawnPicture(w, h, [rgb](int, int) { return rgb; });
}

// A one-pixel painter whose map has neutral levels and a style with only the given
// grade settings.
struct Grader {
    Grader() : map(Flat(2, 2, 0x808080), false) {
        map.Lo = 0, map.Scale = 1, map.Gam = 1;
        CPStyle st = CPStylePreset("oil");
        painter = std::make_unique<Painter>(Flat(1, 1, 0x808080), st, 0, false, 0, 0, 0, 0, nullptr, false);
        painter->St.VMap = &map;
        painter->St.VPalette = 1, painter->St.VTable = 0, painter->St.VSatCap = 1, painter->St.VShadow = 0;
    }
    RGB Grade(const RGB& in) {
        for (int c = 0; c < 3; ++c) painter->Scene[c].assign(1, in[size_t(c)]);
        CityViewGrade(*painter).Veduta2Grade();
        return {painter->Scene[0][0], painter->Scene[1][0], painter->Scene[2][0]};
    }
    RGB GradeHSV(float degrees, float s, float v) {
        RGB in;
        HSVToRGB(degrees / 360, s, v, in[0], in[1], in[2]);
        return Grade(in);
    }
    VedutaMap map;
    std::unique_ptr<Painter> painter;
};

void ExpectRGB(const RGB& got, const RGB& want, float tol, const char* what) {
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(got[size_t(c)], want[size_t(c)], tol) << what << " channel " << c;
}

TEST(CityViewGrade, NoMapNoGradeAndTheSkyAndWaterPlanesAreZero) {
    Grader g;
    g.painter->St.VMap = nullptr;
    g.painter->SkyP.clear();
    ExpectRGB(g.Grade({0.9f, 0.1f, 0.2f}), {0.9f, 0.1f, 0.2f}, 0, "no map");
    EXPECT_TRUE(g.painter->SkyP.empty());
    g.painter->St.VMap = &g.map;
    g.Grade({0.5f, 0.5f, 0.5f});
    EXPECT_EQ(g.painter->SkyP, FloatPlane(1, 0.0f));
    EXPECT_EQ(g.painter->WatP, FloatPlane(1, 0.0f));
}

TEST(CityViewGrade, LevelsAndTheLattice) {
    Grader g;
    g.map.Lo = 0.2f, g.map.Scale = 2, g.map.Gam = 0.5f;
    g.painter->St.VPalette = 0;  // K 0: the steps of hue and saturation are left out
    // ((0.3 - 0.2) * 2)^0.5 = 0.44721; 0.1 and below clamp to 0; 0.8 and above to 1.
    ExpectRGB(g.Grade({0.3f, 0.1f, 0.9f}), {0.447214f, 0.0f, 1.0f}, 2e-5, "levels");
    g.map.Lo = 0, g.map.Scale = 1, g.map.Gam = 1;
    g.painter->St.VPalette = 1;
    g.map.Table.assign(size_t(kCityLatticeValues), 0.2f);
    // VTable 0 leaves the lattice out; a grey passes the steps of K.
    ExpectRGB(g.Grade({0.6f, 0.6f, 0.6f}), {0.6f, 0.6f, 0.6f}, 1e-6, "no table");
    g.painter->St.VTable = 0.5f;
    ExpectRGB(g.Grade({0.6f, 0.6f, 0.6f}), {0.4f, 0.4f, 0.4f}, 1e-6, "half way to the lattice");
    g.map.Table.clear();
    ExpectRGB(g.Grade({0.6f, 0.6f, 0.6f}), {0.6f, 0.6f, 0.6f}, 1e-6, "empty lattice");
}

TEST(CityViewGrade, OrangeDarkeningByHueDistance) {
    Grader g;
    g.painter->St.VSatCap = 10;  // the limit far above: only the darkening acts
    struct Case {
        float degrees, factor;
    } cases[] = {
        {18, 1 - 0.14f},          // full strength
        {5, 1 - 0.14f * 0.972f},  // 13 degrees away: 1 - smoothstep(12, 22, 13) = 0.972
        {355, 1},                 // 337 degrees away, no wrap-around
        {45, 1},                  // 27 degrees away
    };
    for (const Case& c : cases) {
        float h, s, v;
        const RGB out = g.GradeHSV(c.degrees, 0.8f, 0.8f);
        RGBToHSV(out[0], out[1], out[2], h, s, v);
        EXPECT_NEAR(v, 0.8f * c.factor, 2e-5) << c.degrees;
        EXPECT_NEAR(s, 0.8f, 2e-5) << c.degrees;
    }
    // Below saturation 0.45 nothing darkens; K 0 leaves the step out.
    float h, s, v;
    const RGB pale = g.GradeHSV(18, 0.4f, 0.8f);
    RGBToHSV(pale[0], pale[1], pale[2], h, s, v);
    EXPECT_NEAR(v, 0.8f, 2e-5);
    g.painter->St.VPalette = 0;
    const RGB none = g.GradeHSV(18, 0.8f, 0.8f);
    RGBToHSV(none[0], none[1], none[2], h, s, v);
    EXPECT_NEAR(v, 0.8f, 2e-5);
}

TEST(CityViewGrade, SaturationLimitByHue) {
    EXPECT_FLOAT_EQ(CityHueSatLimit(345), 0.74f);
    EXPECT_FLOAT_EQ(CityHueSatLimit(0), 0.80f);
    EXPECT_FLOAT_EQ(CityHueSatLimit(352.5f), 0.77f);
    EXPECT_FLOAT_EQ(CityHueSatLimit(22.5f), 0.60f);
    EXPECT_FLOAT_EQ(CityHueSatLimit(180), 0.36f);
    Grader g;
    struct Case {
        float degrees, s, want;
    } cases[] = {
        // 345 degrees: cap 0.74, knee 0.444; 0.444 + 0.296 tanh(0.456 / 0.296) = 0.71398.
        {345, 0.9f, 0.713977f},
        {345, 0.4f, 0.4f},  // below the knee: unchanged
        // 180 degrees: cap 0.36, knee 0.216; 0.216 + 0.144 tanh(0.784 / 0.144) = 0.35995.
        {180, 1.0f, 0.359947f},
    };
    for (const Case& c : cases) {
        float h, s, v;
        const RGB out = g.GradeHSV(c.degrees, c.s, 0.6f);
        RGBToHSV(out[0], out[1], out[2], h, s, v);
        EXPECT_NEAR(s, c.want, 1e-4) << c.degrees << " " << c.s;
    }
    // A cap of 0 would divide by zero: the limit is left out.
    g.painter->St.VSatCap = 0;
    float h, s, v;
    const RGB out = g.GradeHSV(180, 1.0f, 0.6f);
    RGBToHSV(out[0], out[1], out[2], h, s, v);
    EXPECT_NEAR(s, 1.0f, 1e-5);
    EXPECT_FALSE(std::isnan(out[0]));
}

TEST(CityViewGrade, GreensMoveTowardYellow) {
    Grader g;
    g.painter->St.VSatCap = 10;
    struct Case {
        float degrees, want;
    } cases[] = {
        {120, 120 - 0.3f * 45},  // inside the band: 30 % of the way to 75
        {75, 75},                // the pull starts at 75
        {200, 200},              // past 170: none
        // 87.5: smoothstep(75, 100, 87.5) = 0.5: 87.5 - 0.3 * 12.5 * 0.5.
        {87.5f, 87.5f - 1.875f},
    };
    for (const Case& c : cases) {
        float h, s, v;
        const RGB out = g.GradeHSV(c.degrees, 0.3f, 0.7f);
        RGBToHSV(out[0], out[1], out[2], h, s, v);
        EXPECT_NEAR(360 * h, c.want, 2e-3) << c.degrees;
    }
}

TEST(CityViewGrade, ShadowDeepening) {
    Grader g;
    g.painter->St.VShadow = 1;
    ExpectRGB(g.Grade({0, 0, 0}), {0, 0, 0}, 0, "black stays black");
    ExpectRGB(g.Grade({0.5f, 0.5f, 0.5f}), {0.5f, 0.5f, 0.5f}, 1e-6, "luma 0.35 or more");
    // Y 0.2: smoothstep(0, 0.35, 0.2) = 0.60641; 0.2 - 0.06 * 0.39359 = 0.176385.
    ExpectRGB(g.Grade({0.2f, 0.2f, 0.2f}), {0.176385f, 0.176385f, 0.176385f}, 1e-5, "dark grey");
    g.painter->St.VShadow = 0;
    ExpectRGB(g.Grade({0.2f, 0.2f, 0.2f}), {0.2f, 0.2f, 0.2f}, 1e-6, "no shadow strength");
}

TEST(CityViewSalience, StepAcrossTheBlurredLuma) {
    struct Case {
        float u;
        int32_t ds;
    } cases[] = {{1.25f, 2}, {0.75f, 2}, {0.74f, 1}, {0.5f, 1}, {0.2f, 1}, {2.0f, 4}};
    for (const Case& c : cases) EXPECT_EQ(CitySalienceStep(c.u), c.ds) << c.u;
}

TEST(CityViewSalience, CrispEdgesAndNoPlaneWithoutFineDetailOrGrade) {
    const ThreadLimitPin pin(4);
    // Dark left half, light right half.
    const OPImage img = DrawnPicture(80, 40, [](int x, int) { return x < 40 ? 0x202020u : 0xE0E0E0u; });
    VedutaMap map(img, false);
    CPStyle st = CPStyleForEffect(611, 30, 60, 50, 50, 50);
    st.VMap = &map;
    {
        const Painter p(img, st, 0, false, 0, 0, 0, 0, nullptr, false);
        ASSERT_EQ(p.SalB.size(), size_t(3200));
        EXPECT_EQ(p.SalB[size_t(20 * 80 + 40)], 255);  // on the edge
        EXPECT_EQ(p.SalB[size_t(20 * 80 + 5)], 0);     // flat
        EXPECT_EQ(p.SalB[size_t(20 * 80 + 75)], 0);
        EXPECT_EQ(p.WatB, BytePlane(3200, 0));
    }
    st.VFine = 0;
    EXPECT_TRUE(Painter(img, st, 0, false, 0, 0, 0, 0, nullptr, false).SalB.empty());
    st.VFine = 1;
    st.VMap = nullptr;  // no grade, no sky plane: no salience either
    const Painter none(img, st, 0, false, 0, 0, 0, 0, nullptr, false);
    EXPECT_TRUE(none.SalB.empty());
    EXPECT_TRUE(none.WatB.empty());
}

} // namespace
} // namespace tq
