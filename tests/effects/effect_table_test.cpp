// The effect table handed to the engine: every built effect reachable by its number.
#include "effects/effect_table.h"

#include "effects/classic/classic_painter_run.h"
#include "effects/classic/pop_art_run.h"
#include "effects/drawing/drawing_effects.h"
#include "effects/filterchain/filter_chain_run.h"
#include "effects/oldpaint/old_painting_entries.h"
#include "effects/oldpaint/painter_hooks.h"
#include "effects/painting/gouache_analysis.h"
#include "effects/painting/smooth_cost_memo.h"
#include "effects/stylize/cartoon_smoothing_cache.h"
#include "effects/stylize/space_fill_analysis_cache.h"
#include "effects/vectorize/vectorize_moment_cache.h"
#include "engine/effect_context.h"
#include "engine/effect_dispatch.h"
#include "engine/preview_caches.h"
#include "gfx/image.h"
#include "gfx/picture_id.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>

namespace tq {
namespace {

// Compares function addresses, so a number wired to another effect's routine fails even when that
// routine would run without error. The number is streamed into each message because the loop
// shares one assertion line.
TEST(EffectTable, TheEngineFindsEveryDrawingEffectByItsNumber) {
    const struct {
        int number;
        EffectProc proc;
    } expected[] = {
        {100, PencilSketch}, {101, Pencil6}, {102, DynamicPencil}, {103, Crosshatch}, {104, PenHatch},
        {200, blackandwhiteInk}, {201, Stippling}, {202, MarkerRenderingEffect}, {203, ComicPrintHalftone},
        {204, PenSketch},
    };
    // EXPECT rather than ASSERT lets the loop go on after a mismatch, so one run reports each
    // wrong number.
    for (const auto& e : expected) EXPECT_EQ(FindEffectProc(e.number), e.proc) << e.number;
    // Numbers without a routine (yet, or ever) find none.
    for (int number : {0, 99, 105, 199, 205, 399, 900, 999}) EXPECT_EQ(FindEffectProc(number), nullptr) << number;
}

// These entries are checked one by one against the routine's own address, so swapping two
// neighbours, say 310 and 311, fails on both lines.
TEST(EffectTable, TheLaterPaintersAndTheFilterChainAreFoundByNumber) {
    EXPECT_EQ(FindEffectProc(309), &PaletteKnife);
    EXPECT_EQ(FindEffectProc(310), &OldImpressionist);
    EXPECT_EQ(FindEffectProc(311), &OldWatercolor);
    EXPECT_EQ(FindEffectProc(312), &OldBrushstrokes);
    // No list item: reached by number only (headless, scripts, batch).
    EXPECT_EQ(FindEffectProc(612), &ChainWatercolor);
    EXPECT_EQ(FindEffectProc(613), &ChainIllustration);
    // Abstract, Modern art, Classic oil and the classic painter styles.
    EXPECT_EQ(FindEffectProc(507), &classic::ClassicPainterEffect<507>);
    // Each template argument makes a separate function, so the number in the table must agree with
    // the one in the instantiation: an entry 508 holding the 507 instance would be caught here.
    EXPECT_EQ(FindEffectProc(508), &classic::ClassicPainterEffect<508>);
    EXPECT_EQ(FindEffectProc(600), &classic::ClassicPainterEffect<600>);
    EXPECT_EQ(FindEffectProc(605), &classic::ClassicPainterEffect<605>);
    EXPECT_EQ(FindEffectProc(610), &classic::ClassicPainterEffect<610>);
    EXPECT_EQ(FindEffectProc(611), &classic::ClassicPainterEffect<611>);
    // The pop-art print, by number only, through the same bridge.
    EXPECT_EQ(FindEffectProc(614), &classic::ClassicPainterEffect<614>);
}

// Walks the table itself instead of looking numbers up, since a lookup returns a single routine
// and so cannot reveal a second entry with the same number.
TEST(EffectTable, EachNumberOnceWithARoutine) {
    std::set<int> seen;
    for (const EffectTableEntry& e : BuiltInEffectTable()) {
        // insert().second is false when the number was already in the set, which is how a
        // duplicate shows.
        EXPECT_TRUE(seen.insert(e.number).second) << "listed twice: " << e.number;
        EXPECT_NE(e.proc, nullptr) << e.number;
    }
}

} // namespace
} // namespace tq

namespace tq {
namespace {

// A pause hook that only counts its calls.
std::atomic<int> g_pauseCalls{0};
// Atomic, so the count stays exact whichever thread reaches a pause point.
void CountPause() { g_pauseCalls.fetch_add(1); }

TEST(EffectTable, InstallingTheTableHandsThePaintersTheEngineSeedAndPauseGate) {
    // Both hooks get a known other value before the install, so the checks below pass only if
    // InstallBuiltInEffects replaced them, not because an earlier test had already set them.
    SetOPSeedHook(nullptr);
    SetOPPauseHook(&CountPause);
    InstallBuiltInEffects();
    EXPECT_EQ(OPPauseHook(), &WaitWhilePaused);
    SetFixedSeed(false, 0);
    // With no fixed seed the painter's own seed comes back unchanged; once 77 is fixed, the same
    // argument 1969 yields 77.
    EXPECT_EQ(OPSeed(1969), 1969);
    SetFixedSeed(true, 77);
    EXPECT_EQ(OPSeed(1969), 77);
    // The fixed seed is global state, so it is switched off again for the tests that follow.
    SetFixedSeed(false, 0);
    OPPausePoint();  // not paused: returns at once
    // A count of zero shows that the pause point above no longer reached CountPause.
    EXPECT_EQ(g_pauseCalls.load(), 0);
}

TEST(EffectTable, ReleasingThePreviewCachesEmptiesWhatEveryEffectKept) {
    InstallBuiltInEffects();
    // Compared as sets, so the order of registration does not matter, but a missing or an extra
    // clear function fails. An effect that registers a new preview cache needs its function added
    // to the expected set.
    const std::set<PreviewCacheClear> installed(InstalledPreviewCaches().begin(), InstalledPreviewCaches().end());
    const std::set<PreviewCacheClear> expected = {ClearCartoonSmoothing, ClearGouacheAnalysis,
                                                  ClearSmoothCostMemo,   ClearSpaceFillAnalysis,
                                                  ClearMomentCache,      classic::ForgetPopArtAnalysis};
    EXPECT_EQ(installed, expected);

    QImage pixels(24, 16, kPixelFormat);
    pixels.fill(0xFF336699u);
    const SharedPicture picture = MakeImage(pixels);
    // Fills the caches directly, without running an effect. The values 40, false, 5 and 15 are
    // parts of the keys, so the lookups below must repeat them; the contour holds 24 * 16 = 384
    // bytes, one per pixel.
    KeepCartoonSmoothing(picture, 40, pixels);
    KeepGouacheAnalysis(picture, MakeGouacheAnalysis(pixels, false));
    KeepGouacheContour(picture, 5, std::make_shared<const std::vector<uint8_t>>(24 * 16, uint8_t(1)));
    const std::string key = MomentCacheKey(PictureId(picture), 15);
    StoreMomentCache(key, std::make_shared<const ColourMoments>());
    // The entries must be found before the release, otherwise the checks after it would pass on
    // caches that never held anything. ASSERT stops the test in that case.
    ASSERT_FALSE(FindCartoonSmoothing(picture, 40).isNull());
    ASSERT_TRUE(FindGouacheAnalysis(picture, false));
    ASSERT_TRUE(FindGouacheContour(picture, 5));
    ASSERT_TRUE(LookUpMomentCache(key));

    // One call has to empty all of the caches filled above, by way of the installed clear
    // functions. The others in the expected set are covered by the set comparison alone.
    ReleasePreviewCaches();
    EXPECT_TRUE(FindCartoonSmoothing(picture, 40).isNull());
    EXPECT_FALSE(FindGouacheAnalysis(picture, false));
    EXPECT_FALSE(FindGouacheContour(picture, 5));
    EXPECT_FALSE(LookUpMomentCache(key));
}

} // namespace
} // namespace tq
