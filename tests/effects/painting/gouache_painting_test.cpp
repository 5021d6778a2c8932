// Gouache painting (308) with its impasto strokes and relief: pass count, stroke
// values, tip clean-up, size limits, transparency and repeatability.
#include "effects/painting/gouache_analysis.h"
#include "effects/painting/gouache_painting.h"
#include "effects/painting/painting_effects.h"
#include "engine/effect_context.h"
#include "engine/effect_sync_run.h"
#include "engine/fake_host.h"
#include "gfx/exceptions.h"
#include "gfx/image.h"
#include "gfx/parallel.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <functional>
#include <set>

using namespace tq;

namespace {

uint32_t At(const QImage& img, int x, int y) { return ConstRow(img, y)[x]; }

// The callback's value is stored as it comes, with no premultiplying. A callback that returns
// partial alpha must premultiply the colour itself, as the ramp in the transparency test does.
SharedPicture Picture(int w, int h, const std::function<uint32_t(int, int)>& colour) {
    QImage img = MakeSurface(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) reinterpret_cast<uint32_t*>(img.scanLine(y))[x] = colour(x, y);
    return MakeImage(img);
}

// Runs the effect with a fixed seed and a fresh thread context, so nothing set by an earlier run
// on this thread carries over. The fill shows through wherever the effect writes nothing. An
// exception from the effect skips the last SetFixedSeed, so a caller that catches one has to
// switch the seed off itself.
QImage Paint308(const SharedPicture& src, std::array<int, 5> p, int seed = 9, uint32_t fill = 0) {
    SetFixedSeed(true, seed);
    ThreadEffectContext() = EffectContext();
    QImage dest = MakeSurface(src->width(), src->height());
    dest.fill(fill);
    ProcessEffectOnSurface(src, dest, 308, p[0], p[1], p[2], p[3], p[4], false);
    SetFixedSeed(false, 0);
    return dest;
}

// The same as the window's preview of the whole picture.
QImage Preview308(const SharedPicture& src, std::array<int, 5> p) {
    SetFixedSeed(true, 9);
    // A reference to the thread's own context, not a copy: the preview settings below are what the
    // effect sees, and they must be reset before returning or a later Paint308 caller's thread
    // would still hold them.
    EffectContext& ctx = ThreadEffectContext();
    ctx = EffectContext();
    ctx.isPreview = true;
    ctx.generation = 1;
    ctx.previewRect = src->rect();
    QImage dest = MakeSurface(src->width(), src->height());
    dest.fill(0u);
    ProcessEffectOnSurface(src, dest, 308, p[0], p[1], p[2], p[3], p[4], true);
    SetFixedSeed(false, 0);
    ctx = EffectContext();
    return dest;
}

// Soft colour fields with a few sharp shapes.
SharedPicture Scene() {
    // A yellow disc of radius about 17 around (40, 40), a blue block at the lower right, and a
    // slow gradient elsewhere. The colour test reads one point well inside each shape, so moving a
    // shape means moving its point.
    return Picture(120, 90, [](int x, int y) {
        if ((x - 40) * (x - 40) + (y - 40) * (y - 40) < 300) return static_cast<uint32_t>(qRgb(230, 200, 40));
        if (x > 80 && y > 50) return static_cast<uint32_t>(qRgb(30, 60, 160));
        return static_cast<uint32_t>(qRgb(120 + x / 2, 150 - y / 2, 90 + (x + y) / 4));
    });
}

constexpr std::array<int, 5> kDefaults = {70, 25, 25, 50, 30};

size_t DistinctColours(const QImage& img) {
    std::set<uint32_t> colours;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) colours.insert(At(img, x, y));
    return colours.size();
}

} // namespace

TEST(GouachePainting, PassCountRunsFromThreeToEight) {
    // The expected counts fit 3 + p1 / 20 in whole numbers, with p1 held to 0..100: 70 gives 3 + 3
    // = 6, 99 gives 3 + 4 = 7, and 140 counts as 100, which gives 8 and not 10.
    const std::pair<int, int> cases[] = {{0, 3}, {19, 3}, {20, 4}, {39, 4}, {40, 5}, {70, 6}, {99, 7}, {100, 8},
                                         {-5, 3}, {140, 8}};
    for (const auto& [p1, passes] : cases) EXPECT_EQ(GouachePassCount(p1), passes) << p1;
}

TEST(GouachePainting, StrokeValuesFollowStrengthAndBrushSize) {
    struct Case {
        int p2, p4, amp, grain, height;
        float boost;
    };
    // For p4 in 0..100 the rows fit amp = 48 * p4 / 100, grain = 6 + 16 * p4 / 100 and height = 86
    // + 144 * p4 / 100, so 50 gives 24, 14 and 158. The boost fits p2 / 50 but never falls below
    // 1: 75 gives 1.5, 25 gives 1. At p4 = 150 the height formula would reach 302, and 240 is the
    // ceiling.
    const Case cases[] = {
        {25, 0, 0, 6, 86, 1.0f},      {25, 50, 24, 14, 158, 1.0f}, {50, 100, 48, 22, 230, 1.0f},
        {75, 50, 24, 14, 158, 1.5f},  {100, 50, 24, 14, 158, 2.0f},
        // The height step takes the strength as passed; the others limit it first.
        {0, 150, 48, 22, 240, 1.0f},  {0, -60, 0, 6, 0, 1.0f},
    };
    for (const Case& c : cases) {
        const GouacheStrokeValues v = GouacheStrokeValuesFor(c.p2, c.p4);
        EXPECT_EQ(v.strokeAmp, c.amp) << c.p4;
        EXPECT_EQ(v.grainJit, c.grain) << c.p4;
        EXPECT_EQ(v.heightStep, c.height) << c.p4;
        EXPECT_FLOAT_EQ(v.sizeBoost, c.boost) << c.p2;
    }
}

TEST(GouachePainting, SpeckRemovalClearsOnlySmallGroups) {
    // 7 x 5: a lone pixel, a group of three, a diagonal chain of four (8-connected).
    const std::vector<uint8_t> tip = {
        9, 0, 0, 0, 0, 0, 0,
        0, 0, 0, 5, 0, 0, 0,
        0, 7, 0, 0, 5, 0, 0,
        7, 7, 0, 0, 0, 5, 0,
        0, 0, 0, 0, 0, 0, 5,
    };
    std::vector<uint8_t> a = tip;
    // Groups smaller than 4 go: the lone 9 and the three 7s. A group of exactly 4 stays.
    RemoveAlphaSpecks(a, 7, 5, 4);
    std::vector<uint8_t> expected(35, 0);
    // The chain's cells lie one row down and one column right of each other, so their indices step
    // by 7 + 1 = 8. Counted by edges alone they would be four single pixels, and all would be
    // cleared.
    for (const int i : {10, 18, 26, 34}) expected[i] = 5;
    EXPECT_EQ(a, expected);
    // Guards: nothing changes.
    for (const int minSize : {0, 1}) {
        std::vector<uint8_t> b = tip;
        RemoveAlphaSpecks(b, 7, 5, minSize);
        EXPECT_EQ(b, tip);
    }
    // 30 bytes cannot hold 7 x 5 = 35 pixels, so the call must leave the map alone. No group in it
    // reaches 10 pixels, so any clearing would show.
    std::vector<uint8_t> shortMap(tip.begin(), tip.begin() + 30);
    RemoveAlphaSpecks(shortMap, 7, 5, 10);
    EXPECT_EQ(shortMap, std::vector<uint8_t>(tip.begin(), tip.begin() + 30));
    // A solid tip keeps every pixel.
    std::vector<uint8_t> solid(32 * 32, 200);
    RemoveAlphaSpecks(solid, 32, 32, 10);
    EXPECT_EQ(solid, std::vector<uint8_t>(32 * 32, 200));
}

TEST(GouachePainting, ThreeByThreeComesBackUnchangedFourByFourIsPainted) {
    // The sentinel is opaque, so the alpha check alone could not tell an unwritten pixel from a
    // painted one.
    const uint32_t sentinel = 0xFF123456u;
    const QImage small = Paint308(Picture(3, 3, [](int, int) { return 0xFF808080u; }), kDefaults, 9, sentinel);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) EXPECT_EQ(At(small, x, y), 0xFF808080u);
    const QImage four = Paint308(Picture(4, 4, [](int x, int) { return x < 2 ? 0xFFC03020u : 0xFF2040C0u; }),
                                 kDefaults, 9, sentinel);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            EXPECT_NE(At(four, x, y), sentinel);
            EXPECT_EQ(PixA(At(four, x, y)), 255);
        }
}

TEST(GouachePainting, PaintsTheSceneInItsColours) {
    const QImage out = Paint308(Scene(), kDefaults);
    const uint32_t yellow = At(out, 40, 40), blue = At(out, 105, 80);
    EXPECT_GT(PixR(yellow), PixB(yellow) + 100);
    EXPECT_GT(PixB(blue), PixR(blue) + 60);
}

TEST(GouachePainting, FixedSeedRepeatsOtherSeedDiffers) {
    const QImage a = Paint308(Scene(), kDefaults, 4), b = Paint308(Scene(), kDefaults, 4),
                 c = Paint308(Scene(), kDefaults, 5);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
}

TEST(GouachePainting, OneThreadEqualsMany) {
    SetThreadLimit(1);
    // Both runs use the same seed and differ only in the thread limit, so the picture must not
    // depend on how the work is shared out.
    const QImage single = Paint308(Scene(), kDefaults);
    SetThreadLimit(6);
    const QImage many = Paint308(Scene(), kDefaults);
    SetThreadLimit(0);
    EXPECT_EQ(single, many);
}

TEST(GouachePainting, WithoutStrengthAndContoursTheBlobsStayFlat) {
    // Flat blobs give few colours; strokes with grain and relief give many.
    const size_t flat = DistinctColours(Paint308(Scene(), {70, 25, 25, 0, 0}));
    const size_t stroked = DistinctColours(Paint308(Scene(), {70, 25, 25, 50, 0}));
    EXPECT_LT(flat, 200u);
    EXPECT_GT(stroked, 4 * flat);
}

TEST(GouachePainting, TransparentHoleAndRampGiveValidPremultipliedOutput) {
    // Three bands of 24 rows: opaque, an alpha ramp from 0 at x = 0 to 255 at x = 89, and opaque
    // again around a fully transparent hole of 49 x 15 pixels.
    const SharedPicture src = Picture(90, 72, [](int x, int y) {
        const QRgb c = qRgb(30 + 2 * x, 200 - 2 * y, (x * y) % 200 + 20);
        if (y < 24) return static_cast<uint32_t>(c);
        if (y < 48) return static_cast<uint32_t>(qPremultiply(qRgba(qRed(c), qGreen(c), qBlue(c), (x * 255) / 89)));
        const bool hole = x > 20 && x < 70 && y > 52 && y < 68;
        return hole ? 0u : static_cast<uint32_t>(c);
    });
    const QImage out = Paint308(src, kDefaults);
    EXPECT_TRUE(IsValidPremultiplied(out));
    for (int y = 0; y < 72; ++y)
        for (int x = 0; x < 90; ++x) {
            const uint32_t s = ConstRow(*src, y)[x], d = At(out, x, y);
            // Alpha must come through exactly, and where it is 0 the colour bytes must be 0 too,
            // as premultiplied pixels require.
            ASSERT_EQ(PixA(d), PixA(s)) << x << "," << y;
            if (PixA(s) == 0) {
                ASSERT_EQ(d, 0u) << x << "," << y;
            }
        }
}

// A run cancelled part way, while strokes of blobs already painted may still wait
// for their stamping, ends with the silent abort, leaves nothing running, and the
// next run paints the same picture as one that was never interrupted.
TEST(GouachePainting, ACancelledRunLeavesTheNextRunAsItWas) {
    class CancelLater : public tq::testing::FakeHost {
    public:
        explicit CancelLater(int answers) : answers_(answers) {}
        // The first answers_ calls say no and every later one says yes: with 3, the fourth call is
        // the first to cancel. The counter is atomic so that calls from several threads are still
        // counted one by one.
        bool GetCancel() override { return ++asked_ > answers_; }

    private:
        int answers_;
        std::atomic<int> asked_{0};
    };
    const SharedPicture src = Picture(400, 300, [](int x, int y) {
        if ((x - 130) * (x - 130) + (y - 120) * (y - 120) < 4000) return static_cast<uint32_t>(qRgb(230, 200, 40));
        if (x > 260 && y > 170) return static_cast<uint32_t>(qRgb(30, 60, 160));
        return static_cast<uint32_t>(qRgb(100 + x / 4, 180 - y / 3, 90 + (x + y) / 8));
    });
    // Painted before any cancelled run, so it is the untouched reference for every round.
    const QImage whole = Paint308(src, kDefaults);
    int aborted = 0;
    for (const int answers : {1, 3, 6, 10, 16, 25, 40, 60}) {
        {
            // The host lives only inside this inner block. It keeps answering yes once its count
            // is used up, so it must be gone before the comparison run below.
            CancelLater host(answers);
            try {
                Paint308(src, kDefaults);
            } catch (const EAbort&) {
                ++aborted;
            }
        }
        // An abort leaves Paint308 before it switches the fixed seed off, so that is done here.
        SetFixedSeed(false, 0);
        EXPECT_EQ(Paint308(src, kDefaults), whole) << "cancelled after " << answers << " answers";
    }
    // A large answer count may outlast the whole run, which then finishes normally. So one abort
    // among the rounds is enough, but with none the test would have shown nothing.
    EXPECT_GT(aborted, 0);
}

// A preview keeps the picture's contour lines for the next preview at the same line
// strength only: at another strength it draws its own, as a preview of its own does.
TEST(GouachePainting, APreviewReusesTheContourLinesOfTheSameStrengthOnly) {
    std::array<int, 5> weak = kDefaults, strong = kDefaults;
    weak[4] = 30;
    strong[4] = 95;
    const SharedPicture scene = Scene();
    // Cleared before each of the two reference previews, so each draws its own lines and neither
    // can borrow the other's.
    ClearGouacheAnalysis();
    const QImage strongAlone = Preview308(scene, strong);
    ClearGouacheAnalysis();
    const QImage weakAlone = Preview308(scene, weak);
    // If both strengths gave the same picture, the checks below could not notice lines reused at
    // the wrong strength.
    ASSERT_NE(strongAlone, weakAlone);
    // The last preview was the weak one, so a strong preview of equal pixels in a new picture
    // object must not take over its lines.
    EXPECT_EQ(Preview308(MakeImage(scene->copy()), strong), strongAlone);
    EXPECT_EQ(Preview308(scene, weak), weakAlone);
    // The second weak preview in a row is the case where the lines may be reused, and it must look
    // the same as one that drew them.
    EXPECT_EQ(Preview308(scene, weak), weakAlone);
    ClearGouacheAnalysis();
}
