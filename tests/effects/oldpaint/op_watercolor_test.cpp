// The watercolour renderer (311): what each parameter leaves out or adds, the 240-step
// colour model, the blot masks, progress, repeatability and transparency.
#include "effects/oldpaint/old_painting_banks.h"
#include "effects/oldpaint/old_painting_run.h"
#include "effects/oldpaint/op_hls.h"
#include "effects/oldpaint/op_watercolor.h"
#include "effects/oldpaint/op_watercolor_blots.h"
#include "effects/oldpaint/painter_hooks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace tq {
namespace {

OPImage Flat(int32_t w, int32_t h, uint8_t v) {
    OPImage img;
    img.SetSize(w, h);
    img.Fill(v);
    return img;
}

OPImage Pattern(int32_t w, int32_t h) {
    OPImage img;
    img.SetSize(w, h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            uint8_t* p = img.Row(y) + x * 3;
            p[0] = uint8_t((x * 5 + y * 2) & 255);
            p[1] = uint8_t(((x / 6 + y / 5) % 2) ? 190 : 60);
            p[2] = uint8_t(128 + 90 * std::sin(x * 0.3) * std::cos(y * 0.2));
        }
    return img;
}

uint8_t At(const OPImage& img, int32_t x, int32_t y, int k) { return img.Row(y)[x * 3 + k]; }

TEST(OldWatercolorHls, ColoursWorkedByHand) {
    const struct {
        int r, g, b, h, l, s;
    } cases[] = {
        {255, 0, 0, 0, 120, 240},     // L trunc(120.5), S trunc(240.5), H = 40 - 40
        {100, 100, 100, 160, 94, 0},  // grey: L trunc(94.6)
        {200, 100, 50, 13, 118, 144}, // S trunc(144.5); H = Bd 40 - Gd 27
        {0, 0, 255, 160, 120, 240},
    };
    for (const auto& c : cases) {
        uint16_t h, l, s;
        RGBToHLS(c.r, c.g, c.b, h, l, s);
        EXPECT_EQ(h, c.h) << c.r << "," << c.g << "," << c.b;
        EXPECT_EQ(l, c.l);
        EXPECT_EQ(s, c.s);
    }
    int r, g, b;
    HLSToRGB(0, 120, 240, r, g, b);  // M2 240.5, M1 -0.5: 255.5 held, 0.5 and 0.5 to even
    EXPECT_EQ(r, 255);
    EXPECT_EQ(g, 0);
    EXPECT_EQ(b, 0);
    HLSToRGB(160, 94, 0, r, g, b);  // 94 x 255 / 240 = 99.875
    EXPECT_EQ(r, 100);
    EXPECT_EQ(g, 100);
    EXPECT_EQ(b, 100);
    HLSToRGB(13, 118, 144, r, g, b);  // M2 189.3, M1 46.7: hues 189, 94 (46.7 + 46.845), 47
    EXPECT_EQ(r, 201);
    EXPECT_EQ(g, 100);
    EXPECT_EQ(b, 50);
}

TEST(OldWatercolorBlots, MasksZeroAndFiveAreTheTwoQuarterTurns) {
    BlotMask shape;
    shape.fill(255);
    shape[0 * 10 + 0] = 0;   // Sm(0, 0)
    shape[2 * 10 + 7] = 10;  // Sm(2, 7)
    const std::array<BlotMask, 10> m = WatercolorBlotMasks(shape);
    // M0(9 - j, i) = Sm(i, j): (0, 0) goes to row 9, column 0; (2, 7) to row 2, column 2.
    EXPECT_EQ(m[0][9 * 10 + 0], 0);
    EXPECT_EQ(m[0][2 * 10 + 2], 10);
    // M5(j, 9 - i) = Sm(i, j): (0, 0) to row 0, column 9; (2, 7) to row 7, column 7.
    EXPECT_EQ(m[5][0 * 10 + 9], 0);
    EXPECT_EQ(m[5][7 * 10 + 7], 10);
    int marked0 = 0, marked5 = 0;
    for (int i = 0; i < 100; ++i) marked0 += m[0][size_t(i)] != 255, marked5 += m[5][size_t(i)] != 255;
    EXPECT_EQ(marked0, 2);
    EXPECT_EQ(marked5, 2);
    // Mask 1 (-18 degrees) keeps the cell (4, 4): u = v = -1 turn to -0.951 - 0.309 and
    // -0.951 + 0.309, both rounded to -1, so column and row (-2 div 2) + 5 = 4.
    BlotMask centre;
    centre.fill(255);
    centre[4 * 10 + 4] = 7;
    EXPECT_EQ(WatercolorBlotMasks(centre)[1][4 * 10 + 4], 7);
}

class OldWatercolor : public ::testing::Test {
protected:
    void SetUp() override {
        SetOPSeedHook(nullptr);
        LoadWatercolorMaps();
    }
    void TearDown() override { SetOPSeedHook(nullptr); }
};

TEST_F(OldWatercolor, AFlatGreyIsLeftByTheWalkAndTheFinish) {
    // No wash (P2 10), no paper (P5 0), neutral brightness: the walk finds no neighbour
    // that differs by 4 and the finish keeps a grey whose mean is the picture's.
    const OPImage src = Flat(40, 30, 100);
    OPImage dst;
    OPWatercolor(src, dst, 35, 10, 2, 127, 0, 100, 100, 100, {});
    for (int32_t y = 0; y < 20; ++y)
        for (int32_t x = 0; x < 30; ++x)
            for (int k = 0; k < 3; ++k) ASSERT_EQ(At(dst, x, y, k), 100) << x << "," << y;
    // P4 130: K = 1, 100 + 155 / 100 = 101 (then kept by the local contrast);
    // P4 124: K = -1, 100 - 1 = 99.
    OPWatercolor(src, dst, 35, 10, 2, 130, 0, 100, 100, 100, {});
    EXPECT_EQ(At(dst, 10, 10, 1), 101);
    OPWatercolor(src, dst, 35, 10, 2, 124, 0, 100, 100, 100, {});
    EXPECT_EQ(At(dst, 10, 10, 1), 99);
    // P4 128 and 129 still give K = 0.
    OPWatercolor(src, dst, 35, 10, 2, 129, 0, 100, 100, 100, {});
    EXPECT_EQ(At(dst, 10, 10, 1), 100);
}

TEST_F(OldWatercolor, ThePaperAddsItsGrainScaledByP5) {
    const OPImage src = Flat(40, 30, 100);
    OPImage dst;
    OPWatercolor(src, dst, 35, 10, 0, 127, 200, 100, 100, 100, {});
    const WatercolorMaps& maps = WatercolorBanks();
    int differing = 0;
    for (int32_t y = 0; y < 20; ++y)
        for (int32_t x = 0; x < 30; ++x) {
            const int t = ((maps.paperMean - maps.paper[size_t(x + y * 1024)]) * 200) / 255;
            ASSERT_EQ(At(dst, x, y, 2), std::clamp(100 + t, 0, 255)) << x << "," << y;
            differing += t != 0;
        }
    EXPECT_GT(differing, 0);
}

TEST_F(OldWatercolor, BelowElevenTheWashIsLeftOut) {
    const OPImage src = Pattern(60, 50);
    OPImage none, ten, eleven;
    std::vector<int32_t> seen;
    OPWatercolor(src, none, 35, 0, 2, 127, 30, 120, 120, 120, {});
    OPWatercolor(src, ten, 35, 10, 2, 127, 30, 120, 120, 120, [&](int32_t p, const OPImage&) { seen.push_back(p); });
    // P2 enters only the wash and its blots (which draw from the generator): 10 paints
    // as 0 does.
    EXPECT_EQ(ten.Px, none.Px);
    EXPECT_EQ(seen, (std::vector<int32_t>{0, 33, 66}));
    seen.clear();
    OPWatercolor(src, eleven, 35, 11, 2, 127, 30, 120, 120, 120, [&](int32_t p, const OPImage&) { seen.push_back(p); });
    EXPECT_NE(eleven.Px, ten.Px);
    // 0 before the blots, then 100 i div (P3 + 1) for each pass, never 100.
    EXPECT_EQ(seen, (std::vector<int32_t>{0, 0, 33, 66}));
}

TEST_F(OldWatercolor, TheSameBytesTwiceAndAConfiguredSeedRepeats) {
    const OPImage src = Pattern(70, 45);
    OPImage a, b, c, d;
    OPWatercolor(src, a, 35, 43, 3, 140, 20, 110, 120, 130, {});
    OPWatercolor(src, b, 35, 43, 3, 140, 20, 110, 120, 130, {});
    EXPECT_EQ(a.Px, b.Px);
    SetOPSeedHook([](int) { return 77; });
    OPWatercolor(src, c, 35, 43, 3, 140, 20, 110, 120, 130, {});
    OPWatercolor(src, d, 35, 43, 3, 140, 20, 110, 120, 130, {});
    EXPECT_EQ(c.Px, d.Px);
    EXPECT_NE(c.Px, a.Px);
}

TEST_F(OldWatercolor, SmallPicturesComeBackUnchanged) {
    const OPImage src = Pattern(2, 9);
    OPImage dst;
    int calls = 0;
    OPWatercolor(src, dst, 35, 43, 3, 200, 90, 1, 2, 3, [&](int32_t, const OPImage&) { ++calls; });
    EXPECT_EQ(dst.Px, src.Px);
    EXPECT_EQ(calls, 0);
}

TEST_F(OldWatercolor, ThroughTheBridgeTransparencyIsKept) {
    OldPaintingRenderers painters;
    painters.watercolor = &OPWatercolor;
    SetOldPaintingRenderers(painters);
    QImage picture(30, 20, QImage::Format_ARGB32);
    picture.fill(qRgba(200, 120, 40, 128));
    QImage dest = MakeSurface(30, 20);
    RunOldPainting(MakeImage(picture.convertToFormat(kPixelFormat)), dest, false, 311, 35, 43, 25, 140, 20, {}, false);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x) ASSERT_EQ(PixA(ConstRow(dest, y)[x]), 128u);
    SetOldPaintingRenderers({});
}

} // namespace
} // namespace tq
