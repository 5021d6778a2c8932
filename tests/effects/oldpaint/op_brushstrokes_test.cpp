// The brushstrokes renderer (312): the mark sizes and attempts, the choice and turn of
// the mark shapes, one mark laid by hand, the final darkening, progress,
// repeatability and transparency.
#include "effects/oldpaint/old_painting_banks.h"
#include "effects/oldpaint/old_painting_run.h"
#include "effects/oldpaint/op_brush_mark.h"
#include "effects/oldpaint/op_brushstrokes.h"
#include "effects/oldpaint/op_mark_shapes.h"
#include "effects/oldpaint/op_resize.h"
#include "effects/oldpaint/local_contrast.h"
#include "effects/oldpaint/painter_hooks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace tq {
namespace {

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

// A grey picture whose byte 2 is `values` (row-major).
OPImage Grey(int32_t w, int32_t h, const std::vector<uint8_t>& values) {
    OPImage img;
    img.SetSize(w, h);
    for (size_t i = 0; i < values.size(); ++i) img.Px[i * 3] = img.Px[i * 3 + 1] = img.Px[i * 3 + 2] = values[i];
    return img;
}

uint8_t Red(const OPImage& img, int32_t x, int32_t y) { return img.Row(y)[x * 3 + 2]; }

class OldBrushstrokes : public ::testing::Test {
protected:
    void SetUp() override {
        SetOPSeedHook(nullptr);
        LoadWatercolorMaps();
        LoadPainting7();
    }
    void TearDown() override { SetOPSeedHook(nullptr); }

    // The mark sizes of every attempt of a run.
    std::vector<int32_t> Sizes(const OPImage& src, int32_t p1, int32_t p2, int32_t p3) {
        std::vector<int32_t> sizes;
        OPImage dst;
        OPBrushstrokesObserved(src, dst, p1, p2, p3, 12, 75, 120, 120, 120, {}, {},
                               [&](int32_t size, int32_t, int32_t, bool, const OPImage&) { sizes.push_back(size); });
        return sizes;
    }
};

TEST_F(OldBrushstrokes, ATinyPictureIsWhiteWithoutProgress) {
    OPImage dst;
    int calls = 0;
    OPBrushstrokes(Pattern(2, 5), dst, 4, 78, 50, 12, 75, 1, 2, 3, [&](int32_t, const OPImage&) { ++calls; }, {});
    EXPECT_EQ(dst.W, 2);
    EXPECT_EQ(dst.H, 5);
    EXPECT_EQ(dst.Px, std::vector<uint8_t>(30, 255));
    EXPECT_EQ(calls, 0);
}

TEST_F(OldBrushstrokes, NoDensityMakesOneAttemptPerSize) {
    // 26 x 0.9 truncated at every step, the last one below P1 + 5 = 5 included.
    EXPECT_EQ(Sizes(Pattern(40, 30), 0, 20, 0), (std::vector<int32_t>{23, 20, 18, 16, 14, 12, 10, 9, 8, 7, 6, 5, 4}));
}

TEST_F(OldBrushstrokes, TheSmallestLargestSizeGoesSixFiveAndOneAttemptAtFour) {
    const std::vector<int32_t> sizes = Sizes(Pattern(20, 20), 0, 0, 1);
    ASSERT_FALSE(sizes.empty());
    EXPECT_EQ(sizes.front(), 6);
    EXPECT_EQ(sizes.back(), 4);
    size_t sixes = 0, fives = 0, fours = 0;
    for (size_t i = 0; i < sizes.size(); ++i) {
        if (i > 0) EXPECT_LE(sizes[i], sizes[i - 1]);
        sixes += sizes[i] == 6, fives += sizes[i] == 5, fours += sizes[i] == 4;
    }
    EXPECT_EQ(fours, 1u);
    // Size 5 counts 800 div 25 = 32 attempts, the first one at the step's pass.
    EXPECT_EQ(fives, 32u);
    EXPECT_GT(sixes, 0u);
    // P1 above P2 counts as P2: stops below P2 + 5 after the one attempt of the shrinking pass.
    EXPECT_EQ(Sizes(Pattern(20, 20), 30, 10, 0), (std::vector<int32_t>{14}));
}

TEST_F(OldBrushstrokes, TheFirstMarkIsMapZeroUnturned) {
    // The first attempt: stroke map 0 brought to P2 + 6 by nearest neighbour, not
    // turned, laid on the white canvas during the first cover.
    const OPImage src = Pattern(60, 50);
    bool seen = false;
    int32_t fx = 0, fy = 0;
    bool firstLaid = false;
    OPImage afterFirst;
    OPImage dst;
    OPBrushstrokesObserved(src, dst, 4, 14, 20, 12, 75, 120, 110, 100, {}, {},
                           [&](int32_t, int32_t x, int32_t y, bool laid, const OPImage& canvas) {
                               if (seen) return;
                               seen = true;
                               fx = x, fy = y, firstLaid = laid, afterFirst = canvas;
                           });
    ASSERT_TRUE(seen);
    EXPECT_TRUE(firstLaid);
    OPImage ref = src;
    LocalContrast(ref, 10, 120, 110, 100, 255);
    OPImage st;
    st.SetSize(20, 20);
    ResizeNearest(StrokeMap(0), st);
    BrushMark mark;
    mark.Build(st);
    OPImage want;
    want.SetSize(60, 50);
    want.Fill(255);
    ASSERT_TRUE(mark.Try(ref, want, fx, fy, true, 75, 2 * 75 + 514));
    EXPECT_EQ(afterFirst.Px, want.Px);
    // A turned map 0 would paint another canvas (the map is not round).
    OPImage turned = st;
    const OPImage rot = RotateGrey(st, 90);
    for (size_t i = 2; i < turned.Px.size(); i += 3) turned.Px[i] = rot.Px[i];
    mark.Build(turned);
    OPImage other;
    other.SetSize(60, 50);
    other.Fill(255);
    mark.Try(ref, other, fx, fy, true, 75, 2 * 75 + 514);
    EXPECT_NE(other.Px, want.Px);
}

TEST_F(OldBrushstrokes, TheMarkShapeComesFromTheMapsOrTheBrushes) {
    // No brushes: one draw picks the map.
    LcgRandom rnd{1234};
    LcgRandom expect{1234};
    const int32_t k = expect.Next(38);
    const OPImage map = ChooseMarkShape({}, rnd);
    EXPECT_EQ(rnd.seed, expect.seed);
    EXPECT_EQ(map.Px, StrokeMap(k).Px);
    EXPECT_EQ(map.W, 250);
    // One brush: that brush, no draw.
    OPBrush a;
    a.W = 2;
    a.H = 1;
    a.Px = {9, 9, 40, 255, 9, 9, 200, 255};
    rnd.seed = 99;
    const OPImage one = ChooseMarkShape({a}, rnd);
    EXPECT_EQ(rnd.seed, 99u);
    EXPECT_EQ(one.Px, (std::vector<uint8_t>{40, 40, 40, 200, 200, 200}));
    // Several: one draw among them.
    OPBrush b = a;
    b.Px = {0, 0, 7, 255, 0, 0, 8, 255};
    OPBrush c = a;
    c.Px = {0, 0, 3, 255, 0, 0, 4, 255};
    rnd.seed = 5;
    expect.seed = 5;
    const int32_t pick = expect.Next(3);
    const OPImage chosen = ChooseMarkShape({a, b, c}, rnd);
    EXPECT_EQ(rnd.seed, expect.seed);
    const OPBrush* all[3] = {&a, &b, &c};
    EXPECT_EQ(chosen.Px, BrushToGrey(*all[pick]).Px);
}

TEST_F(OldBrushstrokes, StrokeMapsAreTheBanksBytesInGrey) {
    const OPImage m = StrokeMap(3);
    const std::vector<uint8_t>& bank = Painting7Maps();
    for (size_t i : {size_t(0), size_t(777), size_t(62499)}) {
        EXPECT_EQ(m.Px[i * 3], bank[62500 * 3 + i]);
        EXPECT_EQ(m.Px[i * 3 + 2], bank[62500 * 3 + i]);
    }
}

TEST(OldBrushMarkTurn, SmallMasksTurnedByHand) {
    std::vector<uint8_t> v(16);
    for (int i = 0; i < 16; ++i) v[size_t(i)] = uint8_t(i * 10);
    const OPImage img = Grey(4, 4, v);
    // 0 degrees: the same.
    const OPImage same = RotateGrey(img, 0);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(Red(same, x, y), Red(img, x, y));
    // 90 degrees: u = m, v = -o, so (x, y) reads column y, row 3 - x.
    const OPImage quarter = RotateGrey(img, 90);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(Red(quarter, x, y), Red(img, y, 3 - x)) << x << "," << y;
    // 180 degrees on 3 x 3: (x, y) reads (1 - x, 1 - y); the last row and column fall
    // outside and carry no paint.
    const OPImage small = Grey(3, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9});
    const OPImage half = RotateGrey(small, 180);
    const uint8_t want[9] = {5, 4, 255, 2, 1, 255, 255, 255, 255};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(half.Px[size_t(i) * 3 + 2], want[i]) << i;
}

// A 9 x 9 canvas whose pixels all differ, and a target far from it.
struct MarkFixture {
    OPImage dst, ref;
    MarkFixture() {
        dst.SetSize(9, 9);
        ref.SetSize(9, 9);
        for (int y = 0; y < 9; ++y)
            for (int x = 0; x < 9; ++x)
                for (int k = 0; k < 3; ++k) {
                    dst.Row(y)[x * 3 + k] = uint8_t(10 * x + y + k);
                    ref.Row(y)[x * 3 + k] = uint8_t(200 + k);
                }
    }
};

OPImage Solid(int size, uint8_t v) {
    return Grey(size, size, std::vector<uint8_t>(size_t(size * size), v));
}

TEST(OldBrushMark, AnOddMarkRepeatsTheOldColumnAndRowAndAnEvenOneNot) {
    MarkFixture f;
    const OPImage old = f.dst;
    BrushMark mark;
    mark.Build(Solid(5, 0));  // full paint
    ASSERT_TRUE(mark.Try(f.ref, f.dst, 4, 4, true, 75, 664));
    // Covers 2..6; the core 3..5 takes the mean of ref under the inside entries (red
    // 202) at full strength: (255 x 202) >> 8 = 201.
    for (int y = 3; y <= 5; ++y)
        for (int x = 3; x <= 5; ++x) EXPECT_EQ(Red(f.dst, x, y), 201) << x << "," << y;
    // The last column (6) repeats the old column 5, rows 2..5, and row 5 again at row 6.
    for (int j = 0; j < 5; ++j) EXPECT_EQ(Red(f.dst, 6, 2 + j), Red(old, 5, 2 + std::min(j, 3))) << j;
    // The last row (6) repeats the old row 5, columns 2..5.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(Red(f.dst, 2 + i, 6), Red(old, 2 + i, 5)) << i;
    // The first row and column stay.
    for (int i = 2; i <= 5; ++i) {
        EXPECT_EQ(Red(f.dst, i, 2), Red(old, i, 2));
        EXPECT_EQ(Red(f.dst, 2, i), Red(old, 2, i));
    }

    MarkFixture even;
    const OPImage evenOld = even.dst;
    mark.Build(Solid(4, 0));
    ASSERT_TRUE(mark.Try(even.ref, even.dst, 4, 4, true, 75, 664));
    // Covers 2..5; the core 3..4 is painted, the rim (rows and columns 2 and 5) stays.
    for (int y = 2; y <= 5; ++y)
        for (int x = 2; x <= 5; ++x) {
            const bool core = x >= 3 && x <= 4 && y >= 3 && y <= 4;
            EXPECT_EQ(Red(even.dst, x, y), core ? 201 : Red(evenOld, x, y)) << x << "," << y;
        }
}

TEST(OldBrushMark, AMarkWithNoInsideEntryPaintsBlackOnTheRingOnlyWhileCovering) {
    MarkFixture f;
    const OPImage old = f.dst;
    BrushMark mark;
    // Paint only in the 2 x 2 core of a 4 x 4 mark; placed at (0, 0) only its entry at
    // (0, 0) lies in the picture, on the outer ring.
    OPImage st = Solid(4, 255);
    for (int y = 1; y <= 2; ++y)
        for (int x = 1; x <= 2; ++x) st.Px[size_t(y * 4 + x) * 3 + 2] = 0;
    mark.Build(st);
    // Refining (error before 0 with P5 255): limit 0, rejected.
    EXPECT_FALSE(mark.Try(f.ref, f.dst, 0, 0, false, 255, 1024));
    EXPECT_EQ(f.dst.Px, old.Px);
    // Covering: accepted, colour (0, 0, 0) at (0, 0) and nothing else.
    EXPECT_TRUE(mark.Try(f.ref, f.dst, 0, 0, true, 75, 664));
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 9; ++x)
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(f.dst.Row(y)[x * 3 + k], x == 0 && y == 0 ? 0 : old.Row(y)[x * 3 + k]);
}

TEST(OldBrushMark, AMarkThatBringsTheCanvasNoCloserIsRejected) {
    // Canvas equal to the target: any paint makes it worse.
    MarkFixture f;
    f.ref = f.dst;
    const OPImage old = f.dst;
    BrushMark mark;
    mark.Build(Solid(5, 0));
    EXPECT_FALSE(mark.Try(f.ref, f.dst, 4, 4, false, 200, 914));
    EXPECT_EQ(f.dst.Px, old.Px);
}

TEST(OldBrushstrokesDarken, NoStrengthChangesNothingAndTheLastRowAndColumnStay) {
    OPImage dst, ref, edges;
    dst.SetSize(4, 3);
    dst.Fill(200);
    ref.SetSize(4, 3);
    ref.Fill(100);
    edges.SetSize(4, 3);
    edges.Fill(55);
    const OPImage old = dst;
    BrushstrokesDarken(dst, ref, edges, 0);
    EXPECT_EQ(dst.Px, old.Px);
    // t = (100 + 2 x 200) div 3 = 166 per byte; 200 - 166 x 255 div 300 = 200 - 141.
    BrushstrokesDarken(dst, ref, edges, 255);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(Red(dst, x, y), x == 3 || y == 2 ? 200 : 59) << x << "," << y;
}

TEST_F(OldBrushstrokes, ProgressStartsAtZeroAndStaysBelowOneHundred) {
    std::vector<int32_t> seen;
    OPImage dst;
    OPBrushstrokes(Pattern(50, 40), dst, 4, 30, 20, 12, 75, 120, 120, 120,
                   [&](int32_t p, const OPImage&) { seen.push_back(p); }, {});
    ASSERT_GT(seen.size(), 2u);
    EXPECT_EQ(seen.front(), 0);
    for (size_t i = 1; i < seen.size(); ++i) {
        EXPECT_GE(seen[i], seen[i - 1]);
        EXPECT_LE(seen[i], 99);
    }
}

TEST_F(OldBrushstrokes, TheSameBytesTwiceAndAConfiguredSeedRepeats) {
    const OPImage src = Pattern(60, 40);
    OPImage a, b, c, d;
    OPBrushstrokes(src, a, 4, 30, 30, 12, 75, 120, 120, 120, {}, {});
    OPBrushstrokes(src, b, 4, 30, 30, 12, 75, 120, 120, 120, {}, {});
    EXPECT_EQ(a.Px, b.Px);
    SetOPSeedHook([](int) { return 5; });
    OPBrushstrokes(src, c, 4, 30, 30, 12, 75, 120, 120, 120, {}, {});
    OPBrushstrokes(src, d, 4, 30, 30, 12, 75, 120, 120, 120, {}, {});
    EXPECT_EQ(c.Px, d.Px);
    EXPECT_NE(c.Px, a.Px);
}

TEST_F(OldBrushstrokes, ThroughTheBridgeTransparencyIsKept) {
    OldPaintingRenderers painters;
    painters.brushstrokes = &OPBrushstrokes;
    SetOldPaintingRenderers(painters);
    QImage picture(30, 20, QImage::Format_ARGB32);
    picture.fill(qRgba(40, 120, 200, 90));
    QImage dest = MakeSurface(30, 20);
    RunOldPainting(MakeImage(picture.convertToFormat(kPixelFormat)), dest, false, 312, 4, 20, 30, 12, 75, {}, false);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x) ASSERT_EQ(PixA(ConstRow(dest, y)[x]), 90u);
    SetOldPaintingRenderers({});
}

} // namespace
} // namespace tq
