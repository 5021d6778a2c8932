// The impressionist renderer (310): saturation, levels and density, the uniform
// picture, the refine switch, banded painting, progress, repeatability for any team
// size and seed, cancellation, and a run through the bridge.
#include "effects/oldpaint/impressionist_filters.h"
#include "effects/oldpaint/old_painting_banks.h"
#include "effects/oldpaint/old_painting_run.h"
#include "effects/oldpaint/op_impressionist.h"
#include "effects/oldpaint/op_team.h"
#include "effects/oldpaint/painter_hooks.h"
#include "engine/fake_host.h"
#include "gfx/exceptions.h"
#include "gfx/parallel.h"
#include "painter_test_pictures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <stdexcept>
#include <vector>

namespace tq {
namespace {

using testing::BusyPicture;
using testing::ByteAt;
using testing::FlatPicture;

// Seed hook, pause hook, thread limit and CPU count outlive a single test, so TearDown puts them
// back even after a failed assertion. Otherwise a seed or limit set by one test would change the
// pictures or team sizes of the next.
class Impressionist : public ::testing::Test {
protected:
    void SetUp() override {
        SetOPSeedHook(nullptr);
        LoadOldBrushes();
    }
    void TearDown() override {
        SetOPSeedHook(nullptr);
        SetOPPauseHook(nullptr);
        SetThreadLimit(0);
        SetCpuCountForTesting(0);
    }
};

TEST_F(Impressionist, Saturation128KeepsAndZeroGreys) {
    // The three values fit (v - 128) x 100 div 128: 0 gives -100, and 255 gives 12700 div 128 =
    // 99, so full +100 is not reached.
    EXPECT_EQ(SaturationAmount(128), 0);
    EXPECT_EQ(SaturationAmount(0), -100);
    EXPECT_EQ(SaturationAmount(255), 99);
    const OPImage src = BusyPicture(20, 10);
    OPImage same = src;
    Saturate(same, SaturationAmount(128));
    EXPECT_EQ(same.Px, src.Px);
    OPImage grey = src;
    Saturate(grey, SaturationAmount(0));
    for (int32_t y = 0; y < 10; ++y)
        for (int32_t x = 0; x < 20; ++x) {
            // Amount -100 moves each byte all the way to the pixel's mean, which is an integer
            // division and so rounds down.
            const int avg = (ByteAt(src, x, y, 0) + ByteAt(src, x, y, 1) + ByteAt(src, x, y, 2)) / 3;
            for (int k = 0; k < 3; ++k) {
                // The last row and column keep their values.
                const int expected = (x == 19 || y == 9) ? ByteAt(src, x, y, k) : avg;
                ASSERT_EQ(ByteAt(grey, x, y, k), expected) << x << "," << y;
            }
        }
    // Amount 50 on (40, 100, 190): mean 110; 40 - 35, 100 - 5, 190 + 40.
    OPImage one = FlatPicture(2, 2, 40, 100, 190);
    // In a 2 x 2 picture (0, 0) is the one pixel outside the last row and column, so it is the one
    // that can be checked for a change.
    Saturate(one, 50);
    EXPECT_EQ(ByteAt(one, 0, 0, 0), 5);
    EXPECT_EQ(ByteAt(one, 0, 0, 1), 95);
    EXPECT_EQ(ByteAt(one, 0, 0, 2), 230);
}

TEST_F(Impressionist, SharpenWorkedByHand) {
    // Centre 100 among eight 60s: N = 480 shr 3 = 60, (500 - 60) shr 2 = 110.
    OPImage img = FlatPicture(3, 3, 60, 60, 60);
    // Offset 3 in row 1 is byte 0 of pixel (1, 1). Its other two bytes stay at 60, so the same
    // pixel also shows that a flat channel is left alone.
    img.Row(1)[3] = 100;
    Sharpen(img);
    EXPECT_EQ(ByteAt(img, 1, 1, 0), 110);
    EXPECT_EQ(ByteAt(img, 1, 1, 1), 60);  // 5 x 60 - 60 = 240, shr 2 = 60
    EXPECT_EQ(ByteAt(img, 0, 0, 0), 60);  // border kept
}

TEST_F(Impressionist, LevelsRunDownToFourTimesP1WithDensityTripledNearTheEnd) {
    std::map<int32_t, int32_t> density;
    ImpressionistObserver watch;
    // The observer is called with each level and its density; the map sorts them, so begin is the
    // last level painted and rbegin the first.
    watch.level = [&](int32_t level, int32_t d) { density[level] = d; };
    OPImage dst;
    OPImpressionistObserved(BusyPicture(60, 40), dst, 255, 100, 30, 100, 128, false, {}, true, watch);
    ASSERT_FALSE(density.empty());
    EXPECT_EQ(density.begin()->first, 1020);   // 4 x 255
    EXPECT_EQ(density.rbegin()->first, 1850);  // 1800 + min(100 div 2, 50)
    // (1850 - 1020) / 2 + 1 = 416 levels. This has to come before the lookups below, because
    // operator[] adds a zero entry for a level that is absent, which would change the size and let
    // the checks for 0 pass by themselves.
    EXPECT_EQ(density.size(), size_t((1850 - 1020) / 2 + 1));  // every even level
    EXPECT_EQ(density[1572], 0);
    EXPECT_EQ(density[1570], 0);  // (1600 - 1570) div 40
    EXPECT_EQ(density[1560], 1);
    EXPECT_EQ(density[1522], 1);  // 78 div 40, not tripled above 1520
    EXPECT_EQ(density[1520], 6);  // 2 x 3
    // (1600 - 1020) div 40 = 14, then tripled to 42.
    EXPECT_EQ(density[1020], 14 * 3);
}

TEST_F(Impressionist, AUniformPictureGetsBroadStrokesAndRepaintsOnly) {
    // A flat picture has gradient 0, so with P3 at 1 or 30 no sample passes the gradient test.
    // Strokes then come from the broad levels at the top, or from the levels below 1500 where the
    // canvas is still far from the source.
    const OPImage src = FlatPicture(120, 80, 90, 140, 200);
    for (int32_t p3 : {1, 30}) {
        std::map<int32_t, int> perLevel;
        OPImage dst;
        int repaint = 0;
        ImpressionistObserver watch;
        watch.stroke = [&](int32_t level, int32_t x, int32_t y, const ImpStroke&) {
            ++perLevel[level];
            if (level < 1500) {
                // The observer sees the canvas as it stands at the time of the call, so the
                // difference that justified the repaint can be measured again here.
                EXPECT_GE(PaintDiff(src, dst, x, y), 60) << "level " << level;
                ++repaint;
            }
        };
        OPImpressionistObserved(src, dst, 250, 80, p3, 100, 128, false, {}, true, watch);
        // P2 is 80, so the run starts at 1800 + min(80 div 2, 50) = 1840. The density is 0 this
        // far up, which leaves one sample per level.
        for (int32_t level = 1700; level <= 1840; level += 2) EXPECT_EQ(perLevel[level], 1) << level;
        for (const auto& [level, n] : perLevel) EXPECT_FALSE(level >= 1500 && level < 1700) << level;
        EXPECT_GT(repaint, 0);
    }
    // P3 0: every sample passes the gradient test (0 >= 0), one per sample.
    std::map<int32_t, int> perLevel;
    std::map<int32_t, int32_t> density;
    ImpressionistObserver watch;
    watch.level = [&](int32_t level, int32_t d) { density[level] = d; };
    watch.stroke = [&](int32_t level, int32_t, int32_t, const ImpStroke&) { ++perLevel[level]; };
    OPImage dst;
    OPImpressionistObserved(src, dst, 250, 80, 0, 100, 128, false, {}, false, watch);
    // Density 0 gives one stroke and density 42 gives 42 x 80 / 40 + 1 = 85. Refine is off, yet
    // the full count is reached, so no stroke on a flat picture ends its level early.
    for (const auto& [level, d] : density) EXPECT_EQ(perLevel[level], d * 80 / 40 + 1) << level;
}

TEST_F(Impressionist, RefineKeepsSamplingAfterACutWithoutItTheLevelMovesOn) {
    const OPImage src = BusyPicture(120, 90);
    for (bool refine : {false, true}) {
        std::vector<std::pair<int32_t, bool>> strokes;  // level, cut
        ImpressionistObserver watch;
        watch.stroke = [&](int32_t level, int32_t, int32_t, const ImpStroke& k) {
            strokes.push_back({level, k.CutJ != kNoCut});
        };
        OPImage dst;
        OPImpressionistObserved(src, dst, 200, 150, 10, 200, 128, false, {}, refine, watch);
        int cuts = 0, goneOn = 0;
        // Each stroke is compared with its successor, so the last one is left out. Writing i + 1 <
        // size instead of i < size - 1 keeps an empty list from wrapping round.
        for (size_t i = 0; i + 1 < strokes.size(); ++i) {
            if (!strokes[i].second) continue;
            ++cuts;
            // Adds 1 when the stroke after a cut one is still on the same level. With refine off
            // this must not happen even once, since a cut ends the level; with refine on it must
            // happen at least once.
            goneOn += strokes[i + 1].first == strokes[i].first;
        }
        EXPECT_GT(cuts, 0) << refine;
        if (refine) EXPECT_GT(goneOn, 0);
        else EXPECT_EQ(goneOn, 0);
    }
}

TEST_F(Impressionist, ABandedBatchEqualsTheStrokesPaintedOneByOne) {
    // Eight CPUs and a limit of eight make the team size the same on every machine, so the
    // painting is split even where the real machine has one core.
    SetCpuCountForTesting(8);
    SetThreadLimit(8);
    const OPImage src = BusyPicture(200, 150);
    // The strokes of a real run's small levels.
    std::vector<ImpStroke> batch;
    ImpressionistObserver watch;
    watch.stroke = [&](int32_t level, int32_t, int32_t, const ImpStroke& k) {
        if (level < 1500) batch.push_back(k);
    };
    OPImage scratch;
    OPImpressionistObserved(src, scratch, 250, 200, 10, 200, 128, false, {}, true, watch);
    ASSERT_GT(batch.size(), 300u);
    int64_t work = 0;
    // The cast makes the whole product 64-bit. For the big stroke below it would be 4 x 42 x 183 x
    // 42 = 1291248, and hundreds of strokes are added up.
    for (const ImpStroke& k : batch) work += 4 * int64_t(k.wy2) * k.steps * k.wx2;
    ASSERT_GE(work, 50000);

    // The second canvas is copied before either is painted, so both start from the same bytes.
    // Each environment is tied to its own canvas.
    OPImage banded = BusyPicture(200, 150), single = banded;
    const ImpEnv eb = MakeImpEnv(src, banded, 200), es = MakeImpEnv(src, single, 200);
    OPTeam team(0);
    ASSERT_EQ(team.Size(), 8);
    PaintStrokeBatch(team, batch, int32_t(batch.size()), work, eb);
    // One band over all rows, stroke after stroke in batch order, is the reference. Strokes
    // overlap, so the banded version must keep this order within each row to match.
    for (const ImpStroke& k : batch) PaintStrokeBand(k, es, 0, single.H);
    EXPECT_EQ(banded.Px, single.Px);
    // Without this, two canvases that were both left unpainted would pass as equal.
    EXPECT_NE(banded.Px, BusyPicture(200, 150).Px);
    // And one big stroke in bands.
    OPImage bigBanded = FlatPicture(200, 150, 255, 255, 255), bigSingle = bigBanded;
    ImpStroke k;
    k.x0 = 20, k.y0 = 30, k.x1 = 180, k.y1 = 120, k.w = 30, k.wx2 = 42, k.wy2 = 42;
    // hypot(160, 90) is 183.57, so the stroke has 183 steps, about one per pixel of its length.
    k.steps = int32_t(std::floor(std::hypot(160.0, 90.0)));
    k.R = 200, k.G = 90, k.B = 40, k.r2 = 255, k.g2 = 180, k.b2 = 80, k.Div2 = 2;
    k.CutJ = 70, k.CutY = 90, k.CutX = 100;
    // YHi is the last row itself, 149, while the band call below takes the row count, 150, as its
    // end.
    k.YLo = 0, k.YHi = 149;
    PaintStrokeNow(team, k, MakeImpEnv(src, bigBanded, 220));
    PaintStrokeBand(k, MakeImpEnv(src, bigSingle, 220), 0, 150);
    EXPECT_EQ(bigBanded.Px, bigSingle.Px);
}

TEST_F(Impressionist, ProgressZeroThenBelow100AfterEveryEvenLevel) {
    std::vector<int32_t> seen;
    OPImage dst;
    OPImpressionist(BusyPicture(80, 60), dst, 200, 60, 20, 100, 128, false,
                    [&](int32_t p, const OPImage&) { seen.push_back(p); }, true);
    // Levels 1830 down to 800: 516 even levels.
    ASSERT_EQ(seen.size(), 1u + 516u);
    EXPECT_EQ(seen.front(), 0);
    // The percentage counts from 1850 even though this run starts at 1830, so the first level
    // already reports 2000 div 1050 = 1 and not 0.
    EXPECT_EQ(seen[1], 20 * 100 / 1050);  // level 1830: (1850 - 1830) x 100 div (1850 - 800)
    for (size_t i = 1; i < seen.size(); ++i) {
        EXPECT_LT(seen[i], 100);
        EXPECT_GE(seen[i], seen[i - 1]);
    }
    // At level 800 the formula gives 1050 x 100 div 1050 = 100, but the reported value is held at
    // 99.
    EXPECT_EQ(seen.back(), 99);
}

TEST_F(Impressionist, SmallPicturesComeBackUnchanged) {
    // Two pixels in either direction are too few to paint: the source is copied and progress is
    // not called, not even with 0.
    for (const auto& [w, h] : {std::pair{2, 50}, std::pair{50, 2}}) {
        const OPImage src = BusyPicture(w, h);
        OPImage dst;
        int calls = 0;
        OPImpressionist(src, dst, 20, 50, 20, 130, 128, false, [&](int32_t, const OPImage&) { ++calls; }, true);
        EXPECT_EQ(dst.Px, src.Px);
        EXPECT_EQ(calls, 0);
    }
    // 3 x 3 is the smallest size that gets past that limit; the result must not be a plain white
    // canvas.
    const OPImage three = BusyPicture(3, 3);
    OPImage dst;
    OPImpressionist(three, dst, 20, 50, 20, 130, 128, false, {}, true);
    EXPECT_EQ(dst.W, 3);
    EXPECT_NE(dst.Px, FlatPicture(3, 3, 255, 255, 255).Px);
}

TEST_F(Impressionist, TheSameBytesForAnyTeamSizeTwiceAndForAConfiguredSeed) {
    SetCpuCountForTesting(8);
    const OPImage src = BusyPicture(160, 110);
    OPImage first;
    // Limit 1 must stay first in the list, because its output is the reference for the larger
    // teams.
    for (int limit : {1, 2, 8}) {
        SetThreadLimit(limit);
        OPImage out;
        OPImpressionist(src, out, 200, 200, 20, 130, 160, false, {}, true);
        if (limit == 1) first = out;
        else EXPECT_EQ(out.Px, first.Px) << "limit " << limit;
    }
    SetOPSeedHook([](int) { return 99; });
    OPImage a, b;
    OPImpressionist(src, a, 200, 200, 20, 130, 160, false, {}, true);
    OPImpressionist(src, b, 200, 200, 20, 130, 160, false, {}, true);
    EXPECT_EQ(a.Px, b.Px);
    // The configured seed must lead to another picture; equal bytes would mean that the hook had
    // no effect.
    EXPECT_NE(a.Px, first.Px);
}

TEST_F(Impressionist, EnlargeTriplesTheStrokes) {
    // The first stroke (level 1850, broad: width at least 20) from the same draws:
    // tripled, then held below the brush's height of 95.
    auto first = [](bool enlarge) {
        // Throwing the stroke out of the observer ends the run at the first one. The local wrapper
        // type makes sure that the catch below takes nothing but this throw.
        struct Seen {
            ImpStroke k;
        };
        ImpressionistObserver watch;
        watch.stroke = [&](int32_t, int32_t, int32_t, const ImpStroke& k) { throw Seen{k}; };
        OPImage dst;
        try {
            OPImpressionistObserved(BusyPicture(120, 90), dst, 255, 100, 20, 130, 128, enlarge, {}, false, watch);
        } catch (const Seen& seen) {
            return seen.k;
        }
        ADD_FAILURE() << "no stroke";
        return ImpStroke{};
    };
    const ImpStroke plain = first(false), large = first(true);
    ASSERT_GE(plain.w, 20);
    // A width of 20 becomes 60 and 31 becomes 93; from 32 on the tripled value exceeds 94 and is
    // held there.
    EXPECT_EQ(large.w, std::min(3 * plain.w, 94));
    EXPECT_EQ(large.Div2, plain.Div2);
    EXPECT_GT(large.steps, plain.steps);
}

TEST_F(Impressionist, AnExceptionFromProgressLeavesTheRunAndTheNextRunWorks) {
    SetCpuCountForTesting(8);
    SetThreadLimit(4);
    const OPImage src = BusyPicture(100, 80);
    int calls = 0;
    OPImage dst;
    EXPECT_THROW(OPImpressionist(src, dst, 220, 200, 20, 130, 128, false, [&](int32_t, const OPImage&) {
        // The first call reports 0 and each later one follows an even level, so call 150 comes
        // after level 1554. The run would go down to 4 x 220 = 880, so the throw lands in the
        // middle of it.
        if (++calls == 150) throw std::runtime_error("stop");
    }, true), std::runtime_error);
    OPImage again, reference;
    OPImpressionist(src, again, 220, 200, 20, 130, 128, false, {}, true);
    OPImpressionist(src, reference, 220, 200, 20, 130, 128, false, {}, true);
    EXPECT_EQ(again.Px, reference.Px);
}

TEST_F(Impressionist, ThroughTheBridgeTransparencyIsKeptAndTheOutputIsPremultiplied) {
    testing::FakeHost host;
    OldPaintingRenderers r;
    r.impressionist = &OPImpressionist;
    SetOldPaintingRenderers(r);
    QImage img(90, 70, QImage::Format_ARGB32);
    // Red reaches 252 while the upper half has alpha 100. Premultiplied, that red is about 99, so
    // a result left unmultiplied would break the limit checked below.
    for (int y = 0; y < 70; ++y)
        for (int x = 0; x < 90; ++x)
            img.setPixel(x, y, qRgba((x * 9) & 255, (y * 4) & 255, 120, y < 35 ? 100 : 255));
    QImage dest = MakeSurface(90, 70);
    RunOldPainting(MakeImage(img.convertToFormat(kPixelFormat)), dest, false, 310, 50, 50, 20, 130, 130, {}, false);
    for (int y = 0; y < 70; ++y)
        for (int x = 0; x < 90; ++x) {
            const uint32_t p = ConstRow(dest, y)[x];
            ASSERT_EQ(PixA(p), y < 35 ? 100u : 255u);
            ASSERT_LE(PixR(p), PixA(p));
            ASSERT_LE(PixG(p), PixA(p));
            ASSERT_LE(PixB(p), PixA(p));
        }
    // The registration outlives the test, so the empty set takes the renderer out again.
    SetOldPaintingRenderers({});
}


// A pause point that throws on its 40th call: an exception inside a team procedure.
std::atomic<int> g_pauses{0};
// A type of its own, so that EXPECT_THROW cannot be satisfied by some other exception from the
// run.
struct Stopped {};
void ThrowingPause() {
    // The atomic increment hands each caller a different number, so exactly one thread throws,
    // however many pause at once. Calls after the 40th return normally, which lets the other team
    // members finish.
    if (++g_pauses == 40) throw Stopped{};
}

TEST_F(Impressionist, AnExceptionInATeamProcedureLeavesTheRunAndTheNextRunWorks) {
    SetCpuCountForTesting(8);
    SetThreadLimit(4);
    const OPImage src = BusyPicture(100, 80);
    // Painted before the failure, so the last comparison shows that the stopped run left nothing
    // behind that changes a later picture.
    OPImage reference;
    OPImpressionist(src, reference, 220, 200, 20, 130, 128, false, {}, true);
    // The counter must be back at 0 before the hook is set; if it were already past 40, the throw
    // would not come.
    g_pauses = 0;
    SetOPPauseHook(&ThrowingPause);
    OPImage dst;
    EXPECT_THROW(OPImpressionist(src, dst, 220, 200, 20, 130, 128, false, {}, true), Stopped);
    SetOPPauseHook(nullptr);
    // Other threads can still reach pause points after the 40th call, so the count may end higher.
    EXPECT_GE(g_pauses.load(), 40);
    OPImpressionist(src, dst, 220, 200, 20, 130, 128, false, {}, true);
    EXPECT_EQ(dst.Px, reference.Px);
}

} // namespace
} // namespace tq
