#include "engine/effect_run.h"

#include "engine/effect_context.h"
#include "engine/effect_dispatch.h"
#include "engine/fake_host.h"
#include "engine/kept_pictures.h"
#include "engine/picture_copy.h"
#include "gfx/exceptions.h"
#include "gfx/random.h"
#include "vector/pending_vector_result.h"

#include <gtest/gtest.h>

#include <QSet>
#include <QThread>

#include <atomic>
#include <chrono>
#include <future>
#include <new>
#include <stdexcept>
#include <thread>

using namespace tq;
using tq::testing::FakeHost;

namespace {

constexpr int kTestEffect = 990;
// Bound for workers to end: generous, a sanitized run on a busy machine is slow.
constexpr int kWorkerBoundMs = 120000;
std::atomic<int> g_started{0};
std::atomic<bool> g_release{false};

void FillGrey(const SharedPicture&, QImage& dest, int, int, int, int, int, bool) {
    g_started++;
    dest.fill(QColor(128, 128, 128));
}
// Waits inside the routine until released (checking for a stale preview meanwhile).
void Slow(const SharedPicture&, QImage& dest, int, int, int, int, int, bool) {
    g_started++;
    while (!g_release.load()) {
        CheckCancellation();
        QThread::msleep(1);
    }
    dest.fill(Qt::red);
}
void Fails(const SharedPicture&, QImage&, int, int, int, int, int, bool) { throw Exception("boom"); }

SharedPicture Picture(int w, int h, QColor c) {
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
        WaitForEffectWorkers(kWorkerBoundMs);
        SetTestEffectProc(kTestEffect, nullptr);
    }
    void Drain() { ASSERT_TRUE(WaitForEffectWorkers(kWorkerBoundMs)); QCoreApplication::processEvents(); }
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
    EXPECT_EQ(LastEffectParams(), (EffectParams{1, 2, 3, 4, 5}));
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
    const SharedPicture before = host.current;
    SetTestEffectProc(kTestEffect, Fails);
    ProcessEffect(kTestEffect, 1, 1, 1, 1, 1, false);
    Drain();
    EXPECT_EQ(host.current, before);
    EXPECT_EQ(LastEffectNumber(), 7);
    EXPECT_EQ(LastEffectParams(), (EffectParams{9, 9, 9, 9, 9}));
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
    const SharedPicture before = host.current;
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
void RecordRect(const SharedPicture&, QImage&, int, int, int, int, int, bool) {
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
        ASSERT_TRUE(WaitForEffectWorkers(kWorkerBoundMs));
        SetTestEffectProc(c.effect, nullptr);
        EXPECT_EQ(g_seenRect, c.expectedPreviewRect) << c.effect << " " << c.start.x();
        EXPECT_EQ(g_seenVisible, c.expectedVisible) << c.effect;
        QCoreApplication::processEvents();
    }
}

namespace {
std::atomic<bool> g_inside{false};
// Asks the main thread for something while the host is being removed.
void HandsOverLate(const SharedPicture&, QImage&, int, int, int, int, int, bool) {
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
    EXPECT_TRUE(WaitForEffectWorkers(kWorkerBoundMs));
    SetTestEffectProc(kTestEffect, nullptr);
}

// ---- Exceptions never leave a worker -------------------------------------------

namespace {
void ThrowsInt(const SharedPicture&, QImage&, int, int, int, int, int, bool) { throw 42; }
void ThrowsStd(const SharedPicture&, QImage&, int, int, int, int, int, bool) { throw std::runtime_error("odd"); }
void ThrowsBadAlloc(const SharedPicture&, QImage&, int, int, int, int, int, bool) { throw std::bad_alloc(); }
// Cancels its own full run, so the run ends through "keep as is".
void CancelsItself(const SharedPicture&, QImage&, int, int, int, int, int, bool) {
    HostDo([](IEffectHost& h) { h.SetCancel(true); });
    CheckCancellation();
}

struct ThrowCase {
    const char* name;
    EffectProc proc;
    const char* why;  // the failure message's text in parentheses
};
} // namespace

TEST_F(EffectRunTest, AnyExceptionOfAnEffectRollsBackAndCountsTheWorkerOut) {
    const ThrowCase cases[] = {
        {"int", ThrowsInt, "Exception: Unknown exception"},
        {"std", ThrowsStd, "Exception: odd"},
        {"bad_alloc", ThrowsBadAlloc, "EOutOfMemory: Out of memory"},
    };
    for (const ThrowCase& c : cases) {
        SetLastEffect(7, 9, 8, 7, 6, 5);
        host.failures.clear();
        const SharedPicture before = host.current;
        SetTestEffectProc(kTestEffect, c.proc);
        ProcessEffect(kTestEffect, 1, 1, 1, 1, 1, false);
        Drain();
        EXPECT_EQ(ActiveEffectWorkers(), 0) << c.name;
        EXPECT_EQ(host.current, before) << c.name;
        EXPECT_EQ(LastEffectNumber(), 7) << c.name;
        EXPECT_EQ(LastEffectParams(), (EffectParams{9, 8, 7, 6, 5})) << c.name;
        EXPECT_EQ(host.currentEffect, -1) << c.name;
        EXPECT_EQ(host.failures, QStringList{c.why}) << c.name;

        // A preview fails silently.
        ProcessEffect(kTestEffect, 1, 1, 1, 1, 1, true);
        Drain();
        EXPECT_EQ(ActiveEffectWorkers(), 0) << c.name;
        EXPECT_EQ(host.failures.size(), 1) << c.name;
        EXPECT_TRUE(host.previewResults.isEmpty()) << c.name;
    }
}

namespace {
// A main window whose named step throws something that is not a std::exception.
class ThrowingHost : public FakeHost {
public:
    QString throwIn;
    void Maybe(const char* step) {
        if (throwIn == QLatin1String(step)) throw 7;
    }
    void SaveHistorySnapshot() override { Maybe("SaveHistorySnapshot"); FakeHost::SaveHistorySnapshot(); }
    void RedrawCanvas() override { Maybe("RedrawCanvas"); FakeHost::RedrawCanvas(); }
    void UpdateProgressBar(int p) override { Maybe("UpdateProgressBar"); FakeHost::UpdateProgressBar(p); }
    void HidePreviewPercent() override { Maybe("HidePreviewPercent"); FakeHost::HidePreviewPercent(); }
};

struct StepCase {
    const char* step;    // the host call that throws
    EffectProc proc;
    bool preview;
    const char* firstFailure;  // nullptr: no failure message
};
} // namespace

TEST(EffectWorkerSteps, AStepOfTheMainWindowThatThrowsNeitherKillsNorStrandsTheWorker) {
    const StepCase cases[] = {
        {"HidePreviewPercent", FillGrey, false, "Exception: Unknown exception"},  // final step
        {"HidePreviewPercent", FillGrey, true, nullptr},
        {"UpdateProgressBar", FillGrey, false, "Exception: Unknown exception"},   // finish
        {"RedrawCanvas", Fails, false, "Exception: boom"},                        // roll-back
        {"SaveHistorySnapshot", CancelsItself, false, "Exception: Unknown exception"},  // keep as is
    };
    for (const StepCase& c : cases) {
        ThrowingHost host;
        host.source = Picture(60, 40, Qt::white);
        host.current = Picture(60, 40, Qt::blue);
        host.throwIn = c.step;
        SetTestEffectProc(kTestEffect, c.proc);
        ProcessEffect(kTestEffect, 0, 0, 0, 0, 0, c.preview);
        ASSERT_TRUE(WaitForEffectWorkers(kWorkerBoundMs)) << c.step;
        QCoreApplication::processEvents();  // the queued failure box
        EXPECT_EQ(ActiveEffectWorkers(), 0) << c.step;
        EXPECT_EQ(host.currentEffect, -1) << c.step;  // later runs are not refused
        if (c.firstFailure) {
            ASSERT_FALSE(host.failures.isEmpty()) << c.step;
            EXPECT_EQ(host.failures.first(), c.firstFailure) << c.step;
        } else {
            EXPECT_TRUE(host.failures.isEmpty()) << c.step;
        }
        SetTestEffectProc(kTestEffect, nullptr);
    }
}

// ---- Texture overlay at the hand-over and memory that cannot be had ------------

namespace {
QImage Stripes(int w, int h) {
    QImage t(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) t.setPixel(x, y, (x % 2) ? 0xFFFFFFFFu : 0xFF000000u);
    return t;
}
// Number of different pixel values in row y.
int DistinctInRow(const QImage& img, int y) {
    QSet<QRgb> seen;
    for (int x = 0; x < img.width(); ++x) seen.insert(img.pixel(x, y));
    return seen.size();
}
// A newer preview is asked for just as this one hands over.
class HostMakingPreviewsStale : public FakeHost {
public:
    StoredTexture Texture() override {
        IncrementPreviewGeneration();
        return FakeHost::Texture();
    }
};
} // namespace

TEST_F(EffectRunTest, TextureIsLaidOverFullRunsAndCurrentPreviews) {
    SetTestEffectProc(kTestEffect, FillGrey);
    // Switched off: the grey result stays flat.
    host.texture = StoredTexture{false, Stripes(8, 8), 100, 1.0f};
    ProcessEffect(kTestEffect, 0, 0, 0, 0, 0, true);
    Drain();
    ASSERT_EQ(host.previewResults.size(), 1);
    EXPECT_EQ(DistinctInRow(host.previewResults[0], 10), 1);

    // Switched on: light and dark stripes over the grey, in the preview...
    host.texture.enabled = true;
    ProcessEffect(kTestEffect, 0, 0, 0, 0, 0, true);
    Drain();
    ASSERT_EQ(host.previewResults.size(), 2);
    EXPECT_GT(DistinctInRow(host.previewResults[1], 10), 1);

    // ...and in the installed full-run picture.
    ProcessEffect(kTestEffect, 0, 0, 0, 0, 0, false);
    Drain();
    ASSERT_TRUE(host.current);
    EXPECT_EQ(host.current->size(), QSize(200, 150));
    EXPECT_GT(DistinctInRow(*host.current, 10), 1);
    EXPECT_EQ(qAlpha(host.current->pixel(3, 3)), 255);
}

TEST(EffectRunTexture, AStalePreviewShowsNothing) {
    HostMakingPreviewsStale host;
    host.source = Picture(60, 40, Qt::white);
    host.current = host.source;
    host.texture = StoredTexture{true, Stripes(8, 8), 100, 1.0f};
    SetTestEffectProc(kTestEffect, FillGrey);
    ProcessEffect(kTestEffect, 0, 0, 0, 0, 0, true);
    ASSERT_TRUE(WaitForEffectWorkers(kWorkerBoundMs));
    QCoreApplication::processEvents();
    EXPECT_TRUE(host.previewResults.isEmpty());
    EXPECT_EQ(host.Calls().count("HidePreviewPercent"), 0);  // not current any more
    SetTestEffectProc(kTestEffect, nullptr);
}

TEST_F(EffectRunTest, NoMemoryForTheTextureKeepsThePictureAndFailsTheRun) {
    SetLastEffect(7, 1, 2, 3, 4, 5);
    const SharedPicture before = host.current;
    host.texture = StoredTexture{true, Stripes(8, 8), 100, 1.0f};
    SetTestEffectProc(kTestEffect, FillGrey);
    FailPictureCopiesForTesting(1);
    ProcessEffect(kTestEffect, 0, 0, 0, 0, 0, false);
    Drain();
    FailPictureCopiesForTesting(0);
    EXPECT_EQ(host.current, before);
    EXPECT_EQ(host.failures, QStringList{"EOutOfMemory: Out of memory"});
    EXPECT_EQ(host.currentEffect, -1);
    EXPECT_EQ(LastEffectNumber(), 7);
    EXPECT_EQ(host.historySnapshots, 0);

    // A preview shows nothing and ends quietly.
    FailPictureCopiesForTesting(1);
    ProcessEffect(kTestEffect, 0, 0, 0, 0, 0, true);
    Drain();
    FailPictureCopiesForTesting(0);
    EXPECT_TRUE(host.previewResults.isEmpty());
    EXPECT_EQ(host.current, before);
    EXPECT_EQ(host.failures.size(), 1);
}

TEST_F(EffectRunTest, NoMemoryToLayStrokesOverTheKeptPictureFailsTheRun) {
    constexpr int kPencil = 100;  // keeps the picture under its strokes
    SetTestEffectProc(kPencil, FillGrey);
    const SharedPicture before = host.current;
    FailPictureCopiesForTesting(1);
    ProcessEffect(kPencil, 0, 0, 0, 0, 0, false);
    Drain();
    FailPictureCopiesForTesting(0);
    SetTestEffectProc(kPencil, nullptr);
    EXPECT_EQ(host.current, before);
    EXPECT_EQ(host.failures, QStringList{"EOutOfMemory: Out of memory"});
    EXPECT_EQ(host.currentEffect, -1);
}

// ---- The host is free while boxes are up --------------------------------------

namespace {
// Every box of this window checks, from another thread, that the host can be
// installed again meanwhile: nothing holds it while the box is up.
class BoxCheckingHost : public FakeHost {
public:
    QList<bool> hostFreeInBox;
    std::vector<std::future<void>> installs;

    void CheckFree() {
        installs.push_back(std::async(std::launch::async, [this] { SetEffectHost(this); }));
        hostFreeInBox << (installs.back().wait_for(std::chrono::seconds(120)) == std::future_status::ready);
    }
    void ShowMessage(const QString& t) override {
        FakeHost::ShowMessage(t);
        CheckFree();
    }
    void EffectFailed(const QString& why) override {
        FakeHost::EffectFailed(why);
        CheckFree();
    }
};
} // namespace

TEST(EffectHostLock, NothingHoldsTheHostWhileABoxIsUp) {
    BoxCheckingHost host;
    host.source = Picture(60, 40, Qt::white);

    host.current = nullptr;  // "No image loaded"
    ProcessEffect(kTestEffect, 0, 0, 0, 0, 0, false);

    host.current = host.source;
    host.currentEffect = 400;  // "Please wait ..."
    ProcessEffect(kTestEffect, 0, 0, 0, 0, 0, false);
    host.currentEffect = -1;

    SetTestEffectProc(kTestEffect, Fails);  // the failure box
    ProcessEffect(kTestEffect, 0, 0, 0, 0, 0, false);
    ASSERT_TRUE(WaitForEffectWorkers(kWorkerBoundMs));
    QCoreApplication::processEvents();
    SetTestEffectProc(kTestEffect, nullptr);

    for (auto& f : host.installs) f.wait();
    EXPECT_EQ(host.messages.size(), 2);
    EXPECT_EQ(host.failures.size(), 1);
    EXPECT_EQ(host.hostFreeInBox, (QList<bool>{true, true, true}));
}

TEST(EffectHostLock, ClearingFromInsideAHostCallDoesNotWaitForItself) {
    FakeHost host;
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> cleared = done->get_future();
    std::thread([done] {
        HostDo([](IEffectHost&) { SetEffectHost(nullptr); });
        done->set_value();
    }).detach();  // left behind only when the clear deadlocks: the test fails then
    ASSERT_EQ(cleared.wait_for(std::chrono::seconds(120)), std::future_status::ready);
    EXPECT_FALSE(HasEffectHost());
}

TEST(EffectHostLock, ClearingWaitsForACallOnAnotherThread) {
    FakeHost host;
    std::atomic<bool> inside{false}, cleared{false}, sawSwitch{false}, sawClearReturn{true};
    std::thread caller([&] {
        HostDo([&](IEffectHost&) {
            inside = true;
            // Once the host is switched off, the clear is waiting for this call.
            const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(120);
            while (detail::HostUnlocked() != nullptr && std::chrono::steady_clock::now() < giveUp)
                std::this_thread::yield();
            sawSwitch = detail::HostUnlocked() == nullptr;
            sawClearReturn = cleared.load();
        });
    });
    while (!inside.load()) std::this_thread::yield();
    std::thread clearer([&] {
        SetEffectHost(nullptr);
        cleared = true;
    });
    caller.join();
    clearer.join();
    EXPECT_TRUE(sawSwitch.load());  // new calls find no host at once
    EXPECT_FALSE(sawClearReturn.load());
    EXPECT_TRUE(cleared.load());
}

namespace {

// Leaves a vector result behind after a full run, as the effects with vector output do
// on their thread.
void LeavesRegions(const SharedPicture&, QImage& dest, int, int, int, int, int, bool preview) {
    dest.fill(Qt::green);
    if (preview) return;
    std::vector<VectorRegion> regions(1);
    regions[0].Color = 0xFF00FF00u;
    TheVectorResult().StoreVectorResult(RegionList(std::move(regions)), {}, dest.width(), dest.height(), 0, 1,
                                        VectorDrawMode{}, false);
}

// What the stroke slot held while the effect ran.
std::atomic<bool> g_slotHeldDuringRun{false};
void NotesTheSlot(const SharedPicture&, QImage& dest, int, int, int, int, int, bool) {
    g_slotHeldDuringRun = static_cast<bool>(TheVectorResult().StrokeSlot().VectStrokeSource);
    dest.fill(Qt::gray);
}

void StoreStartingResult() {
    std::vector<VectorRegion> regions(1);
    regions[0].Color = 0xFFFF0000u;
    TheVectorResult().StoreVectorResult(RegionList(std::move(regions)), {}, 200, 150, 0, 1, VectorDrawMode{}, false);
}

} // namespace

// A full run archives the pending vector result and empties it before the effect
// runs; its committed picture owns what the effect left, or nothing.
TEST_F(EffectRunTest, FullRunArchivesTheVectorResultAndOwnsWhatTheEffectLeaves) {
    PendingVectorResult& vector = TheVectorResult();
    vector.Reset();
    StoreStartingResult();
    const int before = vector.BaseStamp();
    vector.SetStrokeSlot(VectorStrokeSlot{host.current, vector.State().VectRegions, nullptr, true, 1.0f});
    SetTestEffectProc(kTestEffect, FillGrey);
    ProcessEffect(kTestEffect, 0, 0, 0, 0, 0, false);
    Drain();
    EXPECT_FALSE(vector.HasContent());
    EXPECT_EQ(vector.BaseStamp(), 0);
    EXPECT_FALSE(vector.Owner());
    ASSERT_EQ(vector.Archive().size(), 1u);
    EXPECT_EQ(vector.Archive()[0].BaseStamp, before);
    EXPECT_FALSE(vector.StrokeSlot().VectStrokeSource);  // another effect's result: the slot goes

    SetTestEffectProc(kTestEffect, LeavesRegions);
    ProcessEffect(kTestEffect, 0, 0, 0, 0, 0, false);
    Drain();
    ASSERT_TRUE(host.current);
    EXPECT_EQ(vector.Owner(), host.current);
    EXPECT_TRUE(vector.VectorResultMatchesImage(host.current));

    // A preview leaves the pending result alone.
    ProcessEffect(kTestEffect, 0, 0, 0, 0, 0, true);
    Drain();
    EXPECT_EQ(vector.Owner(), host.current);

    // The slot of an earlier run is dropped when a full run starts, not after it: the
    // two runs' data never take memory together. A preview leaves it alone.
    const VectorStrokeSlot kept{host.current, vector.State().VectRegions, nullptr, true, 1.0f};
    vector.SetStrokeSlot(kept);
    SetTestEffectProc(kTestEffect, NotesTheSlot);
    ProcessEffect(kTestEffect, 0, 0, 0, 0, 0, true);
    Drain();
    EXPECT_TRUE(g_slotHeldDuringRun.load());
    ProcessEffect(kTestEffect, 0, 0, 0, 0, 0, false);
    Drain();
    EXPECT_FALSE(g_slotHeldDuringRun.load());
    vector.Reset();
}
