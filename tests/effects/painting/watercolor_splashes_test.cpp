// Effect 303, Watercolor splashes.
#include "brush_painting_test_support.h"
#include "core/picture_repository.h"
#include "effects/effect_test_pictures.h"
#include "effects/painting/painting_effects.h"
#include "effects/painting/watercolor_splashes_effect.h"
#include "engine/effect_context.h"
#include "engine/effect_sync_run.h"
#include "engine/fake_host.h"
#include "gfx/exceptions.h"
#include "gfx/image.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

using namespace tq;
using tq::testing::CountNot;
using tq::testing::FakeHost;
using tq::testing::FixedSeedScope;
using tq::testing::Flat;
using tq::testing::Photo;
using tq::testing::RunEffect;

// Checks the watercolor splashes from the small sums up to whole paintings. The helpers that turn
// parameters into settings, pass sizes, colour thresholds and a gradient map are compared with
// numbers worked out by hand. The later tests create the picture repository first and then paint,
// either through the effect number or by calling the painting function directly. Seed, host,
// brushes and brush-work grid are not passed to those calls, so each test has to set them up
// beforehand.
TEST(WatercolorSplashes, SettingsFromTheParameters) {
    // p holds P1 to P5 in order. The sizes scale by 5.12 with a floor of 3: P1 10 gives 51 and P2
    // 70 gives 358. P4 alone moves tries, candidates, passes and early acceptance; the passes are
    // 10 + P4 / 25 rounded, so 90 gives 13.6 and thus 14. The P4 values sit on both sides of the
    // steps, such as 49 and 50 for the tries.
    struct Case {
        std::array<int, 5> p;
        int minSize, maxSize, tries, candidates, passes;
        bool early;
        double opacity;
    } cases[] = {
        {{10, 70, 50, 50, 80}, 51, 358, 3, 10, 12, true, 0.8},
        {{0, 0, 50, 0, 0}, 3, 3, 1, 10, 10, true, 0.1},       // both sizes 3; opacity at least 0.1
        {{60, 20, 50, 19, 100}, 307, 307, 1, 10, 11, true, 1.0},  // P1 > P2: the largest follows P1
        {{10, 100, 50, 20, 5}, 51, 512, 2, 10, 11, true, 0.1},
        {{10, 70, 50, 49, 80}, 51, 358, 2, 10, 12, true, 0.8},   // 11.96 -> 12
        {{10, 70, 50, 51, 80}, 51, 358, 3, 20, 12, true, 0.8},
        {{10, 70, 50, 70, 80}, 51, 358, 5, 20, 13, true, 0.8},   // 12.8 -> 13
        {{10, 70, 50, 75, 80}, 51, 358, 5, 20, 13, false, 0.8},
        {{10, 70, 50, 81, 80}, 51, 358, 5, 30, 13, false, 0.8},
        {{10, 70, 50, 90, 80}, 51, 358, 8, 30, 14, false, 0.8},
        {{10, 70, 50, 100, 80}, 51, 358, 8, 30, 14, false, 0.8},
    };
    for (const Case& c : cases) {
        const SplashSettings s = SplashSettingsFor(c.p[0], c.p[1], c.p[2], c.p[3], c.p[4]);
        const std::string tag = std::to_string(c.p[0]) + "," + std::to_string(c.p[1]) + "," + std::to_string(c.p[3]);
        EXPECT_EQ(s.minSize, c.minSize) << tag;
        EXPECT_EQ(s.maxSize, c.maxSize) << tag;
        EXPECT_EQ(s.triesBase, c.tries) << tag;
        EXPECT_EQ(s.candidates, c.candidates) << tag;
        EXPECT_EQ(s.passes, c.passes) << tag;
        EXPECT_EQ(s.earlyAccept, c.early) << tag;
        EXPECT_DOUBLE_EQ(s.opacity, c.opacity) << tag;
    }
    // A P3 of 0 still gives a density of 1, not 0.
    EXPECT_EQ(SplashSettingsFor(10, 70, 0, 50, 80).density, 1);
}

TEST(WatercolorSplashes, PassSizesAndColourThresholds) {
    // Sizes fall with the cube of the passes still to come.
    EXPECT_EQ(SplashPassSize(0, 12, 51, 358), 358);
    // Half of the 12 passes are still to come, and a half cubed is 1/8. The share of the 307
    // pixels between smallest and largest is rounded and added to the smallest size.
    EXPECT_EQ(SplashPassSize(6, 12, 51, 358), 51 + 38);  // 307 / 8 = 38.375
    EXPECT_EQ(SplashPassSize(9, 12, 51, 358), 51 + 5);   // 307 / 64 = 4.8
    // With no pass left to come the cube is 0, so exactly the smallest size remains.
    EXPECT_EQ(SplashPassSize(12, 12, 51, 358), 51);
    // The threshold grows as the size shrinks: at P4 50 it is 3 for the largest size and 50 + 3
    // for the smallest. With P4 71 and clear false the results are about half those with clear
    // true, 21 against 43 and 1 against 2.
    struct Case {
        int size, p4;
        bool clear;
        int thresh;
    } cases[] = {
        {358, 50, true, 3},  {358, 71, true, 2},   {358, 71, false, 1},  {51, 50, true, 53},
        {51, 71, true, 43},  {51, 71, false, 21},
        {89, 50, true, 47},  // (358 - 89) / 307 x 50 = 43.81 -> 44, + 3
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SplashColorThreshold(c.size, 51, 358, c.p4, c.clear), c.thresh) << c.size << " " << c.p4;
    }
    // Equal sizes: ratio 0.
    EXPECT_EQ(SplashColorThreshold(3, 3, 3, 0, true), 3);
}

TEST(WatercolorSplashes, GradientMapOfAnEdge) {
    // Columns 0-1 black, 2-3 white: the two inner columns of the middle row see
    // gx = 4 x 255, gy = 0; the border stays 0.
    QImage img = MakeSurface(4, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) reinterpret_cast<uint32_t*>(img.scanLine(y))[x] = x < 2 ? 0xFF000000u : 0xFFFFFFFFu;
    // One entry per pixel, row after row, so pixel (x, y) is at y x width + x and g[4 + 1] is the
    // pixel (1, 1).
    const std::vector<GradientInfo> g = GradientMapOf(img);
    ASSERT_EQ(g.size(), 12u);
    // 4 x 255 is 1020, which is kept at 255.
    EXPECT_EQ(g[4 + 1].Magnitude, 255);
    EXPECT_EQ(g[4 + 2].Magnitude, 255);
    // White lies to the right, so the gradient points along +x and its angle is 0.
    EXPECT_FLOAT_EQ(g[4 + 1].Angle, 0.0f);
    for (int i : {0, 1, 2, 3, 4, 7, 8, 11}) EXPECT_EQ(g[i].Magnitude, 0) << i;
    // A horizontal edge turns the gradient a quarter: white below gives +pi/2.
    QImage h = MakeSurface(3, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 3; ++x) reinterpret_cast<uint32_t*>(h.scanLine(y))[x] = y < 2 ? 0xFF000000u : 0xFFFFFFFFu;
    const std::vector<GradientInfo> gh = GradientMapOf(h);
    // The width is 3 here, so 3 + 1 is again the pixel (1, 1), the last black row before the
    // white.
    EXPECT_EQ(gh[3 + 1].Magnitude, 255);
    EXPECT_FLOAT_EQ(gh[3 + 1].Angle, static_cast<float>(M_PI / 2));
    // L = (11 B + 30 R + 59 G) div 100: pure red gives 76 and a red edge 4 x 76 = 304,
    // kept at 255; blue 50 gives L = 550 div 100 = 5 and an edge of 4 x 5.
    QImage r = MakeSurface(3, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) reinterpret_cast<uint32_t*>(r.scanLine(y))[x] = x < 1 ? 0xFF000000u : 0xFFFF0000u;
    // Index 4 is the centre, the one pixel of a 3 x 3 picture that is not on the border.
    EXPECT_EQ(GradientMapOf(r)[4].Magnitude, 255);
    QImage b = MakeSurface(3, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) reinterpret_cast<uint32_t*>(b.scanLine(y))[x] = x < 1 ? 0xFF000000u : 0xFF000032u;
    // Small enough to escape the limit of 255, so this pins the whole-number division: an L of 5.5
    // would give 22 instead of 20.
    EXPECT_EQ(GradientMapOf(b)[4].Magnitude, 4 * 5);
}

TEST(WatercolorSplashes, PicturesUnderTenPixelsLeaveTheDestinationUntouched) {
    CreateRepository();
    FixedSeedScope seed(1);
    // Each size has just one side of 9, so either side alone must be enough to stop the painting.
    for (const QSize size : {QSize(9, 50), QSize(50, 9)}) {
        QImage dest = MakeSurface(size.width(), size.height());
        // A half-transparent colour, neither blank nor white, so that clearing the destination
        // would show up as well as painting on it.
        dest.fill(0x80402010u);
        const QImage before = dest.copy();
        NewDirectionalStrokesgood(Flat(size.width(), size.height(), qRgb(1, 2, 3)), dest, 10, 70, 50, 50, 80, false);
        EXPECT_EQ(dest, before);
    }
}

TEST(WatercolorSplashes, AFixedSeedRepeatsAndTheSeedDecides) {
    CreateRepository();
    const SharedPicture src = Photo("astronaut.png", 128);
    // The blank canvas differs between the two modes: transparent in a preview, opaque white in a
    // full run.
    for (bool preview : {false, true}) {
        QImage first, second, other;
        {
            // Both runs share one scope. They can only match if each starts the random sequence
            // afresh; a second run that carried on where the first stopped would place other
            // splashes.
            FixedSeedScope seed(31);
            first = RunEffect(303, src, {5, 20, 50, 30, 80}, preview);
            second = RunEffect(303, src, {5, 20, 50, 30, 80}, preview);
        }
        {
            FixedSeedScope seed(32);
            other = RunEffect(303, src, {5, 20, 50, 30, 80}, preview);
        }
        EXPECT_EQ(first, second) << preview;
        EXPECT_NE(first, other) << preview;
        EXPECT_TRUE(IsValidPremultiplied(first));
        // The first coarse pass on a blank canvas takes the first try everywhere: the
        // ground is covered.
        EXPECT_GT(CountNot(first, preview ? 0u : 0xFFFFFFFFu), src->width() * src->height() * 9 / 10) << preview;
    }
}

TEST(WatercolorSplashes, NoUsableBrushOrNoBrushedCellPaintsNothing) {
    const std::shared_ptr<PictureRepository> form = CreateRepository();
    FixedSeedScope seed(3);
    const SharedPicture src = Photo("coffee.png", 120);
    // An atlas of empty cells.
    form->Brushes.Set(MakeImage(MakeSurface(2048, 256)));
    QImage dest = MakeSurface(src->width(), src->height());
    NewDirectionalStrokesgood(src, dest, 5, 20, 50, 50, 80, false);
    // The run still lays down its opaque white ground; with no brush to stamp, no pixel departs
    // from it.
    EXPECT_EQ(CountNot(dest, 0xFFFFFFFFu), 0);
    // A brush-work grid whose every cell lies far beyond reach.
    form->Brushes.Set(form->WatercolorBrushes.Get());
    // The usable brushes are back, so only the grid can keep this run from painting. Its 8 x 6
    // cells need the 48 distances.
    BrushWork work;
    work.Cols = 8;
    work.Rows = 6;
    work.Dist.assign(48, 100000);
    SetBrushWork(work);
    QImage dest2 = MakeSurface(src->width(), src->height());
    NewDirectionalStrokesgood(src, dest2, 5, 20, 50, 50, 80, false);
    // The grid is shared state that outlives the test, so an empty one is put back before the
    // check.
    SetBrushWork(BrushWork());
    EXPECT_EQ(CountNot(dest2, 0xFFFFFFFFu), 0);
}

TEST(WatercolorSplashes, ACancelledRunEndsWithTheSilentAbort) {
    CreateRepository();
    FakeHost host;
    // Set before the run starts. The host is not handed to the call, so it must stay alive until
    // the call has ended.
    host.cancel = true;
    const SharedPicture src = Photo("coffee.png", 100);
    QImage dest = MakeSurface(src->width(), src->height());
    EXPECT_THROW(NewDirectionalStrokesgood(src, dest, 10, 70, 50, 50, 80, false), EAbort);
}
