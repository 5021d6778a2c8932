/*
 * Checks the services an effect calls while it runs: throttled progress and preview pushes,
 * cancellation, seeds, brush data, phase timing and the watercolour texture table. A push first
 * checks that its preview is still current, then consults the clock in LastProgressTick, and only
 * then reaches the host, which a living FakeHost stands for. Preview calls are counted after
 * processEvents has run, while progress values can be read at once. The context, clock, fixed seed
 * and brush data outlive a single test, so each test sets what it depends on, and several restore
 * the defaults at the end.
 */
#include "engine/effect_context.h"

#include "engine/fake_host.h"
#include "engine/picture_copy.h"
#include "gfx/exceptions.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <atomic>
#include <thread>
#include <vector>

using namespace tq;
using tq::testing::FakeHost;

namespace {
// Matches by prefix because a recorded call carries its arguments, as in "ShowPreviewPush 101".
// The shorter prefix "ShowPreview" therefore counts pushes and percentages together.
int Count(const QStringList& calls, const QString& prefix) {
    int n = 0;
    for (const QString& c : calls) n += c.startsWith(prefix) ? 1 : 0;
    return n;
}
} // namespace

TEST(Throttle, ProgressPushesObeyTheSharedClock) {
    FakeHost host;
    ThreadEffectContext() = EffectContext{};  // full run on this thread
    // Percent 0 and 100 always go through; 99 right after a push is dropped.
    LastProgressTick = TickCount32();
    SafeUpdateProgress(0);
    SafeUpdateProgress(99);
    SafeUpdateProgress(100);
    SafeUpdateProgress(50);
    EXPECT_EQ(host.progress, (QList<int>{0, 100}));
    // Reset to 0: the next push always goes through.
    LastProgressTick = 0;
    SafeUpdateProgress(42);
    EXPECT_EQ(host.progress.last(), 42);
}

TEST(Throttle, PreviewPushesAndPercentOnly) {
    FakeHost host;
    QImage surface = MakeSurface(10, 10);
    ThreadEffectContext() = EffectContext{};
    LastProgressTick = TickCount32();
    SafeUpdatePreview(&surface, 100);  // within 50 ms: dropped
    SafeUpdatePreview(&surface, 101);  // beyond 100: always
    QCoreApplication::processEvents();
    EXPECT_EQ(Count(host.Calls(), "ShowPreviewPush"), 1);
    EXPECT_TRUE(host.Calls().contains("ShowPreviewPush 101"));

    // Percentage only: needs 121 ms; no exception for the last percent.
    host.generation = 3;
    // The context's generation must equal the host's, here 3, or the call would raise EAbort
    // instead of reaching the throttle.
    ThreadEffectContext().isPreview = true;
    ThreadEffectContext().generation = 3;
    LastProgressTick = TickCount32();
    PreviewProgressOnly(100);
    QCoreApplication::processEvents();
    EXPECT_EQ(Count(host.Calls(), "ShowPreviewPercent"), 0);
    LastProgressTick = 0;
    PreviewProgressOnly(30);
    QCoreApplication::processEvents();
    EXPECT_EQ(Count(host.Calls(), "ShowPreviewPercent"), 1);
    // The context stays with this thread after the test, so a leftover preview flag and generation
    // could make a later push look stale.
    ThreadEffectContext() = EffectContext{};
}

TEST(Throttle, PreparedPreviewPushPreparesOnlyWhatIsShown) {
    struct Case {
        bool justPushed;  // the shared clock says a push happened just now
        int percent;
        bool host;
        bool shown;  // the push takes a picture, so the surface is prepared first
    };
    const Case cases[] = {
        {true, 50, true, false},   // throttled
        {false, 50, true, true},   // past the throttle
        {true, 0, true, true},     // the first push always goes through
        {true, 101, true, true},   // as does the last
        {false, 50, false, false}, // no window to show it
    };
    for (const Case& c : cases) {
        // A fresh host for each case starts with no recorded calls; a null pointer stands for
        // having no window.
        std::unique_ptr<FakeHost> host = c.host ? std::make_unique<FakeHost>() : nullptr;
        ThreadEffectContext() = EffectContext{};
        ThreadEffectContext().isPreview = true;
        QImage surface = MakeSurface(6, 4);
        surface.fill(0xFF000000u);
        LastProgressTick = c.justPushed ? TickCount32() : 0;
        int prepared = 0;
        // The surface is black until the callback paints it, so the colour of the pushed picture
        // shows that the copy was taken after preparation, and the counter shows whether the work
        // was spared.
        SafeUpdatePreviewPrepared(&surface, c.percent, [&] {
            ++prepared;
            surface.fill(0xFF336699u);
        });
        QCoreApplication::processEvents();
        const QString what = QStringLiteral("percent %1 host %2 just pushed %3").arg(c.percent).arg(c.host).arg(c.justPushed);
        EXPECT_EQ(prepared, c.shown ? 1 : 0) << what.toStdString();
        if (host) {
            EXPECT_EQ(host->progressPercent, c.percent) << what.toStdString();  // the percentage is always passed on
            EXPECT_EQ(Count(host->Calls(), "ShowPreviewPush"), c.shown ? 1 : 0) << what.toStdString();
            // The picture shows the prepared surface.
            if (c.shown) EXPECT_EQ(host->lastPush.pixel(5, 3), 0xFF336699u) << what.toStdString();
        }
    }
    ThreadEffectContext() = EffectContext{};
}

TEST(Throttle, PreviewPushWithoutMemoryForItsPictureIsDropped) {
    FakeHost host;
    QImage surface = MakeSurface(10, 10);
    ThreadEffectContext() = EffectContext{};
    // Makes just the next picture copy fail. Percent 101 passes the throttle regardless, so a
    // missing push can only come from the failed copy.
    FailPictureCopiesForTesting(1);
    LastProgressTick = 0;
    EXPECT_NO_THROW(SafeUpdatePreview(&surface, 101));  // the run goes on
    QCoreApplication::processEvents();
    EXPECT_EQ(Count(host.Calls(), "ShowPreviewPush"), 0);
    SafeUpdatePreview(&surface, 101);  // memory again: pushed
    QCoreApplication::processEvents();
    EXPECT_EQ(Count(host.Calls(), "ShowPreviewPush"), 1);
    FailPictureCopiesForTesting(0);
}

TEST(Throttle, StalePreviewRaisesBeforeAnythingElse) {
    FakeHost host;
    host.generation = 5;
    ThreadEffectContext().isPreview = true;
    // Generation 4 against the host's 5 marks this preview as overtaken by a newer one.
    ThreadEffectContext().generation = 4;
    QImage surface = MakeSurface(4, 4);
    LastProgressTick = 0;
    // Percent 0 would pass the throttle, so the exception shows that the cancellation check comes
    // before it.
    EXPECT_THROW(SafeUpdatePreview(&surface, 0), EAbort);
    EXPECT_THROW(PreviewProgressOnly(0), EAbort);
    EXPECT_THROW(SafeUpdateProgress(0), EAbort);
    QCoreApplication::processEvents();
    EXPECT_EQ(host.progress, (QList<int>{101}));  // progress pushes hide the bar first
    EXPECT_EQ(Count(host.Calls(), "ShowPreview"), 0);
    ThreadEffectContext() = EffectContext{};
}

TEST(Throttle, WithoutHostNothingIsCancelled) {
    ThreadEffectContext() = EffectContext{};
    EXPECT_FALSE(IsEffectCancelled());
    EXPECT_NO_THROW(CheckCancellation());
    EXPECT_NO_THROW(SafeUpdateProgress(50));
}

// Without a fixed seed the caller's own value is used and recorded; with one, 42 replaces both the
// caller's 5 and the space-fill default of 1969.
TEST(Seeds, FixedSeedWinsAndIsRecorded) {
    SetFixedSeed(false, 0);
    EXPECT_EQ(EffectSeed(5), 5);
    EXPECT_EQ(LastSeed(), 5);
    SetFixedSeed(true, 42);
    EXPECT_EQ(EffectSeed(5), 42);
    EXPECT_EQ(SpaceFillSeed(), 42);
    EXPECT_EQ(LastSeed(), 42);
    SetFixedSeed(false, 0);
    EXPECT_EQ(SpaceFillSeed(), 1969);
}

// Brush data belongs to the thread that set it; another thread gets an empty BrushWork rather than
// the publisher's.
TEST(BrushWork, OnlyThePublisherSeesIt) {
    BrushWork w;
    w.Dist = {0, 5, 10, 20};
    w.Cols = 2;
    w.Rows = 2;
    SetBrushWork(w);
    EXPECT_EQ(GetBrushWork().Dist.size(), 4u);
    BrushWork seen;
    std::thread other([&] { seen = GetBrushWork(); });
    other.join();
    EXPECT_TRUE(seen.Dist.empty());
    // Distances 0, 5 and 10 count as covered and 20 does not, giving 3 / 4. The limit is
    // inclusive: leaving out the 10 would give 0.5. With no distances at all the coverage is full.
    EXPECT_FLOAT_EQ(BrushWorkCoverage(w, 10), 0.75f);
    EXPECT_FLOAT_EQ(BrushWorkCoverage(BrushWork{}, 10), 1.0f);
    SetBrushWork(BrushWork{});
}

// Timing belongs to the thread that began it, and marks from other threads are ignored. The "rest"
// entry is added without a mark of that name.
TEST(PhaseTiming, MarksOnlyOnTheTimingThread) {
    BeginPhaseTiming();
    MarkPhase("load");
    std::thread other([] { MarkPhase("elsewhere"); });
    other.join();
    const QString text = EndPhaseTiming();
    EXPECT_TRUE(text.startsWith("load="));
    EXPECT_TRUE(text.contains("rest="));
    EXPECT_FALSE(text.contains("elsewhere"));
}

TEST(WatercolorTexels, SizesAndMean) {
    QImage one(1, 1, QImage::Format_ARGB32);
    one.fill(QColor(10, 0, 0));
    LoadWatercolorTexturePixels(one);
    EXPECT_TRUE(WatercolorTexels()->ready);
    // A single texel of 10 does not set the mean, which stays at 128, the value of texels no
    // texture covers. The 40 x 30 textures further down do set it.
    EXPECT_EQ(WatercolorTexels()->mean, 128);
    QImage big(2000, 1000, QImage::Format_ARGB32);
    big.fill(QColor(200, 0, 0));
    LoadWatercolorTexturePixels(big);
    EXPECT_EQ(WatercolorTexels()->mean, 200);
    // The table holds 1024 x 768 texels, so a larger picture is cut off there and fills it to the
    // last corner.
    EXPECT_EQ(WatercolorTexels()->At(1023, 767), 200);
    LoadWatercolorTexturePixels(QImage());
    EXPECT_FALSE(WatercolorTexels()->ready);
}

namespace {
QImage RedTexture(int red) {
    QImage t(40, 30, QImage::Format_ARGB32);
    t.fill(QColor(red, 0, 0));
    return t;
}
// A ready table from a uniform texture: every copied texel equals the mean, the rest 128.
bool Whole(const WatercolorTexelTable& t) {
    // A table that is not ready counts as whole, because a reader may look before the first load
    // has finished.
    if (!t.ready) return true;
    if (t.texels.size() != 1024u * 768u) return false;
    for (int x = 0; x < 40; ++x)
        for (int y = 0; y < 30; ++y)
            if (t.At(x, y) != t.mean) return false;
    // Column 40 is the first one beyond the texture, so it must still hold the filler value.
    return t.At(40, 0) == 128 && t.At(1023, 767) == 128;
}
} // namespace

// A load publishes a new table instead of writing into the current one, so an effect that fetched
// its table once keeps consistent texels for its whole run, even after the texture is unloaded.
TEST(WatercolorTexels, ATableInHandStaysWholeWhileAnotherLoads) {
    LoadWatercolorTexturePixels(RedTexture(50));
    const auto held = WatercolorTexels();
    LoadWatercolorTexturePixels(RedTexture(200));
    EXPECT_EQ(held->mean, 50);
    EXPECT_EQ(held->At(3, 4), 50);
    EXPECT_TRUE(held->ready);
    EXPECT_EQ(WatercolorTexels()->mean, 200);
    LoadWatercolorTexturePixels(QImage());
    EXPECT_EQ(held->At(3, 4), 50);
}

TEST(WatercolorTexels, LoadsFromSeveralThreadsGiveReadersWholeTables) {
    std::atomic<bool> stop{false};
    std::atomic<int> broken{0};
    std::vector<std::thread> loaders;
    for (int red : {50, 200})
        loaders.emplace_back([red] {
            for (int i = 0; i < 15; ++i) LoadWatercolorTexturePixels(RedTexture(red));
        });
    std::thread reader([&] {
        // The returned handle lives until the whole expression ends, so the table cannot go away
        // while Whole scans it. Texels of 50 beside a mean of 200 would reveal a half-replaced
        // table.
        while (!stop.load())
            if (!Whole(*WatercolorTexels())) ++broken;
    });
    for (auto& t : loaders) t.join();
    // Set only after both loaders have been joined, so the reader keeps checking for as long as
    // loads are going on.
    stop = true;
    reader.join();
    EXPECT_EQ(broken.load(), 0);
    // Either loader may finish last, so both means are valid, but no mixture of them is.
    const int mean = WatercolorTexels()->mean;
    EXPECT_TRUE(mean == 50 || mean == 200) << mean;
    EXPECT_TRUE(Whole(*WatercolorTexels()));
}
