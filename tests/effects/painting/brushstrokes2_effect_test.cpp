// Brushstrokes 2 (305): parameter mapping, size limits, saturation finish,
// transparency and repeatability.
#include "effects/painting/brushstrokes2_effect.h"
#include "core/picture_repository.h"
#include "effects/effect_test_pictures.h"
#include "effects/painting/painting_effects.h"
#include "engine/effect_context.h"
#include "engine/effect_sync_run.h"
#include "engine/fake_host.h"
#include "gfx/exceptions.h"
#include "gfx/image.h"
#include "gfx/random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <atomic>
#include <functional>
#include <string>
#include <vector>

using namespace tq;

namespace {

uint32_t At(const QImage& img, int x, int y) { return ConstRow(img, y)[x]; }

SharedPicture Picture(int w, int h, const std::function<uint32_t(int, int)>& colour) {
    QImage img = MakeSurface(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) reinterpret_cast<uint32_t*>(img.scanLine(y))[x] = colour(x, y);
    return MakeImage(img);
}

struct FixedSeedScope {
    explicit FixedSeedScope(int seed) {
        SetFixedSeed(true, seed);
        ThreadEffectContext() = EffectContext();
    }
    ~FixedSeedScope() { SetFixedSeed(false, 0); }
};

QImage Paint305(const SharedPicture& src, std::array<int, 5> p, uint32_t fill = 0) {
    QImage dest = MakeSurface(src->width(), src->height());
    dest.fill(fill);
    ProcessEffectOnSurface(src, dest, 305, p[0], p[1], p[2], p[3], p[4], false);
    return dest;
}

// Red left half, blue right half, a green band across the middle.
SharedPicture ThreeColours() {
    return Picture(96, 72, [](int x, int y) {
        if (y >= 30 && y < 42) return static_cast<uint32_t>(qRgb(40, 200, 60));
        return static_cast<uint32_t>(x < 48 ? qRgb(210, 40, 30) : qRgb(30, 50, 200));
    });
}

double MeanChroma(const QImage& img) {
    double sum = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const uint32_t p = At(img, x, y);
            sum += std::max({PixR(p), PixG(p), PixB(p)}) - std::min({PixR(p), PixG(p), PixB(p)});
        }
    return sum / (img.width() * img.height());
}

} // namespace

TEST(BrushStrokes2, ParametersMapToDivisorThresholdStepsAbstractionAndSaturation) {
    struct Case {
        int p1, p2, p3, p4;
        int d, thr, step;
        float absF;
        int sat;
    };
    const Case cases[] = {
        {0, 0, 0, 0, 28, 255, 1, 1.0f, -100},
        {100, 100, 128, 100, 18, 55, 9, 1.5f, 100},
        {50, 30, 25, 60, 23, 195, 3, 1.09765625f, 20},
        {59, 12, 64, 50, 23, 231, 1, 1.25f, 0},
        {9, 13, 256, 25, 28, 229, 2, 2.0f, -50},
    };
    for (const Case& c : cases) {
        const BrushStrokes2Settings s = BrushStrokes2SettingsFor(c.p1, c.p2, c.p3, c.p4);
        EXPECT_EQ(s.lengthDivisor, c.d) << c.p1;
        EXPECT_EQ(s.threshold, c.thr) << c.p2;
        EXPECT_EQ(s.iterStep, c.step) << c.p2;
        EXPECT_FLOAT_EQ(s.abstraction, c.absF) << c.p3;
        EXPECT_EQ(s.saturation, c.sat) << c.p4;
    }
}

TEST(BrushStrokes2, PicturesUnderTenPixelsComeBackUnchangedTenByTenIsPainted) {
    FixedSeedScope seed(7);
    const uint32_t sentinel = 0xFF123456u;
    for (const QSize size : {QSize(9, 100), QSize(100, 9)}) {
        const QImage out = Paint305(Picture(size.width(), size.height(), [](int, int) { return 0xFF808080u; }),
                               {50, 30, 25, 60, 70}, sentinel);
        for (int y = 0; y < out.height(); ++y)
            for (int x = 0; x < out.width(); ++x) ASSERT_EQ(At(out, x, y), 0xFF808080u);
    }
    const QImage small = Paint305(Picture(10, 10, [](int x, int) { return x < 5 ? 0xFFC03020u : 0xFF2040C0u; }),
                             {50, 30, 25, 50, 70}, sentinel);
    int changed = 0;
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) {
            EXPECT_EQ(PixA(At(small, x, y)), 255);
            changed += At(small, x, y) != sentinel;
        }
    EXPECT_EQ(changed, 100);
}

TEST(BrushStrokes2, PaintsTheColoursOfThePicture) {
    FixedSeedScope seed(11);
    const QImage out = Paint305(ThreeColours(), {50, 30, 25, 50, 70});
    // Well inside each area the painting takes that area's colour.
    const uint32_t red = At(out, 12, 10), blue = At(out, 84, 62), green = At(out, 24, 36);
    EXPECT_GT(PixR(red), PixB(red) + 80);
    EXPECT_GT(PixB(blue), PixR(blue) + 80);
    EXPECT_GT(PixG(green), PixR(green) + 60);
}

TEST(BrushStrokes2, SaturationZeroIsGreyFiftyUnchangedHundredStronger) {
    auto run = [](int p4) {
        FixedSeedScope seed(5);
        return Paint305(ThreeColours(), {50, 30, 25, p4, 70});
    };
    const QImage grey = run(0), mid = run(50), full = run(100);
    for (int y = 0; y < grey.height(); ++y)
        for (int x = 0; x < grey.width(); ++x) {
            const uint32_t p = At(grey, x, y);
            ASSERT_EQ(PixR(p), PixG(p)) << x << "," << y;
            ASSERT_EQ(PixG(p), PixB(p)) << x << "," << y;
        }
    EXPECT_GT(MeanChroma(mid), 60.0);
    EXPECT_GT(MeanChroma(full), MeanChroma(mid) + 10.0);
    // 50 applies no change: the same painting as 51 except for a slight lift.
    const QImage lifted = run(51);
    EXPECT_NE(mid, lifted);
    EXPECT_LT(MeanChroma(mid), MeanChroma(lifted));
}

TEST(BrushStrokes2, TransparentHoleAndRampGiveValidPremultipliedOutput) {
    FixedSeedScope seed(3);
    const SharedPicture src = Picture(90, 72, [](int x, int y) {
        const QRgb c = qRgb(30 + 2 * x, 200 - 2 * y, (x * y) % 200 + 20);
        if (y < 24) return static_cast<uint32_t>(c);
        if (y < 48) return static_cast<uint32_t>(qPremultiply(qRgba(qRed(c), qGreen(c), qBlue(c), (x * 255) / 89)));
        const bool hole = x > 20 && x < 70 && y > 52 && y < 68;
        return hole ? 0u : static_cast<uint32_t>(c);
    });
    const QImage out = Paint305(src, {50, 30, 25, 60, 70});
    EXPECT_TRUE(IsValidPremultiplied(out));
    int paintedOpaque = 0;
    for (int y = 0; y < 72; ++y)
        for (int x = 0; x < 90; ++x) {
            const uint32_t s = ConstRow(*src, y)[x], d = At(out, x, y);
            ASSERT_EQ(PixA(d), PixA(s)) << x << "," << y;
            if (PixA(s) == 0) {
                ASSERT_EQ(d, 0u) << x << "," << y;
            }
            if (y < 24) paintedOpaque += (d & 0xFFFFFFu) != 0xFFFFFFu;
        }
    EXPECT_GT(paintedOpaque, 90 * 24 * 9 / 10);
}

TEST(BrushStrokes2, FixedSeedRepeatsOtherSeedDiffers) {
    auto run = [](int s) {
        FixedSeedScope seed(s);
        return Paint305(ThreeColours(), {50, 30, 25, 60, 70});
    };
    const QImage a = run(42), b = run(42), c = run(43);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
}

// Tips so small that a long stroke's box holds more pixels than the touched list (200
// tip areas): such strokes keep their first touches in the list with marks over the
// picture, the others in their box. A stroke touches at most 151 tip areas, so the list
// never fills and every way gives the same picture: here each run as chosen and each run
// with every stroke kept in the list is compared with the run that keeps every stroke in
// its box, on an opaque picture and on one with a transparent hole and a ramp.
TEST(BrushStrokes2, TinyTipsPaintTheSameWhetherTheTouchesAreListedOrBoxed) {
    const std::shared_ptr<PictureRepository> repository = CreateRepository();
    PictureSlot* tipSlots[3] = {&repository->PaintBrushSim, &repository->PaintBrushSim2, &repository->PaintBrushSim3};
    SharedPicture kept[3];
    for (int k = 0; k < 3; ++k) kept[k] = tipSlots[k]->Get();
    struct Restore {
        PictureSlot** tipSlots;
        SharedPicture* kept;
        ~Restore() {
            for (int k = 0; k < 3; ++k) tipSlots[k]->Set(kept[k]);
            SetBrushStrokes2FirstTouchesForTesting(BrushStrokes2FirstTouches::Chosen);
        }
    } restore{tipSlots, kept};
    // Grey tips of 2 x 1, 2 x 1 (one pixel clear) and 1 x 1 pixels.
    const QSize tipSizes[3] = {QSize(2, 1), QSize(2, 1), QSize(1, 1)};
    for (int k = 0; k < 3; ++k)
        tipSlots[k]->Set(Picture(tipSizes[k].width(), tipSizes[k].height(), [k](int x, int y) {
            const int a = k == 1 && x == 1 ? 0 : 140 + 50 * ((x + y + k) % 3);
            return static_cast<uint32_t>(qPremultiply(qRgba(90, 90, 90, a)));
        }));

    // Thin light and dark slanted stripes: strong edges everywhere make long slanted
    // strokes.
    auto colour = [](int x, int y) {
        return ((x + y) / 2) % 2 == 0 ? qRgb(250, 240 - x, 200 + y / 4) : qRgb(10 + x / 8, 30, 20 + y);
    };
    const SharedPicture opaque = Picture(160, 120, [&](int x, int y) { return static_cast<uint32_t>(colour(x, y)); });
    const SharedPicture holed = Picture(160, 120, [&](int x, int y) {
        const QRgb c = colour(x, y);
        if (x > 60 && x < 100 && y > 40 && y < 70) return 0u;
        if (y >= 90) return static_cast<uint32_t>(qPremultiply(qRgba(qRed(c), qGreen(c), qBlue(c), (x * 255) / 159)));
        return static_cast<uint32_t>(c);
    });
    struct Case {
        const char* name;
        SharedPicture picture;
        int seed;
    } cases[] = {{"opaque", opaque, 21}, {"holed", holed, 22}};
    for (const Case& c : cases) {
        auto run = [&](BrushStrokes2FirstTouches way) {
            SetBrushStrokes2FirstTouchesForTesting(way);
            FixedSeedScope seed(c.seed);
            return Paint305(c.picture, {100, 100, 25, 60, 70});
        };
        const int64_t listedBefore = BrushStrokes2ListStrokesForTesting();
        const QImage chosen = run(BrushStrokes2FirstTouches::Chosen);
        const int64_t listedChosen = BrushStrokes2ListStrokesForTesting() - listedBefore;
        const QImage boxed = run(BrushStrokes2FirstTouches::Box);
        const int64_t listedBoxed = BrushStrokes2ListStrokesForTesting() - listedBefore - listedChosen;
        const QImage listed = run(BrushStrokes2FirstTouches::List);
        // Some strokes of the chosen run were listed (not all), none of the boxed run.
        EXPECT_GT(listedChosen, 20) << c.name;
        EXPECT_EQ(listedBoxed, 0) << c.name;
        EXPECT_GT(BrushStrokes2ListStrokesForTesting() - listedBefore - listedChosen, listedChosen) << c.name;
        int differ = 0, firstX = -1, firstY = -1;
        for (int y = 0; y < 120; ++y)
            for (int x = 0; x < 160; ++x)
                if (At(chosen, x, y) != At(boxed, x, y) || At(listed, x, y) != At(boxed, x, y)) {
                    if (differ++ == 0) firstX = x, firstY = y;
                }
        EXPECT_EQ(differ, 0) << c.name << ": first at " << firstX << "," << firstY;
        EXPECT_EQ(chosen, boxed) << c.name;
        EXPECT_EQ(listed, boxed) << c.name;
    }
}

// The row blend against the stated rule, pixel by pixel, on rows of every length up
// to a few blocks of sixteen, eight and four, with untouched pixels (alpha 0) among touched
// ones and old pixels that are not opaque.
TEST(BrushStrokes2, RowBlendFollowsTheRuleForEveryPixel) {
    uint32_t seed = 5;
    auto next = [&seed](uint32_t n) { return ((seed = seed * 1664525u + 1013904223u) >> 8) % n; };
    for (int n = 0; n <= 45; ++n)
        for (const int op : {1, 77, 254, 255}) {
            std::vector<uint32_t> dest(n), colours(n);
            std::vector<uint8_t> alpha(n);
            for (int i = 0; i < n; ++i) {
                dest[i] = MakePix(next(256), next(256), next(256), next(256));
                colours[i] = MakePix(255, next(256), next(256), next(256));
                const uint32_t r = next(4);
                alpha[i] = static_cast<uint8_t>(r == 0 ? 0 : r == 1 ? 255 : next(256));
            }
            std::vector<uint32_t> expected = dest;
            for (int i = 0; i < n; ++i) {
                if (alpha[i] == 0) continue;
                auto channel = [&](int shift) {
                    const int c = (colours[i] >> shift) & 0xFF, d = (dest[i] >> shift) & 0xFF, a = alpha[i];
                    const int c1 = (c * a + d * (255 - a)) / 255;
                    return static_cast<uint32_t>((d * (255 - op) + op * c1) / 255);
                };
                expected[i] = MakePix(255, channel(16), channel(8), channel(0));
            }
            BlendStampRow(dest.data(), colours.data(), alpha.data(), n, op);
            EXPECT_EQ(dest, expected) << "n " << n << " op " << op;
        }
}

// A stroke's marks and error sums over a row against the stated rule, pixel by pixel:
// rows of every length up to a few blocks of four and sixteen, with blocks touched
// nowhere, everywhere and here and there, and pixels of every alpha (the alpha bytes
// take no part in the differences).
TEST(BrushStrokes2, RowTouchesAndErrorSumsFollowTheRuleForEveryPixel) {
    uint32_t seed = 11;
    auto next = [&seed](uint32_t n) { return ((seed = seed * 1664525u + 1013904223u) >> 8) % n; };
    for (int n = 0; n <= 37; ++n)
        for (int pattern = 0; pattern < 4; ++pattern) {
            std::vector<uint32_t> before(n), after(n), source(n);
            std::vector<uint8_t> alpha(n), touched(n);
            for (int i = 0; i < n; ++i) {
                before[i] = MakePix(next(256), next(256), next(256), next(256));
                after[i] = MakePix(next(256), next(256), next(256), next(256));
                source[i] = MakePix(next(256), next(256), next(256), next(256));
                // 0: nothing touched before; 1: every pixel; 2 and 3: some, in runs.
                touched[i] = pattern == 1 || (pattern >= 2 && (i / 5) % 2 == 0 && next(3) != 0) ? 1 : 0;
                alpha[i] = static_cast<uint8_t>(pattern == 3 && i % 7 == 0 ? 0 : next(4) == 0 ? 0 : 1 + next(255));
            }
            std::vector<uint8_t> marked = touched;
            for (int i = 0; i < n; ++i)
                if (alpha[i] != 0) marked[i] = 1;
            MarkStampTouches(touched.data(), alpha.data(), n);
            for (int i = 0; i < n; ++i)
                EXPECT_EQ(touched[i] != 0, marked[i] != 0) << "n " << n << " pattern " << pattern << " at " << i;
            int64_t expectedBefore = 0, expectedAfter = 0, expectedCount = 0;
            auto diff = [](uint32_t a, uint32_t b) {
                return std::abs(int(PixR(a)) - int(PixR(b))) + std::abs(int(PixG(a)) - int(PixG(b))) +
                       std::abs(int(PixB(a)) - int(PixB(b)));
            };
            for (int i = 0; i < n; ++i)
                if (marked[i] != 0) {
                    expectedBefore += diff(before[i], source[i]);
                    expectedAfter += diff(after[i], source[i]);
                    ++expectedCount;
                }
            const StampErrorSums sums = SumStampErrors(before.data(), after.data(), source.data(), touched.data(), n);
            EXPECT_EQ(sums.before, expectedBefore) << "n " << n << " pattern " << pattern;
            EXPECT_EQ(sums.after, expectedAfter) << "n " << n << " pattern " << pattern;
            EXPECT_EQ(sums.count, expectedCount) << "n " << n << " pattern " << pattern;
        }
}

// Stepping past a stroke's colour draws leaves the generator where drawing them one
// by one does: an offset draw below x + y + 1, another below 20 when it is a multiple
// of 3, a choice below 150, and past the centre's share a draw below 100 and two
// offsets. Whole tips of several shapes and parts of tips cut by the picture's edges
// (an empty part draws nothing), both biases and shares from none to all; where the
// centre is never or always taken, rows of one to several windows of fifteen pixels
// with and without a rest. The states kept before each pixel's draws are those too.
TEST(BrushStrokes2, SteppingPastTheColourDrawsEndsWhereDrawingThemDoes) {
    struct Case {
        int x0, y0, x1, y1, centreBelow;
    };
    const Case cases[] = {{0, 0, 1, 1, 90},    {0, 0, 3, 2, 0},       {0, 0, 7, 5, 150},     {0, 0, 38, 39, 40},
                          {0, 0, 54, 56, 140}, {0, 0, 80, 80, -20},   {0, 0, 9, 4, 200},     {12, 0, 80, 80, 90},
                          {0, 30, 54, 56, 50}, {5, 7, 20, 11, 100},   {10, 10, 10, 30, 90},  {0, 0, -4, 8, 90},
                          {0, 0, 80, 80, 150}, {3, 0, 33, 20, 0},     {0, 0, 15, 3, 200},    {20, 60, 80, 80, -50},
                          {1, 2, 46, 9, -15},  {0, 70, 16, 80, 160}, {33, 41, 80, 56, 0},   {2, 0, 18, 1, 150}};
    for (const Case& c : cases)
        for (const uint32_t seed : {0u, 1u, 12345u, 0xFFFFFFFFu, 0x9E3779B9u}) {
            LcgRandom r{seed};
            int centreTaken = 0, offsetExtra = 0, pixels = 0;
            constexpr int kStride = 80;
            std::vector<uint32_t> expectedStates(kStride * 80, 0u), states(kStride * 80, 0u);
            for (int y = c.y0; y < c.y1; ++y)
                for (int x = c.x0; x < c.x1; ++x) {
                    expectedStates[static_cast<size_t>(y) * kStride + x] = r.seed;
                    ++pixels;
                    if (r.Next(x + y + 1) % 3 == 0) {
                        r.Next(20);
                        ++offsetExtra;
                    }
                    if (r.Next(150) < c.centreBelow) {
                        ++centreTaken;
                        continue;
                    }
                    r.Next(100);
                    r.Next(7);
                    r.Next(7);
                }
            EXPECT_EQ(SkipStampColourDraws(seed, c.x0, c.y0, c.x1, c.y1, c.centreBelow), r.seed)
                << c.x0 << "," << c.y0 << " to " << c.x1 << "," << c.y1 << " below " << c.centreBelow << " seed " << seed;
            EXPECT_EQ(RecordStampColourDraws(seed, c.x0, c.y0, c.x1, c.y1, c.centreBelow, states.data(), kStride), r.seed)
                << c.x0 << "," << c.y0 << " to " << c.x1 << "," << c.y1 << " below " << c.centreBelow << " seed " << seed;
            EXPECT_EQ(states, expectedStates)
                << c.x0 << "," << c.y0 << " to " << c.x1 << "," << c.y1 << " below " << c.centreBelow << " seed " << seed;
            // The cases reach both ways of each choice where the part is big enough.
            if (pixels >= 100 && c.centreBelow > 0 && c.centreBelow < 150) {
                EXPECT_GT(centreTaken, 0);
                EXPECT_LT(centreTaken, pixels);
                EXPECT_GT(offsetExtra, 0);
            }
        }
}

// The centre's choice decided right at its edge: for one pixel whose first draw is a
// multiple of 3 (a draw below 1), seeds whose choice below 150 comes out just under,
// at and just over each share (the state before that draw reached backwards).
TEST(BrushStrokes2, SteppingPastTheColourDrawsDecidesTheCentreRightAtItsShare) {
    constexpr uint32_t a = 134775813u, a3 = a * a * a, c3 = a * a + a + 1u;
    uint32_t inverse = a3;  // Newton's steps to the inverse of an odd number mod 2^32
    for (int k = 0; k < 5; ++k) inverse *= 2u - a3 * inverse;
    ASSERT_EQ(a3 * inverse, 1u);
    for (const int share : {1, 2, 37, 75, 90, 130, 140, 149}) {
        // The smallest state whose choice is `share`.
        const uint64_t edge = ((static_cast<uint64_t>(share) << 32) + 149u) / 150u;
        for (const int64_t pick : {static_cast<int64_t>(edge) - 1, static_cast<int64_t>(edge), static_cast<int64_t>(edge) + 1}) {
            const uint32_t seed = (static_cast<uint32_t>(pick) - c3) * inverse;
            LcgRandom r{seed};
            ASSERT_EQ(r.Next(1), 0);
            r.Next(20);
            const bool centre = r.Next(150) < share;
            EXPECT_EQ(centre, pick < static_cast<int64_t>(edge)) << "share " << share << " pick " << pick;
            if (!centre) {
                r.Next(100);
                r.Next(7);
                r.Next(7);
            }
            EXPECT_EQ(SkipStampColourDraws(seed, 0, 0, 1, 1, share), r.seed) << "share " << share << " pick " << pick;
            uint32_t state = 0;
            EXPECT_EQ(RecordStampColourDraws(seed, 0, 0, 1, 1, share, &state, 1), r.seed)
                << "share " << share << " pick " << pick;
        }
    }
}

// Colours made from states whose centre choice or wide-shift draw lands just under, on
// and just over its share, eight pixels in a row (the states are given, found backwards
// from the draw's state), equal the colours drawn one by one.
TEST(BrushStrokes2, ColoursFromKeptStatesDecideRightAtTheShares) {
    constexpr uint32_t a = 134775813u;
    auto stepsOn = [](uint32_t v, int k) {
        for (int i = 0; i < k; ++i) v = v * a + 1u;
        return v;
    };
    auto inverseOf = [](uint32_t odd) {
        uint32_t inverse = odd;  // Newton's steps to the inverse mod 2^32
        for (int k = 0; k < 5; ++k) inverse *= 2u - odd * inverse;
        return inverse;
    };
    // The state k steps before `target`.
    auto stepsBack = [&](uint32_t target, int k) {
        const uint32_t m = stepsOn(1u, k) - stepsOn(0u, k);  // the multiplier of k steps
        return (target - stepsOn(0u, k)) * inverseOf(m);
    };
    const SharedPicture source = Picture(20, 12, [](int x, int y) { return MakePix(255, 10 * x, 20 * y, 200 - 9 * x); });
    const uint32_t centre = MakePix(255, 1, 2, 3);
    for (const bool onWide : {false, true})
        for (const int limit : onWide ? std::vector<int>{1, 20, 50, 99} : std::vector<int>{1, 37, 90, 140, 149}) {
            const int n = onWide ? 100 : 150;
            const uint64_t edge = ((static_cast<uint64_t>(limit) << 32) + n - 1) / n;
            std::vector<uint32_t> states(8);
            int onEdge = 0;
            for (int x = 0; x < 8; ++x) {
                const uint32_t target = static_cast<uint32_t>(static_cast<int64_t>(edge) + x % 3 - 1);
                // The draw is the second or third after the pixel's state, the wide one a
                // step later; take the way the pixel's first draw agrees with.
                // (When neither agrees, the pixel keeps a state off the edge.)
                states[x] = 0x9E3779B9u * static_cast<uint32_t>(x + 1);
                for (const int extra : {0, 1}) {
                    const uint32_t candidate = stepsBack(target, 2 + extra + (onWide ? 1 : 0));
                    LcgRandom r{candidate};
                    if ((r.Next(x + 1) % 3 == 0) == (extra == 1)) {
                        states[x] = candidate;
                        ++onEdge;
                        break;
                    }
                }
            }
            ASSERT_GE(onEdge, 4) << "share " << limit;
            const int centreBelow = onWide ? -1 : limit, wideBelow = onWide ? limit : 50;
            std::vector<uint32_t> expected(8), colours(8);
            for (int x = 0; x < 8; ++x) {
                LcgRandom r{states[x]};
                const int j = r.Next(x + 1) % 3 == 0 ? -r.Next(20) : 25;
                uint32_t colour = centre;
                if (r.Next(150) >= centreBelow) {
                    const bool wide = r.Next(100) < wideBelow;
                    const int dx = wide ? r.Next(7) - 3 : r.Next(3) - 1;
                    const int dy = wide ? r.Next(7) - 3 : r.Next(3) - 1;
                    colour = At(*source, std::clamp(6 + x + dx, 0, 19), std::clamp(5 + dy, 0, 11));
                }
                auto shifted = [j](uint32_t v) { return static_cast<uint32_t>(std::clamp<int>(v + j, 0, 255)); };
                expected[x] = MakePix(255, shifted(PixR(colour)), shifted(PixG(colour)), shifted(PixB(colour)));
            }
            StampColoursFromStates(states.data(), 0, 0, 8, 1, 8, *source, 6, 5, centreBelow, wideBelow, centre,
                                   colours.data());
            EXPECT_EQ(colours, expected) << "share " << limit << (onWide ? " of the wide shifts" : " of the centre");
        }
}

// A stroke's colours made from the states kept while stepping past its draws equal
// the colours drawn one by one: tips cut by each edge of a small picture (so the
// shifted reads are held inside it), rows shorter and longer than a block of eight,
// the centre's share from none to all and the wide shifts never, half or always.
// The kept states are the generator's before each pixel's draws, and the stepping
// ends where the plain draws do. Asked for some colours only, those are the same.
TEST(BrushStrokes2, ColoursFromKeptStatesEqualTheColoursDrawnOneByOne) {
    const int W = 37, H = 29;
    uint32_t mix = 7;
    auto next = [&mix](uint32_t n) { return ((mix = mix * 1664525u + 1013904223u) >> 8) % n; };
    const SharedPicture source = Picture(W, H, [&](int, int) {
        const uint32_t a = next(3) == 0 ? next(256) : 255;
        auto channel = [&] { return next(4) == 0 ? (next(2) == 0 ? 0u : a) : next(a + 1); };
        return MakePix(a, channel(), channel(), channel());
    });
    auto pixel = [&](int x, int y) { return At(*source, std::clamp(x, 0, W - 1), std::clamp(y, 0, H - 1)); };
    struct Case {
        int tipW, tipH, left, top;
    };
    const Case cases[] = {{21, 13, -5, -3}, {21, 13, 30, 20}, {21, 13, 8, 8},  {5, 3, 0, 0},   {9, 17, -8, 20},
                          {17, 9, 25, -8},  {40, 31, -2, -1}, {1, 1, 36, 28}, {16, 4, 10, 12}, {24, 6, 20, 24}};
    for (const Case& c : cases)
        for (const int centreBelow : {-20, 0, 75, 140, 150})
            for (const int wideBelow : {0, 50, 100})
                for (const uint32_t seed : {1u, 12345u, 0x9E3779B9u}) {
                    const int x0 = std::max(0, -c.left), y0 = std::max(0, -c.top);
                    const int x1 = std::min(c.tipW, W - c.left), y1 = std::min(c.tipH, H - c.top);
                    const uint32_t centre = MakePix(255, 250, 3, 128);
                    const size_t area = static_cast<size_t>(c.tipW) * c.tipH;
                    std::vector<uint32_t> expectedStates(area, 0u), expected(area, 0xDEADBEEFu);
                    LcgRandom r{seed};
                    for (int y = y0; y < y1; ++y)
                        for (int x = x0; x < x1; ++x) {
                            expectedStates[static_cast<size_t>(y) * c.tipW + x] = r.seed;
                            const int j = r.Next(x + y + 1) % 3 == 0 ? -r.Next(20) : 25;
                            uint32_t colour = centre;
                            if (r.Next(150) >= centreBelow) {
                                const bool wide = r.Next(100) < wideBelow;
                                const int dx = wide ? r.Next(7) - 3 : r.Next(3) - 1;
                                const int dy = wide ? r.Next(7) - 3 : r.Next(3) - 1;
                                colour = pixel(c.left + x + dx, c.top + y + dy);
                            }
                            auto shifted = [j](uint32_t v) { return static_cast<uint32_t>(std::clamp<int>(v + j, 0, 255)); };
                            expected[static_cast<size_t>(y) * c.tipW + x] =
                                MakePix(255, shifted(PixR(colour)), shifted(PixG(colour)), shifted(PixB(colour)));
                        }
                    std::vector<uint32_t> states(area, 0u), colours(area, 0xDEADBEEFu);
                    const uint32_t end = RecordStampColourDraws(seed, x0, y0, x1, y1, centreBelow, states.data(), c.tipW);
                    StampColoursFromStates(states.data(), x0, y0, x1, y1, c.tipW, *source, c.left, c.top, centreBelow,
                                           wideBelow, centre, colours.data());
                    const std::string where = "tip " + std::to_string(c.tipW) + "x" + std::to_string(c.tipH) + " at " +
                                              std::to_string(c.left) + "," + std::to_string(c.top) + " centre below " +
                                              std::to_string(centreBelow) + " wide below " + std::to_string(wideBelow) +
                                              " seed " + std::to_string(seed);
                    EXPECT_EQ(end, r.seed) << where;
                    EXPECT_EQ(states, expectedStates) << where;
                    EXPECT_EQ(colours, expected) << where;
                    // Asked only for some colours (in runs, nothing asked in places, and
                    // nothing past a smaller tip's area): those come out the same.
                    const size_t needCount = area - (seed % 3) * area / 4;
                    std::vector<uint8_t> need(needCount);
                    for (size_t i = 0; i < needCount; ++i) need[i] = (i / 9) % 3 == 0 ? 0 : static_cast<uint8_t>(next(3));
                    std::vector<uint32_t> some(area, 0xDEADBEEFu);
                    StampColoursFromStates(states.data(), x0, y0, x1, y1, c.tipW, *source, c.left, c.top, centreBelow,
                                           wideBelow, centre, some.data(), need.data(), needCount);
                    for (size_t i = 0; i < needCount; ++i) {
                        if (need[i] != 0) {
                            EXPECT_EQ(some[i], expected[i]) << where << " at " << i;
                        }
                    }
                }
}

// The window cancels the run at its n-th look: in the set-up, the underpainting, the
// first strokes or deep in the loop, with strokes of both waiting and running then.
// Every look after it is answered yes too; the run ends with the silent abort and
// leaves nothing running behind it.
TEST(BrushStrokes2, ARunCancelledAnywhereEndsWithTheSilentAbort) {
    class CancellingHost : public tq::testing::FakeHost {
    public:
        explicit CancellingHost(int at) : at_(at) {}
        bool GetCancel() override { return ++looks_ >= at_; }
        int Looks() const { return looks_.load(); }

    private:
        int at_;
        std::atomic<int> looks_{0};
    };
    CreateRepository();
    const SharedPicture src = tq::testing::Photo("coffee.png", 200);
    int looksOfAWholeRun = 0;
    {
        CancellingHost host(1 << 30);
        host.eraseBackground = true;
        host.current = src;
        QImage dest = MakeSurface(src->width(), src->height());
        Ollivander(src, dest, 50, 50, 50, 50, 50, false);
        looksOfAWholeRun = host.Looks();
    }
    ASSERT_GT(looksOfAWholeRun, 100);
    for (const int at : {1, 3, 6, 12, 25, looksOfAWholeRun / 8, looksOfAWholeRun / 3, looksOfAWholeRun - 2}) {
        CancellingHost host(at);
        host.eraseBackground = true;
        host.current = src;
        QImage dest = MakeSurface(src->width(), src->height());
        EXPECT_THROW(Ollivander(src, dest, 50, 50, 50, 50, 50, false), EAbort) << "cancelled at look " << at;
    }
}
