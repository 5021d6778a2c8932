// Brush stamps of the stamp-painting effects and the brush-sheet preparation.
#include "core/picture_repository.h"
#include "effects/painting/brush_sheet.h"
#include "effects/painting/brush_stamps.h"
#include "engine/engine_hooks.h"
#include "gfx/image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

using namespace tq;

namespace {

BrushStamp Filled(int side, const std::function<uint8_t(int, int)>& alpha) {
    std::vector<uint8_t> a(static_cast<size_t>(side) * side);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) a[static_cast<size_t>(y) * side + x] = alpha(x, y);
    return MakeBrushStamp(std::move(a), side);
}

} // namespace

TEST(BrushStamps, DistanceCountsAlphaTwice) {
    EXPECT_EQ(StampDistance(MakePix(200, 10, 20, 30), MakePix(100, 15, 10, 30)), 2 * 100 + 5 + 10 + 0);
    EXPECT_EQ(StampDistance(0xFFFFFFFFu, 0xFFFFFFFFu), 0);
}

TEST(BrushStamps, OverCompositingByHand) {
    struct Case {
        uint32_t s, d, expected;
    } cases[] = {
        {MakePix(0, 0, 0, 0), MakePix(255, 1, 2, 3), MakePix(255, 1, 2, 3)},       // clear stamp keeps the painting
        {MakePix(255, 9, 8, 7), MakePix(255, 1, 2, 3), MakePix(255, 9, 8, 7)},     // opaque stamp replaces it
        // alpha 128: v = 200 * 127 = 25400, (25400 + 198) >> 8 = 99; 100 + 99 = 199;
        // alpha byte: v = 255 * 127 = 32385, (32385 + 253) >> 8 = 127; 128 + 127 = 255
        {MakePix(128, 100, 0, 50), MakePix(255, 200, 0, 255), MakePix(255, 199, 0, 50 + 127)},
    };
    for (const Case& c : cases) EXPECT_EQ(StampOver(c.s, c.d), c.expected) << std::hex << c.s;
}

TEST(BrushStamps, AxisAngleOfBars) {
    const BrushStamp horizontal = Filled(64, [](int, int y) { return y >= 28 && y < 36 ? 255 : 0; });
    const BrushStamp vertical = Filled(64, [](int x, int) { return x >= 28 && x < 36 ? 255 : 0; });
    const BrushStamp diagonal = Filled(64, [](int x, int y) { return std::abs(x - y) < 4 ? 255 : 0; });
    const BrushStamp faint = Filled(64, [](int x, int y) { return x < 3 && y < 3 ? 100 : 0; });  // sum 900
    EXPECT_NEAR(StampAxisAngle(horizontal), 0.0, 1e-6);
    EXPECT_NEAR(std::abs(StampAxisAngle(vertical)), M_PI / 2, 1e-6);
    EXPECT_NEAR(StampAxisAngle(diagonal), M_PI / 4, 1e-6);
    EXPECT_EQ(StampAxisAngle(faint), 0.0f);
}

TEST(BrushStamps, DrawScalesTurnsAndTints) {
    // A solid brush drawn 20 pixels wide covers the 20 x 20 square round the centre
    // (c - 10 .. c + 9); turned by 45 degrees it reaches 14 pixels along the axes.
    const BrushStamp solid = Filled(256, [](int, int) { return 255; });
    StampScratch scratch(101);
    const int c = scratch.Centre();
    const uint32_t red = MakePix(255, 200, 0, 0);
    scratch.Draw(solid, 0.0, 20, 1.0, red, 0, 100);
    EXPECT_EQ(scratch.At(c, c), red);
    EXPECT_EQ(scratch.At(c - 9, c + 8), red);
    EXPECT_EQ(scratch.At(c - 12, c), 0u);
    EXPECT_EQ(scratch.At(c + 11, c), 0u);
    scratch.Draw(solid, M_PI / 4, 20, 1.0, red, 0, 100);
    EXPECT_EQ(scratch.At(c + 12, c), red);
    EXPECT_EQ(scratch.At(c + 9, c + 9), 0u);  // the corner of the unturned square is now outside
    // Half opacity halves every byte of the premultiplied colour.
    scratch.Draw(solid, 0.0, 20, 0.5, red, 0, 100);
    EXPECT_EQ(scratch.At(c, c), MakePix(128, 100, 0, 0));
    // The square outside lo..hi is left alone; inside it the last stamp is cleared first.
    scratch.Draw(solid, 0.0, 4, 1.0, red, c - 5, c + 5);
    EXPECT_EQ(scratch.At(c - 6, c), MakePix(128, 100, 0, 0));
    EXPECT_EQ(scratch.At(c - 4, c), 0u);
}

TEST(BrushStamps, LatticePointsAreThePixelsOfTheWholeStamp) {
    // A ragged brush (alpha rising across it, a hole, a soft rim) laid over a
    // picture of odd size again and again: turned, scaled up and down, near and over
    // the edges, half opaque and whole. The lattice copy must hold, at every one of
    // its points, the pixel PaintStampOver left there.
    const BrushStamp brush = Filled(250, [](int x, int y) {
        const int d = std::abs(x - 125) + std::abs(y - 125);
        if (d < 12) return 0;
        return d > 170 ? 0 : (x + 2 * y) % 256;
    });
    struct Stroke {
        double cx, cy, angle, size, opacity;
    };
    const Stroke strokes[] = {
        {60, 50, 0.3, 100, 0.8},     {0.5, 3, 2.1, 37, 1.0},   {118.2, 96.7, -1.2, 60, 0.45}, {40, 90, 3.0, 240, 0.6},
        {115, 2, 0.78539816, 21, 1.0}, {77.5, 44.25, 1.7, 8, 0.9}, {10, 97, -2.6, 130, 0.3},
    };
    const int w = 121, h = 99;
    for (const int lattice : {2, 3, 5, 7}) {
        QImage picture = MakeSurface(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                reinterpret_cast<uint32_t*>(picture.scanLine(y))[x] = MakePix(255, (x * 3) % 256, (y * 5) % 256, 90);
        const int perRow = (w - 1) / lattice + 1, rows = (h - 1) / lattice + 1;
        std::vector<uint32_t> points(static_cast<size_t>(perRow) * rows);
        for (int j = 0; j < rows; ++j)
            for (int i = 0; i < perRow; ++i) points[j * perRow + i] = ConstRow(picture, j * lattice)[i * lattice];
        uint32_t colour = MakePix(200, 180, 20, 120);
        for (const Stroke& s : strokes) {
            PaintStampOver(picture, brush, s.cx, s.cy, s.angle, s.size, s.opacity, colour);
            PaintStampOverLattice(points.data(), perRow, w, h, lattice, brush, s.cx, s.cy, s.angle, s.size, s.opacity,
                                  colour);
            colour = MakePix(255, PixG(colour), PixB(colour), PixR(colour));
        }
        int differing = 0;
        for (int j = 0; j < rows; ++j)
            for (int i = 0; i < perRow; ++i) differing += points[j * perRow + i] != ConstRow(picture, j * lattice)[i * lattice];
        EXPECT_EQ(differing, 0) << "lattice " << lattice;
    }
}

TEST(BrushStamps, ReliefLightsOneSideAndShadowsTheOther) {
    // A blob whose alpha falls by 12 per step of city-block distance from the centre,
    // colour half the alpha. The slope is (right - left) - (below - above).
    StampScratch scratch(41);
    const int c = scratch.Centre();
    for (int y = 0; y < 41; ++y)
        for (int x = 0; x < 41; ++x) {
            const int d = std::abs(x - c) + std::abs(y - c);
            const int a = std::max(0, 255 - 12 * d);
            scratch.Row(y)[x] = MakePix(a, a / 2, a / 2, a / 2);
        }
    const uint32_t upperLeft = scratch.At(c - 3, c - 3), lowerRight = scratch.At(c + 3, c + 3);
    ShadeRelief(scratch, 1, 39, 15, 35);
    // On the diagonals through the centre both slopes are equal (24 and 24): no shade.
    EXPECT_EQ(scratch.At(c - 3, c - 3), upperLeft);
    EXPECT_EQ(scratch.At(c + 3, c + 3), lowerRight);
    // (c - 3, c + 3): left of centre, below it. a = 183, ax = 24, ay = -24, s = (48 * 35)
    // div 10 = 168, a^2 div 255 = 131, s = 131 * 168 div 255 = 86; d = 6 of reach 15:
    // f = 255 - 102 = 153, f = 153^2 div 255 = 91, s = 91 * 86 div 255 = 30 (lit).
    // Each colour 91 becomes 91 + (183 - 91) * 30 div 512 = 91 + 5 = 96.
    EXPECT_EQ(scratch.At(c - 3, c + 3), MakePix(183, 96, 96, 96));
    // (c + 3, c - 3): the mirror image, s = -30: m = 255 - 15 = 240, 91 * 240 >> 8 = 85.
    EXPECT_EQ(scratch.At(c + 3, c - 3), MakePix(183, 85, 85, 85));
}

TEST(BrushStamps, LargeStampsAreTintedLikeSmallOnes) {
    // Every drawn pixel is the colour scaled by the raster's alpha, each byte
    // (byte * alpha + 127) div 255, for stamps of a few pixels and of many. The raster's
    // alpha is read from the same brush laid in opaque white over a clear surface (each
    // byte = alpha), turned about the same centre.
    const BrushStamp noisy =
        Filled(256, [](int x, int y) { return static_cast<uint8_t>((x * 37 + y * 101 + x * y) % 256); });
    const uint32_t colours[] = {MakePix(255, 200, 17, 90), MakePix(128, 128, 0, 77), MakePix(3, 2, 1, 0)};
    for (const double size : {12.0, 90.0, 135.0}) {
        QImage white = MakeSurface(201, 201);
        white.fill(0u);
        StampScratch tinted(201);
        const int c = tinted.Centre();
        PaintStampOver(white, noisy, c, c, 0.7, size, 0.8, 0xFFFFFFFFu);
        for (const uint32_t colour : colours) {
            tinted.Draw(noisy, 0.7, size, 0.8, colour, 0, 200);
            int differing = 0, drawn = 0;
            for (int y = 0; y <= 200; ++y)
                for (int x = 0; x <= 200; ++x) {
                    const uint32_t a = PixA(ConstRow(white, y)[x]);
                    drawn += a != 0;
                    const auto scaled = [&](uint32_t v) { return (v * a + 127) / 255; };
                    const uint32_t expected = MakePix(scaled(PixA(colour)), scaled(PixR(colour)), scaled(PixG(colour)),
                                                      scaled(PixB(colour)));
                    differing += tinted.At(x, y) != expected;
                }
            EXPECT_GT(drawn, 50) << size;
            EXPECT_EQ(differing, 0) << "size " << size << std::hex << " colour " << colour;
        }
    }
}

TEST(BrushStamps, EachCopyKeepsTheBoxOfItsAlpha) {
    // Alpha in columns 40..99 and rows 100..139 of a 256 brush: texels 41..100 and
    // 101..140 of the bordered full size; the half-size copy averages 2 x 2 blocks,
    // so columns 20..49 and rows 50..69, bordered 21..50 and 51..70.
    const BrushStamp bar =
        Filled(256, [](int x, int y) { return x >= 40 && x < 100 && y >= 100 && y < 140 ? 200 : 0; });
    ASSERT_EQ(bar.extents.size(), bar.levels.size());
    EXPECT_EQ(bar.extents[0].x0, 41);
    EXPECT_EQ(bar.extents[0].x1, 100);
    EXPECT_EQ(bar.extents[0].y0, 101);
    EXPECT_EQ(bar.extents[0].y1, 140);
    EXPECT_EQ(bar.extents[1].x0, 21);
    EXPECT_EQ(bar.extents[1].x1, 50);
    EXPECT_EQ(bar.extents[1].y0, 51);
    EXPECT_EQ(bar.extents[1].y1, 70);
    const BrushStamp none = Filled(64, [](int, int) { return 0; });
    ASSERT_FALSE(none.extents.empty());
    for (const BrushStamp::Extent& e : none.extents) EXPECT_LT(e.x1, e.x0);
}

TEST(BrushStamps, DrawingOnlyWhereTheBrushHasAlphaChangesNoPixel) {
    // Brushes whose alpha fills a small part of the cell are drawn, laid over and laid
    // at lattice points over the whole turned square (their extents dropped) and over
    // the part that can hold alpha only: the pixels are the same, at every size, turn
    // and sampling step.
    const BrushStamp blob = Filled(256, [](int x, int y) {
        return x >= 90 && x < 170 && y >= 120 && y < 150 ? static_cast<uint8_t>(1 + (x * 13 + y * 7) % 255) : 0;
    });
    const BrushStamp corner = Filled(64, [](int x, int y) { return x < 3 && y > 60 ? 255 : 0; });
    const BrushStamp empty = Filled(64, [](int, int) { return 0; });
    for (const BrushStamp* brush : {&blob, &corner, &empty}) {
        BrushStamp whole = *brush;
        whole.extents.clear();
        for (const double size : {9.0, 33.0, 70.0, 150.0})
            for (const double angle : {0.0, 0.3, M_PI / 2, 2.2, -1.0})
                for (const int step : {1, 2, 3}) {
                    StampScratch clipped(181), full(181);
                    for (StampScratch* s : {&clipped, &full})
                        for (int y = 0; y < 181; ++y) std::fill(s->Row(y), s->Row(y) + 181, 0x12345678u);
                    clipped.Draw(*brush, angle, size, 0.9, MakePix(200, 150, 100, 50), 2, 178, step);
                    full.Draw(whole, angle, size, 0.9, MakePix(200, 150, 100, 50), 2, 178, step);
                    int differing = 0;
                    for (int y = 0; y < 181; ++y)
                        for (int x = 0; x < 181; ++x) differing += clipped.At(x, y) != full.At(x, y);
                    EXPECT_EQ(differing, 0) << "size " << size << " angle " << angle << " step " << step;
                }
        for (const double angle : {0.1, 1.3, -2.5}) {
            QImage clipped = MakeSurface(120, 90), full = MakeSurface(120, 90);
            clipped.fill(0xFF204060u);
            full.fill(0xFF204060u);
            PaintStampOver(clipped, *brush, 50.3, 40.7, angle, 80, 0.8, MakePix(128, 100, 50, 0));
            PaintStampOver(full, whole, 50.3, 40.7, angle, 80, 0.8, MakePix(128, 100, 50, 0));
            EXPECT_TRUE(clipped == full) << "angle " << angle;
            std::vector<uint32_t> clippedPoints(40 * 30, 0xFF000000u), fullPoints(40 * 30, 0xFF000000u);
            PaintStampOverLattice(clippedPoints.data(), 40, 120, 90, 3, *brush, 50.3, 40.7, angle, 80, 0.8, 0xFFFFFFFFu);
            PaintStampOverLattice(fullPoints.data(), 40, 120, 90, 3, whole, 50.3, 40.7, angle, 80, 0.8, 0xFFFFFFFFu);
            EXPECT_EQ(clippedPoints, fullPoints) << "angle " << angle;
        }
    }
}

// The ordered paint queues run jobs over disjoint boxes at once, so a stamp queued
// with its StampOverBox must change nothing outside it: a solid square stamp at
// sizes, turns and centres inside the picture, on its edges and beyond them, laid
// over a painting of one colour.
TEST(BrushStamps, StampsLaidOverChangeOnlyTheirBoxes) {
    std::vector<uint8_t> alpha(64 * 64, 255);
    const BrushStamp solid = MakeBrushStamp(std::move(alpha), 64);
    constexpr int W = 90, H = 70;
    constexpr uint32_t kPaint = 0xFF102030u, kColour = 0xFFE0C0A0u;
    struct Case {
        double cx, cy, size, angle;
    };
    const Case cases[] = {{45, 35, 20, 0},        {45.5, 35.7, 33, 0.785}, {0, 0, 40, 0.3},   {89.9, 69.9, 40, 2.0},
                          {-10, 30, 40, 1.1},     {95, -8, 30, 0.6},       {45, 35, 3, 0.2},  {20.25, 60.75, 64, 3.9},
                          {45, 35, 200, 0.785398}, {-200, 35, 40, 0},       {89, 35, 1, 0},    {10.5, 10.5, 57.5, 5.5}};
    for (const Case& c : cases) {
        QImage picture = MakeSurface(W, H);
        picture.fill(kPaint);
        const RowWriter rows(picture);
        PaintStampOver(rows, W, H, solid, c.cx, c.cy, c.angle, c.size, 1.0, kColour);
        const QRect box = StampOverBox(W, H, c.cx, c.cy, c.size);
        int changed = 0, outside = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                if (ConstRow(picture, y)[x] != kPaint) {
                    ++changed;
                    if (!box.contains(x, y)) ++outside;
                }
        EXPECT_EQ(outside, 0) << c.cx << "," << c.cy << " size " << c.size << " angle " << c.angle;
        // Stamps whose centre lies in the picture paint something there.
        if (c.cx >= 0 && c.cy >= 0 && c.cx < W && c.cy < H && c.size >= 3) {
            EXPECT_GT(changed, 0) << c.cx << "," << c.cy;
        }
    }
}

TEST(BrushStamps, AlphaLiesWithinEachRowsDrawnRunAndTheReliefThereIsTheSame) {
    // After a Draw every pixel of its square outside the row's run is clear, whatever
    // the scratch held before; shading only within the runs gives the same pixels as
    // shading the whole square.
    const BrushStamp blob = Filled(256, [](int x, int y) {
        const int d = std::abs(x - 128) + std::abs(y - 110);
        return static_cast<uint8_t>(d < 70 ? 255 - 3 * d : 0);
    });
    for (const double angle : {0.0, 0.4, 2.0})
        for (const int step : {1, 2, 4})
            for (const double size : {6.0, 40.0, 120.0}) {
                StampScratch scratch(161);
                for (int y = 0; y < 161; ++y) std::fill(scratch.Row(y), scratch.Row(y) + 161, 0xFF808080u);
                const int lo = 10, hi = 150;
                scratch.Draw(blob, angle, size, 1.0, MakePix(255, 90, 60, 30), lo, hi, step);
                int outside = 0, inside = 0;
                for (int y = lo; y <= hi; y += step) {
                    int first, last;
                    scratch.RunOf(y, first, last);
                    for (int x = lo; x <= hi; x += step) {
                        const bool alpha = PixA(scratch.At(x, y)) != 0;
                        if (x < first || x > last) outside += alpha;
                        else inside += alpha;
                    }
                }
                EXPECT_EQ(outside, 0) << "angle " << angle << " step " << step << " size " << size;
                if (size > 10) {
                    EXPECT_GT(inside, 0) << "angle " << angle << " step " << step << " size " << size;
                }
                if (step != 1) continue;
                StampScratch runsOnly = scratch;
                ShadeRelief(scratch, lo + 1, hi - 1, static_cast<int>(size), 35);
                ShadeRelief(runsOnly, lo + 1, hi - 1, static_cast<int>(size), 35, true);
                int differing = 0;
                for (int y = 0; y < 161; ++y)
                    for (int x = 0; x < 161; ++x) differing += scratch.At(x, y) != runsOnly.At(x, y);
                EXPECT_EQ(differing, 0) << "angle " << angle << " size " << size;
            }
}

TEST(BrushStamps, ClearingOnlyWhatDrawsLeftGivesTheSamePixels) {
    // A run of draws of changing sizes, turns, squares and steps, shaded now and then:
    // a scratch that clears only the columns its draws used holds after every draw the
    // same pixels as one that clears the whole square each time.
    const BrushStamp blob = Filled(256, [](int x, int y) {
        const int d = std::abs(x - 100) + std::abs(y - 140) / 2;
        return static_cast<uint8_t>(d < 60 ? 255 - 4 * d : 0);
    });
    const int side = 161;
    StampScratch wholeSquare(side), drawnOnly(side);
    drawnOnly.ClearOnlyWhatDrawsLeft();
    uint32_t seed = 12345;
    auto next = [&](int n) {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<int>((seed >> 8) % static_cast<uint32_t>(n));
    };
    for (int i = 0; i < 300; ++i) {
        const int half = 5 + next(76);
        const int lo = std::max(0, side / 2 - half - next(6)), hi = std::min(side - 1, side / 2 + half + next(6));
        const int step = i % 4 == 3 ? 1 : 1 + next(4);
        const double angle = next(628) / 100.0, size = 4.0 + next(2 * half);
        const uint32_t colour = MakePix(255, next(256), next(256), next(256));
        wholeSquare.Draw(blob, angle, size, 0.9, colour, lo, hi, step);
        drawnOnly.Draw(blob, angle, size, 0.9, colour, lo, hi, step);
        if (step == 1 && i % 2 == 0 && hi - lo > 4) {
            ShadeRelief(wholeSquare, lo + 1, hi - 1, half, 35, true);
            ShadeRelief(drawnOnly, lo + 1, hi - 1, half, 35, true);
        }
        int differing = 0;
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) differing += wholeSquare.At(x, y) != drawnOnly.At(x, y);
        ASSERT_EQ(differing, 0) << "draw " << i << " lo " << lo << " hi " << hi << " step " << step;
    }
}

TEST(BrushStamps, VectorRasterAndReliefMatchThePlainLoops) {
    // Draw (tinted by table, every step) and ShadeRelief in the vector forms this processor
    // allows and in the plain loops: the same pixels.
    const BrushStamp noisy =
        Filled(256, [](int x, int y) { return static_cast<uint8_t>(x > 20 && y < 240 ? (x * 29 + y * 53 + x * y) % 256 : 0); });
    // Clear gaps inside the brush's box: runs of pixels whose texels are clear above and
    // not below, or clear in every lane.
    const BrushStamp holed = Filled(256, [](int x, int y) {
        return static_cast<uint8_t>((y / 7) % 2 == 0 && (x / 11) % 3 != 1 ? 40 + (x * 7 + y * 13) % 216 : 0);
    });
    struct Case {
        double size, angle;
        int step;
    } cases[] = {{60, 0.0, 1}, {150, 0.6, 1}, {150, 2.4, 2}, {110, -1.1, 3}, {170, 1.57, 4}, {45, 3.0, 2}};
    for (const BrushStamp* brush : {&noisy, &holed})
    for (const Case& k : cases) {
        StampScratch wide(191), plain(191);
        for (StampScratch* sc : {&wide, &plain})
            for (int y = 0; y < 191; ++y) std::fill(sc->Row(y), sc->Row(y) + 191, 0xFF102030u);
        wide.Draw(*brush, k.angle, k.size, 0.9, MakePix(230, 200, 100, 40), 3, 187, k.step);
        if (k.step == 1) ShadeRelief(wide, 4, 186, static_cast<int>(k.size * 0.75), 35, true);
        UsePlainStampRasterForTesting(true);
        plain.Draw(*brush, k.angle, k.size, 0.9, MakePix(230, 200, 100, 40), 3, 187, k.step);
        if (k.step == 1) ShadeRelief(plain, 4, 186, static_cast<int>(k.size * 0.75), 35, true);
        UsePlainStampRasterForTesting(false);
        int differing = 0, drawn = 0;
        for (int y = 0; y < 191; ++y)
            for (int x = 0; x < 191; ++x) {
                differing += wide.At(x, y) != plain.At(x, y);
                drawn += PixA(plain.At(x, y)) != 0 && plain.At(x, y) != 0xFF102030u;
            }
        EXPECT_EQ(differing, 0) << (brush == &holed ? "holed " : "noisy ") << "size " << k.size << " angle " << k.angle << " step " << k.step;
        EXPECT_GT(drawn, 100);
    }
}

TEST(BrushStamps, RowSumsCountWhatTheStampChanges) {
    // The sums written out pixel by pixel: over the stamp's pixels with alpha, the
    // distance to the source before and after the stamp is laid, and both over the
    // pixels that matched the source already. Rows of premultiplied stamp pixels (some
    // clear, some opaque), paintings equal to the source in places, several steps, spans
    // and offsets.
    uint32_t seed = 12345;
    auto next = [&] { return seed = seed * 1103515245u + 12345u, seed >> 8; };
    std::vector<uint32_t> stamp(300), paint(400), source(400);
    for (uint32_t& t : stamp) {
        const uint32_t a = next() % 4 == 0 ? 0 : (next() % 5 == 0 ? 255 : next() % 256);
        t = MakePix(a, next() % (a + 1), next() % (a + 1), next() % (a + 1));
    }
    for (size_t i = 0; i < paint.size(); ++i) {
        paint[i] = next() | 0x40000000u;
        source[i] = i % 3 == 0 || i % 4 == 0 ? paint[i] : next();
    }
    struct Case {
        int offset, first, last, step;
    } cases[] = {{0, 0, 299, 1}, {50, 3, 290, 1}, {-2, 2, 250, 2}, {17, 5, 299, 3}, {90, 1, 297, 4}, {0, 10, 12, 1}};
    for (const bool plain : {false, true}) {
        UsePlainStampRasterForTesting(plain);
        for (const Case& k : cases) {
            StampRowSums got;
            AddStampRowSums(stamp.data(), paint.data(), source.data(), k.offset, k.first, k.last, k.step, got);
            int64_t count = 0, before = 0, after = 0, zeroCount = 0, afterAtZero = 0;
            for (int x = k.first; x <= k.last; x += k.step) {
                const uint32_t t = stamp[x], p = paint[x + k.offset], q = source[x + k.offset];
                if (PixA(t) == 0) continue;
                int b = 0, a = 0;
                for (const int shift : {24, 16, 8, 0}) {
                    const int w = shift == 24 ? 2 : 1;
                    const int pc = (p >> shift) & 0xFF, qc = (q >> shift) & 0xFF, tc = (t >> shift) & 0xFF;
                    const int v = pc * (255 - static_cast<int>(PixA(t)));
                    const int over = (tc + ((v + (v >> 7)) >> 8)) & 0xFF;
                    b += w * std::abs(pc - qc);
                    a += w * std::abs(over - qc);
                }
                ++count;
                before += b;
                after += a;
                if (b == 0) {
                    ++zeroCount;
                    afterAtZero += a;
                }
            }
            EXPECT_EQ(got.count, count) << "first " << k.first << " step " << k.step << " plain " << plain;
            EXPECT_EQ(got.before, before) << "first " << k.first << " step " << k.step << " plain " << plain;
            EXPECT_EQ(got.after, after) << "first " << k.first << " step " << k.step << " plain " << plain;
            EXPECT_EQ(got.zeroCount, zeroCount) << "first " << k.first << " step " << k.step << " plain " << plain;
            EXPECT_EQ(got.afterAtZero, afterAtZero) << "first " << k.first << " step " << k.step << " plain " << plain;
            if (k.last - k.first > 100) {
                EXPECT_GT(zeroCount, 0);
            }
        }
    }
    UsePlainStampRasterForTesting(false);
}

TEST(BrushStamps, LayingARowIsStampOverPixelByPixel) {
    // Premultiplied stamp rows (clear pixels 0, opaque ones, the rest in between) laid
    // over a painting row at several offsets and spans: each pixel StampOver of the two,
    // the pixels outside the span untouched.
    uint32_t seed = 777;
    auto next = [&] { return seed = seed * 1103515245u + 12345u, seed >> 8; };
    std::vector<uint32_t> stamp(200), painting(300);
    for (uint32_t& t : stamp) {
        const uint32_t a = next() % 3 == 0 ? 0 : (next() % 4 == 0 ? 255 : next() % 256);
        t = MakePix(a, next() % (a + 1), next() % (a + 1), next() % (a + 1));
    }
    for (size_t i = 0; i < 40; ++i) stamp[100 + i] = 0;  // a clear stretch
    for (uint32_t& p : painting) p = next();
    struct Case {
        int offset, first, last;
    } cases[] = {{0, 0, 199}, {37, 5, 190}, {-3, 3, 150}, {90, 100, 109}};
    for (const bool plain : {false, true}) {
        UsePlainStampRasterForTesting(plain);
        for (const Case& k : cases) {
            std::vector<uint32_t> laid = painting, expected = painting;
            LayStampRow(stamp.data(), laid.data(), k.offset, k.first, k.last);
            for (int x = k.first; x <= k.last; ++x)
                expected[x + k.offset] = StampOver(stamp[x], expected[x + k.offset]);
            EXPECT_EQ(laid, expected) << "offset " << k.offset << " plain " << plain;
        }
    }
    UsePlainStampRasterForTesting(false);
}

TEST(BrushStamps, ReliefMatchesThePixelByPixelShading) {
    // The shading written out pixel by pixel: the alpha slope (right - left) - (below -
    // above), each clamped to -40..40, times strength / 10, times alpha^2 / 255, times
    // the squared fade 255 - 255 d / reach of the city-block distance d, clamped to
    // -50..50; lit towards the alpha, shadowed towards black. Alpha plateaus (no slope)
    // and steps, over several reaches and squares.
    auto shadePlain = [](StampScratch& sc, int lo, int hi, int reach, int strength) {
        lo = std::max(1, lo);
        hi = std::min(sc.Side() - 2, hi);
        const int c = sc.Centre();
        StampScratch before = sc;
        for (int y = lo; y <= hi; ++y)
            for (int x = lo; x <= hi; ++x) {
                const uint32_t p = before.At(x, y);
                const int a = PixA(p), d = std::abs(x - c) + std::abs(y - c);
                if (a < 6 || d >= reach) continue;
                const int ax = std::clamp(int(PixA(before.At(x + 1, y))) - int(PixA(before.At(x - 1, y))), -40, 40);
                const int ay = std::clamp(int(PixA(before.At(x, y + 1))) - int(PixA(before.At(x, y - 1))), -40, 40);
                int s = ((ax - ay) * strength) / 10;
                s = ((a * a / 255) * s) / 255;
                int f = 255 - (d * 255) / reach;
                f = (f * f) / 255;
                s = std::clamp((f * s) / 255, -50, 50);
                if (s == 0) continue;
                int ch[3] = {int(PixR(p)), int(PixG(p)), int(PixB(p))};
                for (int& v : ch) {
                    if (s > 0) v = std::clamp(v + ((a - v) * std::min(s, 180)) / 512, 0, 255);
                    else v = (v * (255 - std::min(-s, 180) / 2)) >> 8;
                }
                sc.Row(y)[x] = MakePix(a, ch[0], ch[1], ch[2]);
            }
    };
    StampScratch start(81);
    for (int y = 0; y < 81; ++y)
        for (int x = 0; x < 81; ++x) {
            // Plateaus of 8 x 8 with steps between them, and a ramp in the lower half.
            const int a = y < 40 ? ((x / 8) * 53 + (y / 8) * 29) % 256 : std::min(255, (x * 7 + y * 3) % 300);
            // Blue above the alpha too (not premultiplied), as the formula allows.
            start.Row(y)[x] = MakePix(a, a * 3 / 4, a / 2, std::min(255, a + 40));
        }
    struct Case {
        int lo, hi, reach, strength;
    } cases[] = {{1, 79, 40, 35}, {0, 80, 70, 20}, {10, 60, 15, 35}, {30, 50, 1, 35}};
    for (const Case& k : cases) {
        StampScratch fast = start, plain = start;
        ShadeRelief(fast, k.lo, k.hi, k.reach, k.strength);
        shadePlain(plain, k.lo, k.hi, k.reach, k.strength);
        int differing = 0, changed = 0;
        for (int y = 0; y < 81; ++y)
            for (int x = 0; x < 81; ++x) {
                differing += fast.At(x, y) != plain.At(x, y);
                changed += plain.At(x, y) != start.At(x, y);
            }
        EXPECT_EQ(differing, 0) << "reach " << k.reach;
        if (k.reach > 1) {
            EXPECT_GT(changed, 20) << "reach " << k.reach;
        }
    }
}

TEST(BrushStamps, CuttingStopsAtTheSheetEdgeAndSkipsEmptyCells) {
    // 3 cells of 16 on a row, 2 full rows and a partial one; the middle cell of the
    // first row is empty.
    QImage sheet = MakeSurface(48, 40);
    sheet.fill(0xFF000000u);
    for (int y = 0; y < 16; ++y)
        for (int x = 16; x < 32; ++x) reinterpret_cast<uint32_t*>(sheet.scanLine(y))[x] = 0;
    const SharedPicture pic = MakeImage(sheet);
    EXPECT_EQ(CutSheetStamps(pic, 16, 3, -1, true).size(), 5u);
    EXPECT_EQ(CutSheetStamps(pic, 16, 3, -1, false).size(), 6u);
    EXPECT_EQ(CutSheetStamps(pic, 16, 3, 4, false).size(), 4u);
    // Four columns declared on a sheet three cells wide: the fourth cell is beyond it.
    EXPECT_EQ(CutSheetStamps(pic, 16, 4, -1, false).size(), 3u);
}

TEST(StampBrushSheet, EachEffectGetsItsSheet) {
    const std::shared_ptr<PictureRepository> form = CreateRepository();
    CustomBrushSheets none;
    struct Case {
        int effect;
        PictureSlot* builtIn;
    } cases[] = {{302, &form->PastelBrushes}, {303, &form->WatercolorBrushes}, {304, &form->DefaultBrushes},
                 {307, &form->DefaultBrushes}};
    for (const Case& c : cases) {
        form->Brushes.Set(nullptr);
        PrepareBrushSheet(c.effect, none);
        EXPECT_EQ(form->Brushes.Get(), c.builtIn->Get()) << c.effect;
        EXPECT_TRUE(form->Brushes.HasBitmap()) << c.effect;
    }
    EXPECT_EQ(GlobalBrushCount(), 40);

    CustomBrushSheets custom;
    custom.on302 = custom.on303 = custom.on304 = true;
    custom.bitmap302 = MakeSurface(2048, 256);
    custom.bitmap303 = MakeSurface(2048, 512);
    custom.bitmap304 = MakeSurface(2048, 768);
    custom.count304 = 17;
    PrepareBrushSheet(302, custom);
    EXPECT_EQ(form->Brushes.Get()->height(), 256);
    PrepareBrushSheet(303, custom);
    EXPECT_EQ(form->Brushes.Get()->height(), 512);
    PrepareBrushSheet(304, custom);
    EXPECT_EQ(form->Brushes.Get()->height(), 768);
    EXPECT_EQ(GlobalBrushCount(), 17);
    // 307 with the imported brushes of 304 on keeps the sheet as it is.
    PrepareBrushSheet(307, custom);
    EXPECT_EQ(form->Brushes.Get()->height(), 768);

    // Switched on but empty: the built-in sheet and 40 brushes.
    custom.bitmap304 = QImage();
    PrepareBrushSheet(304, custom);
    EXPECT_EQ(form->Brushes.Get(), form->DefaultBrushes.Get());
    EXPECT_EQ(GlobalBrushCount(), 40);
}

TEST(StampBrushSheet, TheEngineHookIsInstalledForHeadlessRuns) {
    const std::shared_ptr<PictureRepository> form = CreateRepository();
    ASSERT_TRUE(Hooks().prepareBrushSheet);
    form->Brushes.Set(nullptr);
    Hooks().prepareBrushSheet(303);
    EXPECT_EQ(form->Brushes.Get(), form->WatercolorBrushes.Get());
}
