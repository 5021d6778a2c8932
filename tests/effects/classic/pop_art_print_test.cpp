// The pop-art screen print: panel and grid sizes, the palette choice, the skin test,
// the tolerant orderings, the roles of drawn pictures, the output pass on analyses
// made by hand, progress, failure and the same bytes for any team.
#include "effects/classic/make_weave.h"
#include "effects/classic/pop_art_print.h"
#include "effects/classic/value_noise.h"

#include "classic_test_pictures.h"
#include "team_pin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <utility>
#include <vector>

namespace tq {
namespace {

using namespace classic;

uint8_t Channel(uint32_t rgb, int k) { return uint8_t((rgb >> (8 * k)) & 255u); }

TEST(PopArtLayout, PanelsHalfThePictureAndAGridOfAtLeastEightPixels) {
    struct Case {
        int w0, h0, tw, th, pw, ph;
    } cases[] = {
        {5, 4, 3, 2, 8, 8},           // odd width: the left panels take the middle column
        {1, 1, 1, 1, 8, 8},           // panels under 8 pixels: still an 8 x 8 grid
        {17, 3, 9, 2, 9, 8},
        {1001, 1, 501, 1, 501, 8},
        {2000, 1500, 1000, 750, 1000, 750},    // 750,000 pixels: no reduction
        {4000, 3000, 2000, 1500, 1414, 1061},  // k = sqrt(1.5e6 / 3e6): 1414.2, 1060.7
    };
    for (const Case& c : cases) {
        const PopArtAnalysis a = PopArtLayout(c.w0, c.h0);
        EXPECT_EQ(a.TW, c.tw) << c.w0 << "x" << c.h0;
        EXPECT_EQ(a.TH, c.th) << c.w0 << "x" << c.h0;
        EXPECT_EQ(a.PW, c.pw) << c.w0 << "x" << c.h0;
        EXPECT_EQ(a.PH, c.ph) << c.w0 << "x" << c.h0;
    }
}

TEST(PopArtLayout, PanelsUnderEightPixelsAreAnalysedOnAnEightByEightGrid) {
    for (const auto& size : {std::pair{5, 3}, std::pair{1, 1}, std::pair{14, 2}}) {
        const OPImage picture = ClassicPhoto("coffee.png", size.first, size.second);
        OPTeam team(0);
        const PopArtAnalysis a = AnalysePopArt(picture, 50, 50, 50, &team, {});
        EXPECT_EQ(a.PW, 8) << size.first << "x" << size.second;
        EXPECT_EQ(a.PH, 8) << size.first << "x" << size.second;
        EXPECT_EQ(a.Roles.size(), 64u);
        EXPECT_EQ(a.Ink.size(), 64u);
        OPImage out;
        CPSerigraf(picture, out, 50, 50, 50, 0, 50, 0, 0, 0, 0, {});
        EXPECT_EQ(out.W, size.first);
        EXPECT_EQ(out.H, size.second);
        EXPECT_EQ(out.Px.size(), size_t(size.first) * size.second * 3);
    }
}

TEST(PopArtBase, PaletteRowOfTheFirstPanel) {
    const int cases[][2] = {{-5, 0}, {0, 0},  {12, 0}, {13, 1}, {25, 1},  {26, 2}, {38, 3},  {51, 4},
                            {63, 4}, {64, 5}, {76, 6}, {88, 6}, {89, 7}, {100, 7}, {150, 7}};
    for (const auto& c : cases) EXPECT_EQ(PopArtBase(c[0]), c[1]) << "P4 " << c[0];
}

TEST(PopArtIsSkin, HueSaturationAndValueBounds) {
    struct Case {
        float r, g, b;
        bool skin;
        const char* what;
    } cases[] = {
        {220 / 255.f, 170 / 255.f, 140 / 255.f, true, "a light skin tone (hue 22.5)"},
        {0.8f, 0.4667f, 0.4f, true, "hue 10"},
        {0.8f, 0.4f, 0.5f, true, "hue 345"},
        {0.8f, 0.4f, 0.5667f, false, "hue 335"},
        {0.8f, 0.64f, 0.4f, false, "hue 36"},
        {0.5f, 0.5f, 0.5f, false, "grey"},
        {1.0f, 0.96f, 0.95f, false, "saturation 0.05"},
        {0.8f, 0.3f, 0.2f, false, "saturation 0.75"},
        {0.24f, 0.18f, 0.15f, false, "value 0.24"},
    };
    for (const Case& c : cases) EXPECT_EQ(PopArtIsSkin(c.r, c.g, c.b), c.skin) << c.what;
}

TEST(PopArtOrderings, WeightedMedianWithTies) {
    struct Case {
        std::vector<float> values;
        std::vector<int32_t> counts;
        float median;
        const char* what;
    } cases[] = {
        {{}, {}, 0.0f, "no region"},
        {{0.3f, 0.1f, 0.2f}, {1, 1, 1}, 0.2f, "equal counts"},
        {{0.3f, 0.1f, 0.2f}, {10, 1, 1}, 0.3f, "one heavy region"},
        {{0.7f, 0.2f}, {0, 0}, 0.2f, "no pixel: the smallest value"},
        // Within the tolerance the region numbers keep their order: 0.50003 before 0.5.
        {{0.50003f, 0.5f}, {2, 2}, 0.50003f, "tied values"},
        {{0.5002f, 0.5f}, {2, 2}, 0.5f, "values apart"},
    };
    for (const Case& c : cases) EXPECT_FLOAT_EQ(PopArtWeightedMedian(c.values, c.counts), c.median) << c.what;
}

TEST(PopArtOrderings, BrightnessRankingWithTies) {
    struct Case {
        std::vector<float> luma;
        std::vector<int32_t> counts;
        int64_t total;
        std::vector<uint8_t> roles;
        const char* what;
    } cases[] = {
        // From the brightest: 0.9 (cum 0), 0.7 (30), 0.5 (50), 0.2 (70), 0.1 (80).
        {{0.2f, 0.9f, 0.5f, 0.7f, 0.1f}, {10, 30, 20, 20, 20}, 100, {2, 1, 2, 1, 3}, "shares 45 % and 80 %"},
        {{0.6f, 0.60004f}, {50, 50}, 100, {1, 2}, "tied: region 0 first"},
        {{0.6f, 0.6002f}, {50, 50}, 100, {2, 1}, "apart: the brighter first"},
        {{0.4f}, {0}, 0, {3}, "nothing painted"},
    };
    for (const Case& c : cases) EXPECT_EQ(PopArtRanking(c.luma, c.counts, c.total), c.roles) << c.what;
}

// The role at the middle of a rectangle given in fractions of the grid.
int RoleAt(const PopArtAnalysis& a, float fx, float fy) {
    const int x = int(fx * a.PW), y = int(fy * a.PH);
    return a.Roles[size_t(y) * a.PW + x];
}

TEST(PopArtRoles, AGreyPictureNeverTestsForSkin) {
    // A skin-coloured band along the top: in a grey picture (mean spread 0.03) it is
    // background like any other top region; in a coloured one it is the figure.
    const auto drawn = [](uint32_t body) {
        return DrawnPicture(160, 120, [body](int, int y) { return y < 12 ? 0xDCAA8Cu : body; });
    };
    OPTeam team(0);
    const PopArtAnalysis grey = AnalysePopArt(drawn(0x808080), 50, 50, 50, &team, {});
    EXPECT_TRUE(grey.Grey);
    EXPECT_EQ(RoleAt(grey, 0.5f, 0.02f), kRoleGround);
    const PopArtAnalysis coloured = AnalysePopArt(drawn(0x283CC8), 50, 50, 50, &team, {});
    EXPECT_FALSE(coloured.Grey);
    EXPECT_TRUE(coloured.Figure);
    EXPECT_EQ(RoleAt(coloured, 0.5f, 0.02f), kRoleFigure);
    EXPECT_EQ(RoleAt(coloured, 0.5f, 0.5f), kRoleGround);
}

TEST(PopArtRoles, WithoutAFigureTheBrightnessRankingGivesTheRoles) {
    // A blue ground around a block of four green stripes (no skin, no red; L* about
    // 92, 62, 37 and 9, too far apart to merge), 25, 25, 35 and 15 % of the block from
    // the brightest: figure, figure, yellow, third colour.
    const uint32_t stripes[4] = {0xC8F0C8, 0x3CAA3C, 0x146414, 0x051E05};
    const OPImage picture = DrawnPicture(200, 160, [&](int x, int y) -> uint32_t {
        if (x < 40 || x >= 160 || y < 32 || y >= 144) return 0x283CC8;
        const int bx = x - 40;  // 0..119
        return stripes[bx < 30 ? 0 : bx < 60 ? 1 : bx < 102 ? 2 : 3];
    });
    OPTeam team(0);
    const PopArtAnalysis a = AnalysePopArt(picture, 50, 50, 50, &team, {});
    EXPECT_FALSE(a.Grey);
    EXPECT_FALSE(a.Figure);
    EXPECT_EQ(RoleAt(a, 0.05f, 0.05f), kRoleGround);
    const float y = 0.55f;
    EXPECT_EQ(RoleAt(a, (40 + 15) / 200.f, y), kRoleFigure);
    EXPECT_EQ(RoleAt(a, (40 + 45) / 200.f, y), kRoleFigure);
    EXPECT_EQ(RoleAt(a, (40 + 81) / 200.f, y), kRoleYellow);
    EXPECT_EQ(RoleAt(a, (40 + 111) / 200.f, y), kRoleThird);
}

TEST(PopArtRoles, AUniformPictureIsAllGroundWithoutInk) {
    for (const uint32_t colour : {0x808080u, 0xFFFFFFu}) {
        const OPImage picture = DrawnPicture(64, 48, [colour](int, int) { return colour; });
        OPTeam team(0);
        const PopArtAnalysis a = AnalysePopArt(picture, 50, 50, 50, &team, {});
        for (size_t p = 0; p < a.Roles.size(); ++p) {
            ASSERT_EQ(a.Roles[p], kRoleGround) << std::hex << colour << " at " << std::dec << p;
            // Outline ink only, and a flat picture has no outline: F = -2 x 0.07.
            ASSERT_NEAR(a.Ink[p], -0.14f, 1e-4f) << std::hex << colour;
        }
        // Each pixel in its panel's ground colour (within the tint's 2.5 %).
        OPImage out;
        CPSerigraf(picture, out, 50, 50, 50, 0, 0, 0, 0, 0, 0, {});
        ASSERT_EQ(out.W, 64);
        ASSERT_EQ(out.H, 48);
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x) {
                const int m = (x >= 32 ? 1 : 0) + (y >= 24 ? 2 : 0);
                for (int k = 0; k < 3; ++k)
                    ASSERT_NEAR(out.Row(y)[x * 3 + k], Channel(kPanelPalette[m][0], k), 7)
                        << std::hex << colour << std::dec << " at " << x << "," << y;
            }
    }
}

// An analysis made by hand: a pw x ph grid for a w0 x h0 picture, every role and ink
// value given.
PopArtAnalysis HandMade(int w0, int h0, uint8_t role, float ink) {
    PopArtAnalysis a = PopArtLayout(w0, h0);
    a.Roles.assign(size_t(a.PW) * a.PH, role);
    a.Ink.assign(size_t(a.PW) * a.PH, ink);
    return a;
}

// What the print makes of colour channel c (0..1) at whole-picture pixel (f, e) of
// panel m, from the print's formulas: ink a, mottle, tint and screen.
int Printed(float c, float a, int m, int f, int e, float uo, float amt, const FloatPlane& weave, int wn) {
    const double ae = a * (0.84 + 0.16 * ValueNoise(m + 91, f / (2.5f * uo), e / (2.5f * uo)));
    const double aj = 1 + 0.05 * (ValueNoise(m + 95, f / (50 * uo), e / (50 * uo)) - 0.5);
    const double sc = 1 - 0.14 * amt * (1 - weave[size_t(e % wn) * wn + size_t(f % wn)]);
    return int(std::lround(std::clamp((c * aj * (1 - ae) + 0.07 * ae) * sc, 0.0, 1.0) * 255));
}

void ExpectPrinted(const OPImage& out, int w0, int h0, int base, float a, float amt, int ax = 0, int ay = 0) {
    const int tw = (w0 + 1) / 2, th = (h0 + 1) / 2;
    const float uo = std::max(tw, th) / 1600.0f;
    int wn = 0;
    const FloatPlane weave = MakeWeave(4 * uo, wn);
    for (int i = 0; i < out.H; ++i)
        for (int j = 0; j < out.W; ++j) {
            const int e = ay + i, f = ax + j;
            const int m = (f >= tw ? 1 : 0) + (e >= th ? 2 : 0);
            const uint32_t ground = kPanelPalette[(base + m) % 8][0];
            for (int k = 0; k < 3; ++k)
                ASSERT_NEAR(out.Row(i)[j * 3 + k], Printed(Channel(ground, k) / 255.f, a, m, f, e, uo, amt, weave, wn),
                            1)
                    << "pixel " << f << "," << e << " channel " << k;
        }
}

TEST(PopArtOutput, InkScreenAndPanelsOfHandMadeAnalyses) {
    struct Case {
        const char* what;
        float ink;  // F everywhere
        float a;    // the ink it gives
        int p4, p5;
    } cases[] = {
        {"no ink, no screen", -1.0f, 0.0f, 0, 0},
        {"F = 0 gives half ink", 0.0f, 0.5f, 0, 0},
        {"full ink with the screen", 0.5f, 1.0f, 100, 100},
        {"ink and screen at half", 0.0f, 0.5f, 51, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const PopArtAnalysis a = HandMade(700, 500, kRoleGround, c.ink);
        OPImage out;
        OPTeam team(0);
        PaintPopArt(a, c.p4, c.p5, 0, 0, 700, 500, &team, {}, out);
        ASSERT_EQ(out.W, 700);
        ExpectPrinted(out, 700, 500, PopArtBase(c.p4), c.a, c.p5 / 100.f);
    }
}

TEST(PopArtOutput, TheScreenShowsOnlyWithP5) {
    const PopArtAnalysis a = HandMade(400, 300, kRoleGround, -1.0f);
    OPTeam team(0);
    OPImage plain, screened;
    PaintPopArt(a, 0, 0, 0, 0, 400, 300, &team, {}, plain);
    PaintPopArt(a, 0, 100, 0, 0, 400, 300, &team, {}, screened);
    int darker = 0, lighter = 0;
    for (size_t i = 0; i < plain.Px.size(); ++i) {
        darker += screened.Px[i] + 2 < plain.Px[i];
        lighter += screened.Px[i] > plain.Px[i];
    }
    EXPECT_GT(darker, int(plain.Px.size() / 10));
    EXPECT_EQ(lighter, 0);
}

TEST(PopArtOutput, AnOddWidthSplitsAtTheThirdColumn) {
    // W0 = 5: the panels are 3 wide, columns 0..2 left and 3..4 right, and the right
    // panels show the left two thirds of the grid. Grid columns 0..3 are ground, 4..7
    // the third colour.
    PopArtAnalysis a = HandMade(5, 4, kRoleGround, -1.0f);
    ASSERT_EQ(a.TW, 3);
    for (int y = 0; y < a.PH; ++y)
        for (int x = 4; x < a.PW; ++x) a.Roles[size_t(y) * a.PW + x] = kRoleThird;
    OPTeam team(0);
    OPImage out;
    PaintPopArt(a, 0, 0, 0, 0, 5, 4, &team, {}, out);
    // Column f of a panel samples grid column (f' + 0.5) x 8 / 3 - 0.5 less the shift.
    const struct {
        int f;
        uint32_t colour;
    } top[] = {{0, kPanelPalette[0][0]}, {1, kPanelPalette[0][0]}, {2, kPanelPalette[0][2]},
               {3, kPanelPalette[1][0]}, {4, kPanelPalette[1][2]}};
    for (const auto& c : top)
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(out.Row(0)[c.f * 3 + k], Channel(c.colour, k), 7) << "column " << c.f;
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(out.Row(3)[2 * 3 + k], Channel(kPanelPalette[2][2], k), 7);
        EXPECT_NEAR(out.Row(3)[3 * 3 + k], Channel(kPanelPalette[3][0], k), 7);
    }
}

TEST(PopArtOutput, ACropIsTheSameRegionOfTheWholePrint) {
    const OPImage picture = ClassicPhoto("coffee.png", 301, 203);
    OPImage whole, crop, all;
    CPSerigraf(picture, whole, 40, 60, 70, 30, 80, 0, 0, 0, 0, {});
    CPSerigraf(picture, crop, 40, 60, 70, 30, 80, 117, 61, 90, 71, {});
    CPSerigraf(picture, all, 40, 60, 70, 30, 80, 0, 0, 301, 203, {});
    ASSERT_EQ(crop.W, 90);
    ASSERT_EQ(crop.H, 71);
    for (int y = 0; y < 71; ++y)
        ASSERT_EQ(0, std::memcmp(crop.Row(y), whole.Row(61 + y) + 117 * 3, 90 * 3)) << "row " << y;
    EXPECT_EQ(all.Px, whole.Px);
}

TEST(PopArtRun, ProgressStepsInOrder) {
    const OPImage picture = ClassicPhoto("chelsea.png", 120, 80);
    std::vector<int> seen;
    OPImage out;
    CPSerigraf(picture, out, 50, 50, 50, 0, 50, 0, 0, 0, 0, [&](int p) { seen.push_back(p); });
    EXPECT_EQ(seen, (std::vector<int>{5, 25, 45, 65, 73, 82, 91, 100}));
}

TEST(PopArtRun, AFailureFromProgressLeavesTheOutputAlone) {
    const OPImage picture = ClassicPhoto("chelsea.png", 120, 80);
    for (const int at : {5, 45, 65, 82, 100}) {
        OPImage out;
        out.SetSize(3, 2);
        out.Fill(77);
        EXPECT_THROW(CPSerigraf(picture, out, 50, 50, 50, 0, 50, 0, 0, 0, 0,
                                [at](int p) {
                                    if (p == at) throw std::runtime_error("cancelled");
                                }),
                     std::runtime_error)
            << at;
        EXPECT_EQ(out.W, 3) << at;
        EXPECT_EQ(out.Px, std::vector<uint8_t>(18, 77)) << at;
    }
}

TEST(PopArtRun, APictureWithoutPixelsLeavesTheOutputAlone) {
    OPImage empty, out;
    empty.W = 4, empty.H = 3;  // a size but no pixels
    out.SetSize(2, 2);
    out.Fill(9);
    CPSerigraf(OPImage{}, out, 50, 50, 50, 0, 50, 0, 0, 0, 0, {});
    CPSerigraf(empty, out, 50, 50, 50, 0, 50, 0, 0, 0, 0, {});
    EXPECT_EQ(out.W, 2);
    EXPECT_EQ(out.Px, std::vector<uint8_t>(12, 9));
}

TEST(PopArtRun, SameBytesTwiceAndForEveryThreadLimit) {
    const OPImage picture = ClassicPhoto("astronaut.png", 480, 400);
    OPImage first;
    {
        const ThreadLimitPin pin(1);
        CPSerigraf(picture, first, 50, 50, 50, 0, 50, 0, 0, 0, 0, {});
    }
    for (const int limit : {1, 2, 3, 4, 8, 16}) {
        const ThreadLimitPin pin(limit);
        OPImage again;
        CPSerigraf(picture, again, 50, 50, 50, 0, 50, 0, 0, 0, 0, {});
        EXPECT_EQ(again.Px, first.Px) << "thread limit " << limit;
    }
}

} // namespace
} // namespace tq
