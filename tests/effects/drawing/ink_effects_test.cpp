// The pen-and-ink effects: black and white ink (200), stippling (201), felt-tip pen
// (202) and comic print (203).
#include "effects/drawing/bw_ink_effect.h"
#include "effects/drawing/comic_halftone_effect.h"
#include "effects/drawing/drawing_effects.h"
#include "effects/drawing/felt_tip_effect.h"
#include "effects/drawing/stippling_effect.h"
#include "effects/effect_test_pictures.h"
#include "engine/effect_context.h"
#include "engine/effect_sync_run.h"
#include "engine/fake_host.h"
#include "gfx/image.h"
#include "gfx/random.h"
#include "felt_tip_plain.h"
#include "fixture_rows.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QPainterPath>

#include <atomic>
#include <functional>

using namespace tq;
using tq::testing::Flat;
using tq::testing::Photo;

namespace {

QImage RunEffect(EffectProc proc, const SharedPicture& src, std::array<int, 5> p, bool preview = false) {
    QImage dest = MakeSurface(src->width(), src->height());
    proc(src, dest, p[0], p[1], p[2], p[3], p[4], preview);
    return dest;
}

int CountPixels(const QImage& img, const std::function<bool(uint32_t)>& pred) {
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) n += pred(ConstRow(img, y)[x]) ? 1 : 0;
    return n;
}

// A plane of 0 (black) / 255 (white) bytes from rows of '#' (black) and '.' (white).
std::vector<uint8_t> Plane(const std::vector<std::string>& rows) {
    std::vector<uint8_t> p;
    for (const std::string& r : rows)
        for (char c : r) p.push_back(c == '#' ? 0 : 255);
    return p;
}

std::vector<uint8_t> InkOf(const QImage& img) {
    std::vector<uint8_t> p;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) p.push_back(PixR(ConstRow(img, y)[x]));
    return p;
}

// Keeps the run's random generator fixed for the scope and restores the fixed seed.
struct SeededRandom {
    LcgRandom gen;
    ScopedThreadRandom scope{&gen};
    explicit SeededRandom(uint32_t seed) { gen.seed = seed; }
};

} // namespace

// ---------------------------------------------------------------- 200

TEST(BlackAndWhiteInk, SlidersScaleExactly) {
    const BwInkSettings s = BwInkSettingsFor(50, 50, 50);
    EXPECT_EQ(s.D, 128);  // 127.5 rounds to even
    EXPECT_EQ(s.L, 128);
    EXPECT_EQ(s.DetailTerm, 64);
    EXPECT_EQ(s.EdgeLimit, 565);
    EXPECT_EQ(s.LowSum, 160 * 128);
    EXPECT_EQ(s.HighSum, 160 * 127);
    const BwInkSettings z = BwInkSettingsFor(0, 0, 0);
    EXPECT_EQ(z.EdgeLimit, -75);
    EXPECT_EQ(z.LowSum, 0);
    EXPECT_EQ(z.HighSum, 0);
    EXPECT_EQ(BwInkSettingsFor(10, 0, 10).D, 26);  // 25.5 rounds to even
}

TEST(BlackAndWhiteInk, UniformGreyTurnsBlackOnlyAt94OrBelow) {
    struct Case {
        int grey;
        bool black;
    } cases[] = {{0, true}, {60, true}, {94, true}, {95, false}, {128, false}, {200, false}, {255, false}};
    for (const Case& c : cases) {
        const QImage out = RunEffect(blackandwhiteInk, Flat(12, 9, qRgb(c.grey, c.grey, c.grey)), {50, 50, 0, 0, 0});
        const uint32_t want = c.black ? 0xFF000000u : 0xFFFFFFFFu;
        EXPECT_EQ(CountPixels(out, [&](uint32_t p) { return p == want; }), 12 * 9) << "grey " << c.grey;
    }
}

TEST(BlackAndWhiteInk, PhotoBecomesPureBlackAndWhiteAndKeepsTransparency) {
    QImage src = Photo("chelsea.png", 160)->copy();
    {
        QPainter p(&src);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.fillRect(0, 0, 40, 30, Qt::transparent);
        p.fillRect(0, 30, 40, 10, QColor(200, 10, 10, 9));  // alpha 9 still counts as transparent
    }
    const SharedPicture img = MakeImage(src);
    for (bool preview : {false, true}) {
        const QImage out = RunEffect(blackandwhiteInk, img, {50, 50, 30, 0, 0}, preview);
        int black = 0, white = 0;
        for (int y = 0; y < out.height(); ++y)
            for (int x = 0; x < out.width(); ++x) {
                const uint32_t p = ConstRow(out, y)[x];
                if (x < 40 && y < 40) {
                    EXPECT_EQ(p, 0u) << x << "," << y;
                    continue;
                }
                black += p == 0xFF000000u;
                white += p == 0xFFFFFFFFu;
            }
        EXPECT_EQ(black + white, out.width() * out.height() - 40 * 40);
        EXPECT_GT(black, out.width() * out.height() / 20);  // a drawing, not a blank page
        EXPECT_GT(white, out.width() * out.height() / 5);
    }
}

TEST(BlackAndWhiteInk, SinglePixelPicture) {
    EXPECT_EQ(ConstRow(RunEffect(blackandwhiteInk, Flat(1, 1, qRgb(30, 30, 30)), {50, 50, 50, 0, 0}), 0)[0], 0xFF000000u);
    EXPECT_EQ(ConstRow(RunEffect(blackandwhiteInk, Flat(1, 1, qRgb(240, 240, 240)), {50, 50, 50, 0, 0}), 0)[0],
              0xFFFFFFFFu);
}

TEST(BlackAndWhiteInk, SmoothingWeighsTheDiamondWithRepeatedEdges) {
    // A white pixel alone in black has white weight 7 of 175: it turns black once
    // 255 * 7 <= 160 S, i.e. from S = 12.
    // A black pixel in the corner of white counts 64 times (edges repeat): it turns
    // white once 255 * (175 - 64) >= 160 (255 - S), i.e. from S = 79.
    struct Case {
        std::vector<std::string> rows;
        int x, y, s;
        uint8_t want;
    } cases[] = {
        {{"#######", "#######", "#######", "###.###", "#######", "#######", "#######"}, 3, 3, 11, 255},
        {{"#######", "#######", "#######", "###.###", "#######", "#######", "#######"}, 3, 3, 12, 0},
        {{"#......", ".......", ".......", ".......", ".......", ".......", "......."}, 0, 0, 78, 0},
        {{"#......", ".......", ".......", ".......", ".......", ".......", "......."}, 0, 0, 79, 255},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> in = Plane(c.rows);
        std::vector<uint8_t> out;
        const int changes = BwInkSmoothStep(in, out, 7, 7, 160 * c.s, 160 * (255 - c.s));
        EXPECT_EQ(out[c.y * 7 + c.x], c.want) << "S " << c.s;
        EXPECT_EQ(changes, c.want != in[c.y * 7 + c.x] ? 1 : 0) << "S " << c.s;
    }
    // Flat planes never change.
    for (uint8_t v : {uint8_t(0), uint8_t(255)}) {
        std::vector<uint8_t> in(64, v), out;
        EXPECT_EQ(BwInkSmoothStep(in, out, 8, 8, 160 * 200, 160 * 55), 0);
        EXPECT_EQ(out, in);
    }
}

TEST(BlackAndWhiteInk, MajorityFilterWorksInPlace) {
    // A 2 x 2 speck: its first pixel sees 4 dark and turns white, and each later one
    // sees fewer.
    std::vector<uint8_t> speck = Plane({"......", "......", "..##..", "..##..", "......", "......"});
    BwInkMajority(speck, 6, 6);
    EXPECT_EQ(speck, std::vector<uint8_t>(36, 255));
    // A hole in black fills; a 1 x 1 picture repeats its pixel 9 times.
    std::vector<uint8_t> hole = Plane({"#####", "#####", "##.##", "#####", "#####"});
    BwInkMajority(hole, 5, 5);
    EXPECT_EQ(hole, std::vector<uint8_t>(25, 0));
    std::vector<uint8_t> one{0};
    BwInkMajority(one, 1, 1);
    EXPECT_EQ(one[0], 0);
    // In place: the top pixel turns white first, which leaves each later pixel of
    // this shape one dark neighbour short (with the original values two of them
    // would have seen 5).
    std::vector<uint8_t> shape = Plane({".....", ".#...", ".##..", ".##..", "....."});
    BwInkMajority(shape, 5, 5);
    EXPECT_EQ(shape, std::vector<uint8_t>(25, 255));
}

TEST(BlackAndWhiteInk, SimplificationAndSpeckFilterFollowTheSlider) {
    const SharedPicture img = Photo("camera.png", 120);
    const int w = img->width(), h = img->height();
    const BwInkSettings st = BwInkSettingsFor(50, 50, 20);
    // P3 = 0: no smoothing and no speck filter, so preview and full run agree.
    const std::vector<uint8_t> raw = InkOf(RunEffect(blackandwhiteInk, img, {50, 50, 0, 0, 0}));
    EXPECT_EQ(InkOf(RunEffect(blackandwhiteInk, img, {50, 50, 0, 0, 0}, true)), raw);

    auto smooth = [&](int iterations) {
        std::vector<uint8_t> ink = raw, next;
        for (int k = 0; k < iterations; ++k) {
            if (BwInkSmoothStep(ink, next, w, h, st.LowSum, st.HighSum) < 11) {
                ink = next;
                break;
            }
            ink = next;
        }
        return ink;
    };
    // A preview smooths at most 3 times and keeps its specks.
    const std::vector<uint8_t> preview = InkOf(RunEffect(blackandwhiteInk, img, {50, 50, 20, 0, 0}, true));
    EXPECT_EQ(preview, smooth(3));
    // The full run smooths up to 15 times, then removes specks.
    std::vector<uint8_t> full = smooth(15);
    BwInkMajority(full, w, h);
    EXPECT_EQ(InkOf(RunEffect(blackandwhiteInk, img, {50, 50, 20, 0, 0})), full);
    EXPECT_NE(full, preview);
}

// ---------------------------------------------------------------- 201

TEST(Stippling, DotCellTable) {
    const struct {
        int lo, hi, cell;
    } table[] = {{0, 7, 1}, {8, 21, 2}, {22, 35, 3}, {36, 49, 4}, {50, 64, 5}, {65, 78, 6}, {79, 92, 7}, {93, 100, 8}};
    for (const auto& row : table)
        for (int p2 = row.lo; p2 <= row.hi; ++p2) EXPECT_EQ(StipplingDotCell(p2), row.cell) << "P2 " << p2;
    EXPECT_EQ(StipplingDotCell(-50), 1);  // never a cell of 0 pixels
}

TEST(Stippling, NoDarkeningLeavesWhitePaper) {
    const SharedPicture img = Photo("coffee.png", 90);
    for (int p2 : {0, 50, 100}) {
        const QImage out = RunEffect(Stippling, img, {0, p2, 50, 0, 0});
        EXPECT_EQ(CountPixels(out, [](uint32_t p) { return p != 0xFFFFFFFFu; }), 0) << "P2 " << p2;
    }
}

TEST(Stippling, DotsAreFullStrengthAndDoNotUseRandomNumbers) {
    const SharedPicture img = Photo("coffee.png", 90);
    // One dot per pixel: every pixel is paper or has a channel at 0.
    SeededRandom seeded(12345);
    const QImage pixels = RunEffect(Stippling, img, {80, 0, 50, 0, 0});
    EXPECT_EQ(seeded.gen.seed, 12345u);  // the generator never moved
    int dots = 0;
    for (int y = 0; y < pixels.height(); ++y)
        for (int x = 0; x < pixels.width(); ++x) {
            const uint32_t p = ConstRow(pixels, y)[x];
            if (p == 0xFFFFFFFFu) continue;
            ++dots;
            EXPECT_EQ(std::min({PixR(p), PixG(p), PixB(p)}), 0) << x << "," << y;
        }
    EXPECT_GT(dots, pixels.width() * pixels.height() / 10);
    EXPECT_EQ(RunEffect(Stippling, img, {80, 0, 50, 0, 0}), pixels);  // same picture, same dots

    // Round dots of 5 pixels: the centre pixel of a cell is paper or a full dot; the
    // columns beyond the last whole cell stay white.
    const QImage round = RunEffect(Stippling, img, {80, 50, 50, 0, 0});
    const int cell = 5, cols = img->width() / cell, rows = img->height() / cell;
    int roundDots = 0;
    for (int cy = 0; cy < rows; ++cy)
        for (int cx = 0; cx < cols; ++cx) {
            const uint32_t p = ConstRow(round, cy * cell + 2)[cx * cell + 2];
            if (p == 0xFFFFFFFFu) continue;
            ++roundDots;
            EXPECT_EQ(PixA(p), 255);
            EXPECT_EQ(std::min({PixR(p), PixG(p), PixB(p)}), 0);
        }
    EXPECT_GT(roundDots, cols * rows / 10);
    for (int y = 0; y < round.height(); ++y)
        for (int x = cols * cell; x < round.width(); ++x) EXPECT_EQ(ConstRow(round, y)[x], 0xFFFFFFFFu);
}

TEST(Stippling, ErrorReachesTwoRowsDown) {
    // A column of three greys at the darkening threshold 100/255: the bottom one sits
    // exactly on it (paper) unless the top cell's error darkens it. The black middle
    // cell passes no error of its own.
    const struct {
        int top;
        uint32_t bottom;
    } cases[] = {{255, 0xFFFFFFFFu}, {200, 0xFF000000u}};
    for (const auto& c : cases) {
        QImage src = MakeSurface(1, 3);
        src.setPixel(0, 0, qRgb(c.top, c.top, c.top));
        src.setPixel(0, 1, qRgb(0, 0, 0));
        src.setPixel(0, 2, qRgb(100, 100, 100));
        const QImage out = RunEffect(Stippling, MakeImage(src), {100, 0, 50, 0, 0});
        EXPECT_EQ(ConstRow(out, 0)[0], 0xFFFFFFFFu);
        EXPECT_EQ(ConstRow(out, 1)[0], 0xFF000000u);
        EXPECT_EQ(ConstRow(out, 2)[0], c.bottom) << "top " << c.top;
    }
}

TEST(Stippling, NoColourGivesGreyDots) {
    const QImage out = RunEffect(Stippling, Photo("astronaut.png", 80), {90, 0, 0, 0, 0});
    EXPECT_EQ(CountPixels(out, [](uint32_t p) { return PixR(p) != PixG(p) || PixG(p) != PixB(p); }), 0);
    EXPECT_GT(CountPixels(out, [](uint32_t p) { return p == 0xFF000000u; }), 100);
}

TEST(Stippling, SourceSmallerThanACellDrawsNothing) {
    tq::testing::FakeHost host;
    QImage dest = MakeSurface(7, 20);
    Stippling(Flat(7, 20, qRgb(0, 0, 0)), dest, 50, 100, 50, 0, 0, false);
    EXPECT_EQ(CountPixels(dest, [](uint32_t p) { return p != 0; }), 0);
    QCoreApplication::processEvents();
    EXPECT_TRUE(host.progress.isEmpty());  // and no progress either
}

TEST(Stippling, TransparentAreasStayValid) {
    QImage src = Photo("chelsea.png", 80)->copy();
    {
        QPainter p(&src);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.fillRect(0, 0, 30, 53, QColor(255, 255, 255, 0));
        p.fillRect(30, 0, 20, 53, QColor(90, 120, 200, 100));
    }
    const QImage out = RunEffect(Stippling, MakeImage(src), {60, 0, 50, 0, 0});
    EXPECT_TRUE(IsValidPremultiplied(out));
    EXPECT_EQ(CountPixels(out.copy(0, 0, 30, 53), [](uint32_t p) { return PixA(p) != 0; }), 0);
    EXPECT_EQ(CountPixels(out.copy(30, 0, 20, 53), [](uint32_t p) { return PixA(p) != 100; }), 0);
}

// ---------------------------------------------------------------- 202

TEST(FeltTipPen, StepAndEdgePassTables) {
    const struct {
        int lo, hi, step;
    } steps[] = {{0, 6, 13},   {7, 14, 12},  {15, 22, 11}, {23, 30, 10}, {31, 38, 9}, {39, 46, 8}, {47, 53, 7},
                 {54, 61, 6},  {62, 69, 5},  {70, 77, 4},  {78, 85, 3},  {86, 93, 2}, {94, 100, 1}};
    for (const auto& row : steps)
        for (int p1 = row.lo; p1 <= row.hi; ++p1) EXPECT_EQ(FeltTipSettingsFor(p1, 50, 50, 50, 50).Step, row.step) << p1;
    const struct {
        int lo, hi, passes;
    } passes[] = {{0, 29, 1}, {30, 50, 2}, {51, 69, 3}, {70, 90, 4}, {91, 100, 5}};
    for (const auto& row : passes)
        for (int p5 = row.lo; p5 <= row.hi; ++p5)
            EXPECT_EQ(FeltTipSettingsFor(50, 50, 50, 50, p5).EdgePasses, row.passes) << p5;
    // Out-of-range sliders are clamped first.
    EXPECT_EQ(FeltTipSettingsFor(500, 50, 50, 50, 50).Step, 1);
    EXPECT_EQ(FeltTipSettingsFor(50, 50, 50, 50, -20).EdgeThr, 100);
    const FeltTipSettings s = FeltTipSettingsFor(50, 40, 0, 200, 100);
    EXPECT_EQ(s.StrokeLen, 2);
    EXPECT_FLOAT_EQ(s.NibWidth, 25.0f);
    EXPECT_EQ(s.EdgeThr, 5);
}

TEST(FeltTipPen, VividColor) {
    const struct {
        QRgb in, out;
    } cases[] = {
        {qRgba(120, 130, 150, 255), qRgba(120, 130, 150, 255)},  // within 35: unchanged
        {qRgba(200, 100, 50, 255), qRgba(240, 100, 30, 255)},    // +40 / -20
        {qRgba(100, 100, 60, 77), qRgba(110, 110, 55, 77)},      // ties all move; alpha kept
        {qRgba(250, 10, 10, 255), qRgba(255, 0, 0, 255)},        // clamped
    };
    for (const auto& c : cases) EXPECT_EQ(VividColor(c.in), c.out) << std::hex << c.in;
}

TEST(FeltTipPen, VeryLightAreasGetNoMarkerStrokes) {
    // Without a main window the strokes lie on white paper.
    const struct {
        QRgb color;
        bool strokes;
    } cases[] = {
        {qRgb(255, 255, 255), false},
        {qRgb(255, 255, 220), false},  // luminance 251: its strokes would still show
        {qRgb(255, 255, 210), true},   // luminance 250
        {qRgb(200, 200, 200), true},
    };
    for (const auto& c : cases) {
        SeededRandom seeded(7);
        const QImage out = RunEffect(MarkerRenderingEffect, Flat(60, 40, c.color), {50, 80, 20, 30, 0});
        const int marked = CountPixels(out, [](uint32_t p) { return p != 0xFFFFFFFFu; });
        EXPECT_EQ(marked > 0, c.strokes) << std::hex << c.color;
        EXPECT_EQ(CountPixels(out, [](uint32_t p) { return PixA(p) != 255; }), 0);
    }
}

TEST(FeltTipPen, TransparentSourceAreasStayTransparent) {
    QImage src = Photo("astronaut.png", 100)->copy();
    {
        QPainter p(&src);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.fillRect(0, 0, 50, 100, Qt::transparent);
        p.fillRect(50, 0, 10, 100, QColor(40, 40, 40, 128));
    }
    SeededRandom seeded(3);
    const QImage out = RunEffect(MarkerRenderingEffect, MakeImage(src), {70, 60, 40, 40, 100});
    EXPECT_EQ(CountPixels(out.copy(0, 0, 50, 100), [](uint32_t p) { return p != 0; }), 0);
    EXPECT_EQ(CountPixels(out.copy(50, 0, 10, 100), [](uint32_t p) { return PixA(p) < 127 || PixA(p) > 129; }), 0);
    EXPECT_EQ(CountPixels(out.copy(60, 0, 40, 100), [](uint32_t p) { return PixA(p) != 255; }), 0);
    EXPECT_GT(CountPixels(out.copy(60, 0, 40, 100), [](uint32_t p) { return p != 0xFFFFFFFFu; }), 1000);
    EXPECT_TRUE(IsValidPremultiplied(out));
}

TEST(FeltTipPen, DrawsOverTheShownPictureUnlessErasing) {
    // A white source gets no strokes, so what remains is the prepared paper.
    tq::testing::FakeHost host;
    host.current = Flat(30, 20, qRgb(20, 40, 200));
    const SharedPicture src = Flat(30, 20, qRgb(255, 255, 255));
    const QImage kept = RunEffect(MarkerRenderingEffect, src, {50, 50, 50, 50, 0});
    EXPECT_EQ(kept, *host.current);
    host.eraseBackground = true;
    const QImage erased = RunEffect(MarkerRenderingEffect, src, {50, 50, 50, 50, 0});
    EXPECT_EQ(CountPixels(erased, [](uint32_t p) { return p != 0xFFFFFFFFu; }), 0);
    EXPECT_TRUE(host.Calls().contains("UpdateProgressBar 101"));
}

TEST(FeltTipPen, FixedSeedRepeatsTheStrokes) {
    const SharedPicture img = Photo("coffee.png", 120);
    auto run = [&](int seed) {
        SetFixedSeed(true, seed);
        QImage dest = MakeSurface(img->width(), img->height());
        ProcessEffectOnSurface(img, dest, 202, 60, 50, 40, 30, 60, false);
        return dest;
    };
    const QImage a = run(11), b = run(11), c = run(12);
    SetFixedSeed(false, 0);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
}

TEST(FeltTipPen, EdgeLinesFollowTheEdges) {
    // A sharp vertical step between two light greys (too light for many markers):
    // at P5 = 100 grey pencil lines appear along it and nowhere far from it.
    QImage src = MakeSurface(80, 60);
    src.fill(qRgb(252, 252, 252));
    QPainter(&src).fillRect(40, 0, 40, 60, QColor(180, 180, 180));
    SeededRandom seeded(5);
    const QImage withLines = RunEffect(MarkerRenderingEffect, MakeImage(src), {0, 0, 10, 4, 100});
    int near = 0, far = 0;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 80; ++x) {
            if (ConstRow(withLines, y)[x] == 0xFFFFFFFFu) continue;
            (std::abs(x - 40) <= 10 ? near : far)++;
        }
    EXPECT_GT(near, 60);
    EXPECT_EQ(far, 0);
}

namespace {

// Pixels of two pictures that differ.
int Differing(const QImage& a, const QImage& b) { return tq::testing::DifferingPixels(a, b); }

QColor Argb(uint32_t c) { return QColor(PixR(c), PixG(c), PixB(c), PixA(c)); }

} // namespace

TEST(FeltTipPen, BandedStrokesEqualOnePainterOverTheWholeSurface) {
    // Marker rectangles and bent lines, many crossing the band edges and the
    // picture's edges, multiplied in order onto a coloured surface.
    const int w = 200, h = 230;
    SeededRandom seeded(21);
    std::vector<FeltMarkerStroke> markers;
    std::vector<FeltEdgeStroke> lines;
    for (int i = 0; i < 1500; ++i) {
        const float x = RandomReal() * (w + 40) - 20, y = RandomReal() * (h + 40) - 20;
        const uint32_t colour = MakePix(40 + Random(200), Random(256), Random(256), Random(256));
        markers.push_back({x, y, static_cast<float>(RandomReal() * 6.3), static_cast<float>(2 + Random(40)),
                           static_cast<float>(2 + Random(40)), static_cast<float>(1.5 + RandomReal() * 20), colour});
        const float ex = x + static_cast<float>(RandomReal() * 30 - 15), ey = y + static_cast<float>(RandomReal() * 30 - 15);
        lines.push_back({x, y, (x + ex) / 2 + static_cast<float>(RandomReal() * 6 - 3),
                         (y + ey) / 2 + static_cast<float>(RandomReal() * 6 - 3), ex, ey,
                         static_cast<float>(0.5 + RandomReal() * 0.5), MakePix(3 + Random(98), 60, 60, 60)});
    }
    QImage start = MakeSurface(w, h);
    start.fill(MakePix(255, 250, 230, 200));

    // The plain loop: one painter on the whole surface, every stroke in order.
    QImage plain = start.copy();
    {
        QPainter p(&plain);
        tq::testing::PaintMarkersWithOnePainter(p, markers);
        p.setBrush(Qt::NoBrush);
        for (const FeltEdgeStroke& s : lines) {
            QPen pen(Argb(s.color));
            pen.setWidthF(s.width);
            pen.setCapStyle(Qt::RoundCap);
            p.setPen(pen);
            QPainterPath path(QPointF(s.x1, s.y1));
            path.quadTo(QPointF(s.cx, s.cy), QPointF(s.x2, s.y2));
            p.drawPath(path);
        }
    }
    QImage banded = start.copy();
    std::atomic<int> asked{0};
    const std::function<bool()> never = [&asked] { ++asked; return false; };
    PaintFeltMarkerStrokes(banded, markers, never);
    PaintFeltEdgeStrokes(banded, lines, never);
    EXPECT_EQ(Differing(plain, banded), 0);
    EXPECT_GT(Differing(start, banded), w * h / 2);
    // Every band asks before its first stroke and then every 64 strokes.
    EXPECT_GE(asked.load(), 1500 * 2 / 64);

    // A cancel that is already there when the painting starts: nothing is drawn.
    QImage stopped = start.copy();
    PaintFeltMarkerStrokes(stopped, markers, [] { return true; });
    PaintFeltEdgeStrokes(stopped, lines, [] { return true; });
    EXPECT_EQ(Differing(start, stopped), 0);
}

// ---------------------------------------------------------------- 203

TEST(ComicPrint, CellSizeTable) {
    const struct {
        int p1, cell;
    } table[] = {{0, 4}, {1, 4}, {2, 5}, {10, 8}, {50, 22}, {99, 40}, {100, 40}};
    for (const auto& row : table) EXPECT_EQ(ComicCellSize(row.p1), row.cell) << row.p1;
    EXPECT_EQ(ComicCellSize(-100), 1);
}

TEST(ComicPrint, Separation) {
    const struct {
        QRgb pixel;
        float inkScale;
        std::array<int, 4> cmyk;
    } cases[] = {
        {qRgba(0, 0, 0, 255), 1.0f, {0, 0, 0, 255}},
        {qRgba(255, 255, 255, 255), 1.0f, {0, 0, 0, 0}},
        {qRgba(0, 0, 0, 0), 1.0f, {0, 0, 0, 0}},
        {qRgba(255, 0, 0, 255), 1.0f, {0, 255, 255, 0}},
        {qRgba(255, 0, 0, 255), 0.5f, {0, 128, 128, 0}},  // 127.5 rounds to even
        {qRgba(128, 0, 0, 128), 1.0f, {0, 255, 255, 0}},  // premultiplied red at half alpha
    };
    for (const auto& c : cases) {
        uint8_t out[4];
        ComicSeparate(c.pixel, c.inkScale, out);
        EXPECT_EQ((std::array<int, 4>{out[0], out[1], out[2], out[3]}), c.cmyk) << std::hex << c.pixel;
    }
    // Mid grey: black carries it, the coloured inks add the rest of the black generation.
    uint8_t grey[4];
    ComicSeparate(qRgba(128, 128, 128, 255), 1.0f, grey);
    EXPECT_EQ(grey[0], grey[1]);
    EXPECT_EQ(grey[1], grey[2]);
    EXPECT_EQ(grey[3], 127);
    EXPECT_GT(grey[0], 0);
}

TEST(ComicPrint, LowIntensityPrintsBlackOnly) {
    const SharedPicture img = Photo("coffee.png", 120);
    auto coloured = [](uint32_t p) { return PixR(p) != PixG(p) || PixG(p) != PixB(p); };
    EXPECT_EQ(CountPixels(RunEffect(ComicPrintHalftone, img, {10, 10, 90, 4, 0}), coloured), 0);
    EXPECT_GT(CountPixels(RunEffect(ComicPrintHalftone, img, {10, 10, 90, 5, 0}), coloured), 1000);
}

TEST(ComicPrint, KeepsTheSourceTransparencyAndIsDeterministic) {
    QImage src = Photo("astronaut.png", 100)->copy();
    {
        QPainter p(&src);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.fillRect(0, 0, 30, 100, Qt::transparent);
        p.fillRect(30, 0, 30, 100, QColor(200, 60, 30, 128));
    }
    const SharedPicture img = MakeImage(src);
    SeededRandom seeded(99);
    const QImage a = RunEffect(ComicPrintHalftone, img, {10, 20, 80, 50, 60});
    EXPECT_EQ(seeded.gen.seed, 99u);
    const QImage b = RunEffect(ComicPrintHalftone, img, {10, 20, 80, 50, 60});
    EXPECT_EQ(a, b);
    EXPECT_TRUE(IsValidPremultiplied(a));
    EXPECT_EQ(CountPixels(a.copy(0, 0, 30, 100), [](uint32_t p) { return p != 0; }), 0);
    EXPECT_EQ(CountPixels(a.copy(30, 0, 30, 100), [](uint32_t p) { return PixA(p) != 128; }), 0);
    EXPECT_EQ(CountPixels(a.copy(60, 0, 40, 100), [](uint32_t p) { return PixA(p) != 255; }), 0);
    // Dots of several inks: both paper and ink show.
    EXPECT_GT(CountPixels(a.copy(60, 0, 40, 100), [](uint32_t p) { return PixR(p) > 240 && PixG(p) > 240; }), 50);
    EXPECT_GT(CountPixels(a.copy(60, 0, 40, 100), [](uint32_t p) { return PixR(p) < 120; }), 50);
}

TEST(ComicPrint, FullRunShowsThePrintAfterEachInk) {
    tq::testing::FakeHost host;
    const SharedPicture img = Photo("coffee.png", 60);
    const QImage out = RunEffect(ComicPrintHalftone, img, {10, 10, 90, 50, 0});
    QCoreApplication::processEvents();
    EXPECT_EQ(host.Calls().count("SetCurrentImage"), 4);
    ASSERT_TRUE(host.current);
    EXPECT_EQ(host.current->size(), out.size());
}

TEST(ComicPrint, DotSizesFollowTheSliders) {
    // White paper: without a minimum dot it stays white; with one every ink leaves
    // its minimum dots.
    const SharedPicture white = Flat(64, 64, qRgb(255, 255, 255));
    EXPECT_EQ(CountPixels(RunEffect(ComicPrintHalftone, white, {10, 0, 90, 50, 0}),
                          [](uint32_t p) { return p != 0xFFFFFFFFu; }),
              0);
    const QImage minimum = RunEffect(ComicPrintHalftone, white, {10, 40, 90, 50, 0});
    EXPECT_GT(CountPixels(minimum, [](uint32_t p) { return PixB(p) < 128 && PixR(p) > 200; }), 0);  // yellow
    EXPECT_GT(CountPixels(minimum, [](uint32_t p) { return PixR(p) < 128 && PixB(p) > 200; }), 0);  // cyan
    // Pure black takes the largest black dots: far darker than the minimum dots alone.
    const QImage black = RunEffect(ComicPrintHalftone, Flat(64, 64, qRgb(0, 0, 0)), {10, 40, 90, 50, 0});
    EXPECT_GT(CountPixels(black, [](uint32_t p) { return PixR(p) < 60; }),
              3 * CountPixels(minimum, [](uint32_t p) { return PixR(p) < 60; }));
}

TEST(ComicPrint, ContourLinesLieOnTheEdge) {
    QImage src = MakeSurface(48, 40);
    src.fill(qRgb(0, 0, 0));
    QPainter(&src).fillRect(24, 0, 24, 40, Qt::white);
    const SharedPicture img = MakeImage(src);
    WorkPlane<uint8_t> none;
    ComicContourMap(*img, 0, 8, none);
    EXPECT_EQ(std::count(none.begin(), none.end(), 0), 48 * 40);
    ComicContourMap(*Flat(48, 40, qRgb(90, 90, 90)), 80, 8, none);
    EXPECT_EQ(std::count(none.begin(), none.end(), 0), 48 * 40);

    auto inked = [&](const WorkPlane<uint8_t>& map, int y, int x0, int x1) {
        int n = 0;
        for (int x = x0; x < x1; ++x) n += map[y * 48 + x] != 0;
        return n;
    };
    // Up to P5 = 25 a one-pixel pen with a soft fringe, centred on the step between
    // columns 23 and 24; stronger contours take a wider pen.
    WorkPlane<uint8_t> thin, thick;
    ComicContourMap(*img, 25, 8, thin);
    ComicContourMap(*img, 100, 40, thick);
    for (int y = 4; y < 36; ++y) {
        EXPECT_EQ(inked(thin, y, 0, 21) + inked(thin, y, 27, 48), 0) << y;
        EXPECT_GE(inked(thin, y, 21, 27), 2) << y;
        const uint8_t centre = std::max(thin[y * 48 + 23], thin[y * 48 + 24]);
        EXPECT_GT(centre, 100) << y;
        EXPECT_LT(std::max(thin[y * 48 + 21], thin[y * 48 + 26]), centre) << y;
        EXPECT_GT(inked(thick, y, 0, 48), inked(thin, y, 0, 48) + 10) << y;
    }
}

TEST(ComicPrint, BandedDotsEqualOnePainterOverTheWholeSheet) {
    // Dots of every size, some across the picture's edges, printed twice (two inks)
    // onto paper that already carries a tint.
    const int w = 170, h = 220;
    SeededRandom seeded(8);
    std::vector<ComicDot> dots;
    for (int i = 0; i < 2500; ++i)
        dots.push_back({static_cast<float>(RandomReal() * (w + 30) - 15), static_cast<float>(RandomReal() * (h + 30) - 15),
                        static_cast<float>(0.4 + RandomReal() * 20)});
    const QColor inks[2] = {QColor(0, 200, 255), QColor(255, 0, 144)};
    QImage paper = MakeSurface(w, h);
    paper.fill(MakePix(255, 250, 245, 235));

    // The plain loop: each ink drawn on a white sheet by one painter, the sheet
    // multiplied onto the paper pixel by pixel.
    QImage plain = paper.copy();
    for (const QColor& ink : inks) {
        QImage sheet = MakeSurface(w, h);
        sheet.fill(0xFFFFFFFFu);
        {
            QPainter p(&sheet);
            p.setRenderHint(QPainter::Antialiasing, true);
            p.setPen(Qt::NoPen);
            p.setBrush(ink);
            for (const ComicDot& d : dots) p.drawEllipse(QPointF(d.x, d.y), d.r, d.r);
        }
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const uint32_t a = ConstRow(sheet, y)[x], b = ConstRow(plain, y)[x];
                auto mul = [](int u, int v) { return static_cast<int>(std::lround(u * v / 255.0)); };
                FixtureRow(plain, y)[x] =
                    MakePix(255, mul(PixR(a), PixR(b)), mul(PixG(a), PixG(b)), mul(PixB(a), PixB(b)));
            }
    }
    for (int bandRows : {64, 9}) {
        QImage banded = paper.copy();
        for (const QColor& ink : inks) ComicPrintDots(banded, dots, ink, bandRows);
        EXPECT_EQ(Differing(plain, banded), 0) << "bands of " << bandRows << " rows";
    }
    EXPECT_GT(Differing(paper, plain), w * h / 2);
}
