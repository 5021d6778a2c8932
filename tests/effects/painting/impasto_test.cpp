// Effect 304, Impasto brushstrokes.
#include "brush_painting_test_support.h"
#include "core/picture_repository.h"
#include "effects/effect_test_pictures.h"
#include "effects/painting/brush_sheet.h"
#include "effects/painting/impasto_effect.h"
#include "effects/painting/painting_effects.h"
#include "engine/effect_context.h"
#include "engine/effect_run.h"
#include "engine/effect_sync_run.h"
#include "engine/fake_host.h"
#include "gfx/image.h"
#include "gfx/parallel.h"

#include <QCoreApplication>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <array>

using namespace tq;
using tq::testing::CountNot;
using tq::testing::FakeHost;
using tq::testing::FixedSeedScope;
using tq::testing::Flat;
using tq::testing::Photo;
using tq::testing::RunEffect;

namespace {

// Pins the processor count and the pool size for the scope.
struct PoolScope {
    // The initialiser list reads the old pool size before the body overwrites it. The pool is Qt's
    // global one, so the new size holds for the whole process until the destructor runs.
    PoolScope(int cpus, int poolThreads) : previous(QThreadPool::globalInstance()->maxThreadCount()) {
        SetCpuCountForTesting(cpus);
        QThreadPool::globalInstance()->setMaxThreadCount(poolThreads);
    }
    ~PoolScope() {
        // The pool gets its saved size back, but the processor count goes to 0 whatever it was
        // before, so use these scopes one after another, not nested.
        SetCpuCountForTesting(0);
        QThreadPool::globalInstance()->setMaxThreadCount(previous);
    }
    int previous;
};

} // namespace

TEST(Impasto, SettingsFromTheParameters) {
    struct Case {
        std::array<int, 5> p;
        int minSize, maxSize, refineBase, passes;
        double opacity;
    } cases[] = {
        {{10, 50, 50, 50, 100}, 51, 256, 7, 16, 1.0},
        {{10, 50, 50, 0, 0}, 51, 256, 2, 8, 0.05},     // P5 = 0: opacity 0.05
        {{10, 50, 50, 12, 30}, 51, 256, 3, 8, 0.3},
        {{10, 50, 50, 13, 30}, 51, 256, 3, 12, 0.3},
        {{10, 50, 50, 37, 30}, 51, 256, 5, 12, 0.3},
        {{10, 50, 50, 38, 30}, 51, 256, 5, 16, 0.3},
        {{10, 50, 50, 62, 30}, 51, 256, 8, 16, 0.3},
        {{10, 50, 50, 63, 30}, 51, 256, 8, 18, 0.3},   // 20, kept at 18
        {{10, 50, 50, 100, 30}, 51, 256, 12, 18, 0.3},
        {{60, 20, 50, 50, 100}, 307, 307, 7, 16, 1.0},  // P1 > P2: the largest equals the smallest
        {{0, 0, 50, 50, 100}, 3, 3, 7, 16, 1.0},
        {{100, 100, 50, 50, 100}, 512, 512, 7, 16, 1.0},
    };
    for (const Case& c : cases) {
        const ImpastoSettings s = ImpastoSettingsFor(c.p[0], c.p[1], c.p[2], c.p[3], c.p[4]);
        // P1, P2 and P4 are enough to tell the rows apart; P3 is 50 throughout.
        const std::string tag = std::to_string(c.p[0]) + "," + std::to_string(c.p[1]) + "," + std::to_string(c.p[3]);
        EXPECT_EQ(s.minSize, c.minSize) << tag;
        EXPECT_EQ(s.maxSize, c.maxSize) << tag;
        EXPECT_EQ(s.refineBase, c.refineBase) << tag;
        EXPECT_EQ(s.passes, c.passes) << tag;
        EXPECT_DOUBLE_EQ(s.opacity, c.opacity) << tag;
    }
}

TEST(Impasto, HalfSizeSearchOnlyForLargePicturesBelowQuality98) {
    EXPECT_EQ(ImpastoScaleFactor(1600, 1200, 50), 1);  // 1,920,000 exactly
    // One more column makes 1,921,200 pixels, just past the limit. The rows at 97 and 98 then hold
    // the size still and move only the quality.
    EXPECT_EQ(ImpastoScaleFactor(1601, 1200, 50), 2);
    EXPECT_EQ(ImpastoScaleFactor(1601, 1200, 97), 2);
    EXPECT_EQ(ImpastoScaleFactor(1601, 1200, 98), 1);
    // Twelve million pixels are still searched at full size: high quality wins over size.
    EXPECT_EQ(ImpastoScaleFactor(4000, 3000, 100), 1);
}

TEST(Impasto, PassTable) {
    const ImpastoSettings s = ImpastoSettingsFor(10, 50, 50, 50, 100);  // 51..256, N = 16
    struct Case {
        int a, scale;
        // With w the work size, the rows fit scan = round(0.7 x w + 2), threshold = round(0.35 x w
        // x w) and, in the systematic passes, grid = round(0.8 x w). For w = 32 that is 24.4,
        // 358.4 and 25.6, so 24, 358 and 26. The stochastic rows have grid 1 and a single layer.
        int size, work, scan, threshold, check, refine, side, grid, layers;
        bool stochastic;
    } cases[] = {
        // a = 0: t = 1, the largest size; at half size WB = 128.
        {0, 2, 256, 128, 92, 5734, 5, 7, 4, 102, 2, false},
        {0, 1, 256, 256, 181, 22938, 5, 7, 4, 205, 2, false},
        // a = 8: t = 0.5, t^4 = 0.0625: 51 + round(12.8125) = 64; WB = 32.
        {8, 2, 64, 32, 24, 358, 3, 3, 1, 26, 2, false},
        // a = 11 is the last systematic pass (0.7 x 16 = 11.2); t = 5/16: 51 + round(1.9546) = 53.
        {11, 1, 53, 53, 39, 983, 4, 7, 4, 42, 2, false},
        {12, 1, 52, 52, 38, 946, 4, 7, 4, 1, 1, true},
        // a = 16: the smallest; WB = 25 at half size.
        {16, 2, 51, 25, 20, 219, 3, 3, 1, 1, 1, true},
    };
    for (const Case& c : cases) {
        // The size follows the fourth power of t = (16 - a) / 16, so it drops fast at first and
        // hardly moves in the late passes: a = 12 gives t = 0.25 and 205 x t^4 = 0.8, rounded to
        // 1, hence 52.
        const ImpastoPass p = ImpastoPassFor(s, c.a, c.scale);
        const std::string tag = std::to_string(c.a) + "/" + std::to_string(c.scale);
        EXPECT_EQ(p.brushSize, c.size) << tag;
        EXPECT_EQ(p.workSize, c.work) << tag;
        EXPECT_EQ(p.scanLimit, c.scan) << tag;
        EXPECT_EQ(p.threshold, c.threshold) << tag;
        EXPECT_EQ(p.checkStep, c.check) << tag;
        EXPECT_EQ(p.refineCount, c.refine) << tag;
        EXPECT_EQ(p.sideSteps, c.side) << tag;
        EXPECT_EQ(p.gridStep, c.grid) << tag;
        EXPECT_EQ(p.densityLayers, c.layers) << tag;
        EXPECT_EQ(p.stochastic, c.stochastic) << tag;
        EXPECT_EQ(p.skipLimit, 42) << tag;  // round(22.5) = 22, to even
    }
    // Density layers by P3; small brushes try one brush without turns.
    EXPECT_EQ(ImpastoPassFor(ImpastoSettingsFor(10, 50, 39, 50, 100), 0, 1).densityLayers, 1);
    // Values on both sides of each step: 39 is the last with one layer, 40 and 79 are the ends of
    // the range with two, 80 is the first with three.
    EXPECT_EQ(ImpastoPassFor(ImpastoSettingsFor(10, 50, 40, 50, 100), 0, 1).densityLayers, 2);
    EXPECT_EQ(ImpastoPassFor(ImpastoSettingsFor(10, 50, 79, 50, 100), 0, 1).densityLayers, 2);
    EXPECT_EQ(ImpastoPassFor(ImpastoSettingsFor(10, 50, 80, 50, 100), 0, 1).densityLayers, 3);
    const ImpastoPass tiny = ImpastoPassFor(ImpastoSettingsFor(1, 1, 50, 0, 100), 0, 1);  // 5 pixels
    EXPECT_EQ(tiny.refineCount, 1);
    EXPECT_EQ(tiny.sideSteps, 0);
    EXPECT_EQ(tiny.gridStep, 4);
    // The limit depends on P4 and fits 20 + 45 x (1 - P4 / 100): the full 65 at P4 = 0, and 20 +
    // 22 = 42 in the table above.
    EXPECT_EQ(tiny.skipLimit, 65);
}

TEST(Impasto, UnderFiftyPixelsThePictureComesBackUnchanged) {
    CreateRepository();
    FixedSeedScope seed(1);
    // Each side in turn is one pixel short while the other is long, so the shorter side alone must
    // decide.
    for (const QSize size : {QSize(49, 400), QSize(400, 49)}) {
        const QImage out = RunEffect(304, Flat(size.width(), size.height(), qRgb(200, 10, 10)), {10, 50, 50, 50, 100});
        EXPECT_EQ(CountNot(out, 0xFFC80A0Au), 0);  // not the white start canvas
    }
}

TEST(Impasto, StrokeSizesAreKeptWithinThreeTimesTheShorterSide) {
    struct Case {
        std::array<int, 5> p;
        int width, height;
        int minSize, maxSize;
    } cases[] = {
        {{10, 50, 50, 50, 100}, 400, 300, 51, 256},    // fits: as the parameters say
        {{50, 50, 50, 50, 100}, 56, 56, 168, 168},     // 256 on a 56-pixel side
        {{10, 50, 50, 50, 100}, 70, 900, 51, 210},     // only the largest kept in
        {{100, 100, 50, 50, 100}, 300, 60, 180, 180},
        {{50, 50, 50, 50, 100}, 86, 90, 256, 256},     // 258 allowed
    };
    for (const Case& c : cases) {
        // The cap is applied to each end on its own. For 70 x 900 it is 210, which cuts 256 but
        // leaves 51; for 56 x 56 it is 168, below both ends, so they become equal.
        const ImpastoSettings s = ImpastoSettingsFitted(
            ImpastoSettingsFor(c.p[0], c.p[1], c.p[2], c.p[3], c.p[4]), c.width, c.height);
        EXPECT_EQ(s.minSize, c.minSize) << c.width << " x " << c.height;
        EXPECT_EQ(s.maxSize, c.maxSize) << c.width << " x " << c.height;
    }
}

// Brushes several times larger than a small picture gave a white page (no stroke
// could improve the likeness enough to be kept); strokes too faint to be kept at all
// give the picture back as it was. With one band, as on a two-core machine.
TEST(Impasto, ASmallPictureNeverComesBackAsABlankPage) {
    CreateRepository();
    PoolScope pool(2, 2);
    const SharedPicture photo = Photo("coffee.png", 400);
    for (int seed = 1; seed <= 4; ++seed) {
        FixedSeedScope fixed(seed);
        // P1 = 80 and P2 = 90 ask for strokes of over 400 pixels; the cap for this side is 3 x 72
        // = 216.
        const SharedPicture small = MakeImage(photo->copy(0, 0, 72, 72));
        const QImage painted = RunEffect(304, small, {80, 90, 50, 50, 50});
        // More than 2592 of the 5184 pixels must have lost the white of the start canvas.
        EXPECT_GT(CountNot(painted, 0xFFFFFFFFu), 72 * 72 / 2) << "seed " << seed;
        const SharedPicture larger = MakeImage(photo->copy(0, 0, 100, 100));
        // P5 = 0 still means opacity 0.05, not 0, so strokes are tried here but are too weak to be
        // kept.
        const QImage faint = RunEffect(304, larger, {60, 100, 50, 0, 0});
        EXPECT_EQ(faint, *larger) << "seed " << seed;
    }
}

TEST(Impasto, AFixedSeedRepeatsAndThePoolDoesNotMatter) {
    CreateRepository();
    // 450 x 299: 4 bands of 74 rows, halves of 37, apart for the passes below 22 pixels.
    const SharedPicture src = Photo("chelsea.png", 450);
    QImage one, many, again, other;
    {
        // The processor count stays 5 in all three blocks, which keeps the bands the same; only
        // the number of pool threads differs between the first block and the others.
        PoolScope pool(5, 1);  // 4 bands
        FixedSeedScope seed(40);
        one = RunEffect(304, src, {2, 10, 60, 30, 100});
    }
    {
        PoolScope pool(5, 8);
        FixedSeedScope seed(40);
        many = RunEffect(304, src, {2, 10, 60, 30, 100});
        // Runs under the same seed scope as the line before and must match it, so a run may not
        // carry on from the random state the previous one left.
        again = RunEffect(304, src, {2, 10, 60, 30, 100});
    }
    {
        PoolScope pool(5, 8);
        FixedSeedScope seed(41);
        other = RunEffect(304, src, {2, 10, 60, 30, 100});
    }
    EXPECT_EQ(one, many);
    EXPECT_EQ(many, again);
    // Guards the two equalities above: they would also hold if the seed were ignored.
    EXPECT_NE(many, other);
    EXPECT_TRUE(IsValidPremultiplied(many));
    EXPECT_GT(CountNot(many, 0xFFFFFFFFu), src->width() * src->height() / 2);
}

TEST(Impasto, ACancelledRunReturnsNormallyWithTheStartCanvas) {
    CreateRepository();
    FakeHost host;
    host.eraseBackground = true;
    // Set before the call, so the run is cancelled from its very start.
    host.cancel = true;
    const SharedPicture src = Photo("coffee.png", 120);
    QImage dest = MakeSurface(src->width(), src->height());
    // Cancelling must not reach the caller as an exception here, unlike the oil pastel effect,
    // which ends with EAbort.
    EXPECT_NO_THROW(SystematicPainting(src, dest, 10, 50, 50, 50, 100, false));
    EXPECT_EQ(CountNot(dest, 0xFFFFFFFFu), 0);
    EXPECT_TRUE(host.progress.contains(101));
}

// With no brushes no stroke is kept: the picture comes back as it was.
TEST(Impasto, NoBrushesLeaveThePictureAsItWas) {
    const std::shared_ptr<PictureRepository> form = CreateRepository();
    CustomBrushSheets custom;
    custom.on304 = true;
    custom.bitmap304 = MakeSurface(2048, 256);
    custom.count304 = 0;
    PrepareBrushSheet(304, custom);
    // Stops here if brushes remain, since the comparison below only means something with none.
    ASSERT_EQ(GlobalBrushCount(), 0);
    FixedSeedScope seed(2);
    const SharedPicture src = Photo("coffee.png", 120);
    QImage dest = MakeSurface(src->width(), src->height());
    SystematicPainting(src, dest, 10, 50, 50, 50, 100, false);
    EXPECT_EQ(dest, *src);
    // The brush sheet outlives this test's own objects, so the default one is put back for the
    // tests that follow; it holds 40 brushes.
    PrepareBrushSheet(304, CustomBrushSheets());
    EXPECT_EQ(GlobalBrushCount(), 40);
}

TEST(Impasto, ACancelledFullRunKeepsThePreviousPicture) {
    CreateRepository();
    FakeHost host;
    const SharedPicture before = Photo("coffee.png", 120);
    host.source = before;
    host.current = before;
    host.eraseBackground = true;
    ProcessEffect(304, 10, 50, 50, 50, 100, false);  // a full run clears the cancel flag as it starts
    // Must come after ProcessEffect: set any earlier, the flag would be cleared by the start of
    // the run and the painting would finish.
    host.cancel = true;
    ASSERT_TRUE(WaitForEffectWorkers(120000));
    // Handles whatever the workers queued for this thread; without it the checks could pass merely
    // because a result had not arrived yet.
    QCoreApplication::processEvents();
    EXPECT_EQ(host.current, before);
    // A cancelled run is silent: neither a failure nor a message may reach the host.
    EXPECT_TRUE(host.failures.isEmpty());
    EXPECT_TRUE(host.messages.isEmpty());
    EXPECT_EQ(host.currentEffect, -1);
}
