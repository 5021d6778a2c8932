#include "engine/effect_run.h"

#include "engine/effect_context.h"
#include "engine/effect_dispatch.h"
#include "engine/fake_host.h"
#include "gfx/exceptions.h"
#include "gfx/random.h"

#include <gtest/gtest.h>

#include <QThread>

#include <atomic>

using namespace tq;
using tq::testing::FakeHost;

namespace {

constexpr int kTestEffect = 990;
std::atomic<int> g_started{0};
std::atomic<bool> g_release{false};

void FillGrey(const ISkImage&, QImage& dest, int, int, int, int, int, bool) {
    g_started++;
    dest.fill(QColor(128, 128, 128));
}
// Waits inside the routine until released (checking for a stale preview meanwhile).
void Slow(const ISkImage&, QImage& dest, int, int, int, int, int, bool) {
    g_started++;
    while (!g_release.load()) {
        CheckCancellation();
        QThread::msleep(1);
    }
    dest.fill(Qt::red);
}
void Fails(const ISkImage&, QImage&, int, int, int, int, int, bool) { throw Exception("boom"); }

ISkImage Picture(int w, int h, QColor c) {
    QImage img = MakeSurface(w, h);
    img.fill(c);
    return MakeImage(img);
}

class EffectRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_started = 0;
        g_release = false;
        host.source = Picture(200, 150, Qt::white);
        host.current = Picture(200, 150, Qt::blue);
        SetLastEffect(-1, 0, 0, 0, 0, 0);
    }
    void TearDown() override {
        g_release = true;
        WaitForEffectWorkers(10000);
        SetTestEffectProc(kTestEffect, nullptr);
    }
    void Drain() { ASSERT_TRUE(WaitForEffectWorkers(10000)); QCoreApplication::processEvents(); }
    FakeHost host;
};

} // namespace

TEST_F(EffectRunTest, OnlyTheLatestOfTwoPreviewsIsShown) {
    SetTestEffectProc(kTestEffect, Slow);
    ProcessEffect(kTestEffect, 1, 2, 3, 4, 5, true);
    ProcessEffect(kTestEffect, 1, 2, 3, 4, 5, true);
    g_release = true;
    Drain();
    EXPECT_EQ(host.previewResults.size(), 1);
    EXPECT_EQ(host.previewResults[0].size(), host.display);
}

TEST_F(EffectRunTest, PreviewDuringFullRunStartsNothing) {
    host.currentEffect = 400;  // a full run (or frame operation) is active
    SetTestEffectProc(kTestEffect, FillGrey);
    ProcessEffect(kTestEffect, 0, 0, 0, 0, 0, true);
    Drain();
    EXPECT_EQ(g_started.load(), 0);
    EXPECT_EQ(host.timerEnables, 1);
    EXPECT_EQ(host.generation.load(), 0);
}

TEST_F(EffectRunTest, FullRunInstallsResultWithOneSnapshot) {
    SetTestEffectProc(kTestEffect, FillGrey);
    ProcessEffect(kTestEffect, 1, 2, 3, 4, 5, false);
    Drain();
    ASSERT_TRUE(host.current);
    EXPECT_EQ(host.current->pixel(5, 5), QColor(128, 128, 128).rgba());
    EXPECT_EQ(host.historySnapshots, 1);
    EXPECT_EQ(host.currentEffect, -1);
    EXPECT_EQ(LastEffectNumber(), kTestEffect);
    EXPECT_EQ(LastEffectParams(), (TEffectParams{1, 2, 3, 4, 5}));
    EXPECT_TRUE(host.progress.contains(101));
}

TEST_F(EffectRunTest, SecondFullRunIsRefusedWithMessage) {
    SetTestEffectProc(kTestEffect, Slow);
    ProcessEffect(kTestEffect, 0, 0, 0, 0, 0, false);
    ProcessEffect(kTestEffect, 0, 0, 0, 0, 0, false);
    EXPECT_EQ(host.messages, QStringList{"Please wait for the current effect to finish."});
    g_release = true;
    Drain();
}

TEST_F(EffectRunTest, NoPictureShowsMessage) {
    host.current = nullptr;
    ProcessEffect(kTestEffect, 0, 0, 0, 0, 0, false);
    EXPECT_EQ(host.messages, QStringList{"No image loaded"});
    EXPECT_EQ(host.currentEffect, -1);
}

TEST_F(EffectRunTest, FailingEffectRollsBack) {
    SetLastEffect(7, 9, 9, 9, 9, 9);
    const ISkImage before = host.current;
    SetTestEffectProc(kTestEffect, Fails);
    ProcessEffect(kTestEffect, 1, 1, 1, 1, 1, false);
    Drain();
    EXPECT_EQ(host.current, before);
    EXPECT_EQ(LastEffectNumber(), 7);
    EXPECT_EQ(host.currentEffect, -1);
    EXPECT_EQ(host.failures, QStringList{"Exception: boom"});
    EXPECT_EQ(host.historySnapshots, 0);
}

TEST_F(EffectRunTest, FailingEffectWithManualBrushOpenKeepsPicture) {
    SetLastEffect(7, 9, 9, 9, 9, 9);
    host.manualBrush = true;
    SetTestEffectProc(kTestEffect, Fails);
    ProcessEffect(kTestEffect, 1, 1, 1, 1, 1, false);
    Drain();
    EXPECT_EQ(LastEffectNumber(), kTestEffect);  // not restored
    EXPECT_EQ(host.currentEffect, -1);
    EXPECT_EQ(host.failures.size(), 1);
}

TEST_F(EffectRunTest, UnknownNumbersEndSilently) {
    for (int n : {99, 615}) {
        host.progress.clear();
        ProcessEffect(n, 0, 0, 0, 0, 0, false);
        Drain();
        EXPECT_EQ(host.currentEffect, -1) << n;
        EXPECT_TRUE(host.progress.contains(101)) << n;
    }
    EXPECT_EQ(host.historySnapshots, 0);
    EXPECT_TRUE(host.messages.isEmpty());
    EXPECT_TRUE(host.failures.isEmpty());
}

TEST_F(EffectRunTest, CancelKeepsPictureAsIsWithOneSnapshot) {
    SetTestEffectProc(kTestEffect, Slow);
    const ISkImage before = host.current;
    ProcessEffect(kTestEffect, 0, 0, 0, 0, 0, false);
    while (g_started.load() == 0) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    host.cancel = true;
    Drain();
    EXPECT_EQ(host.current, before);
    EXPECT_EQ(host.historySnapshots, 1);
    EXPECT_EQ(host.currentEffect, -1);
    EXPECT_TRUE(host.messages.isEmpty());
    EXPECT_TRUE(host.failures.isEmpty());
}

TEST_F(EffectRunTest, PauseBlocksWorkersButNotTheMainThread) {
    SetTestEffectProc(kTestEffect, Slow);
    ProcessEffect(kTestEffect, 0, 0, 0, 0, 0, false);
    while (g_started.load() == 0) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    SetEffectPaused(true);
    g_release = true;
    EXPECT_FALSE(IsEffectCancelled());  // main thread: returns at once while paused
    EXPECT_FALSE(WaitForEffectWorkers(200));  // the worker waits at its next check
    EXPECT_EQ(host.currentEffect, kTestEffect);
    SetEffectPaused(false);
    Drain();
    EXPECT_EQ(host.currentEffect, -1);
    EXPECT_EQ(host.historySnapshots, 1);
}

TEST_F(EffectRunTest, CloseRequestedDuringRunClosesWhenItEnds) {
    SetTestEffectProc(kTestEffect, FillGrey);
    host.closeRequested = true;
    ProcessEffect(kTestEffect, 0, 0, 0, 0, 0, false);
    Drain();
    EXPECT_EQ(host.closes, 1);
}

namespace {
qint64 g_fakeNow = 0;
qint64 FakeClock() { return g_fakeNow; }
void FakeSleep() { g_fakeNow += 1; }
} // namespace

TEST(PrepareEffectRun, FullRunWaitsForPreviewsAtMost3000ms) {
    SetPreviewWaitClockForTesting(FakeClock, FakeSleep);
    g_fakeNow = 0;
    RunningPreviewCount = 1;
    PrepareEffectRun(false);
    EndEffectRun();
    EXPECT_EQ(g_fakeNow, 3000);
    g_fakeNow = 0;
    PrepareEffectRun(true);  // a preview never waits
    EndEffectRun();
    EXPECT_EQ(g_fakeNow, 0);
    RunningPreviewCount = 0;
    SetPreviewWaitClockForTesting(nullptr, nullptr);
}

TEST(PrepareEffectRun, FixedSeedSeedsTheRunGenerator) {
    SetFixedSeed(true, 42);
    PrepareEffectRun(true);
    EXPECT_EQ(GetRandSeed(), 42u);
    const int a = Random(1000);
    EndEffectRun();
    PrepareEffectRun(true);
    EXPECT_EQ(Random(1000), a);
    EndEffectRun();
    SetFixedSeed(false, 0);
    EXPECT_EQ(LastSeed(), 42);
}

// Crop geometry: the preview start is clamped and the crop cut to the picture.
struct CropCase {
    QSize source;
    QSize display;
    double zoom;
    QPoint start;
    int effect;
    QRect expectedPreviewRect;
    QRect expectedVisible;
};

namespace {
QRect g_seenRect, g_seenVisible;
void RecordRect(const ISkImage&, QImage&, int, int, int, int, int, bool) {
    g_seenRect = CurrentPreviewRect();
    g_seenVisible = ThreadEffectContext().visibleRect;
}
} // namespace

TEST(PreviewCrop, GeometryTable) {
    const CropCase cases[] = {
        // fits entirely
        {{200, 150}, {100, 80}, 1.0, {10, 10}, 990, QRect(10, 10, 100, 80), QRect()},
        // scrolled past the right and bottom edges: clamped
        {{200, 150}, {100, 80}, 1.0, {180, 120}, 990, QRect(100, 70, 100, 80), QRect()},
        // picture smaller than the view: the whole picture
        {{60, 40}, {100, 80}, 1.0, {0, 0}, 990, QRect(0, 0, 60, 40), QRect()},
        // zoomed in: the view covers fewer source pixels
        {{200, 150}, {100, 80}, 2.0, {0, 0}, 990, QRect(0, 0, 50, 40), QRect()},
        // vectorize near the top-left corner: the margin is clipped to the picture
        {{400, 300}, {100, 80}, 1.0, {10, 20}, 505, QRect(0, 0, 206, 196), QRect(10, 20, 100, 80)},
        // vectorize in the middle: 96 pixels on every side
        {{600, 500}, {100, 80}, 1.0, {200, 200}, 505, QRect(104, 104, 292, 272), QRect(96, 96, 100, 80)},
    };
    for (const CropCase& c : cases) {
        FakeHost host;
        host.source = MakeImage([&] { QImage i = MakeSurface(c.source.width(), c.source.height()); i.fill(Qt::white); return i; }());
        host.current = host.source;
        host.display = c.display;
        host.zoom = c.zoom;
        host.previewStart = c.start;
        g_seenRect = QRect();
        SetTestEffectProc(c.effect, RecordRect);
        ProcessEffect(c.effect, 0, 0, 0, 0, 0, true);
        ASSERT_TRUE(WaitForEffectWorkers(10000));
        SetTestEffectProc(c.effect, nullptr);
        EXPECT_EQ(g_seenRect, c.expectedPreviewRect) << c.effect << " " << c.start.x();
        EXPECT_EQ(g_seenVisible, c.expectedVisible) << c.effect;
        QCoreApplication::processEvents();
    }
}

namespace {
std::atomic<bool> g_inside{false};
// Asks the main thread for something while the host is being removed.
void HandsOverLate(const ISkImage&, QImage&, int, int, int, int, int, bool) {
    g_inside = true;
    while (!g_release.load()) QThread::msleep(1);
    int ox, oy, fw, fh;
    PreviewFrame(true, 10, 10, ox, oy, fw, fh);
}
} // namespace

TEST(EffectHost, RemovingTheHostServesPendingHandOvers) {
    g_release = false;
    g_inside = false;
    auto* host = new FakeHost;
    host->source = MakeImage([] { QImage i = MakeSurface(50, 50); i.fill(Qt::white); return i; }());
    host->current = host->source;
    SetTestEffectProc(kTestEffect, HandsOverLate);
    ProcessEffect(kTestEffect, 0, 0, 0, 0, 0, true);
    while (!g_inside.load()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    g_release = true;
    delete host;  // clears the host while the worker may be inside a hand-over
    EXPECT_TRUE(WaitForEffectWorkers(10000));
    SetTestEffectProc(kTestEffect, nullptr);
}
