/*
 * Connects effect code on worker threads with the window: cancellation, pausing, progress and
 * preview pictures pass through here, beside small stores for seeds, phase times, brush work and
 * the watercolour table. The effect context is thread-local, while the throttle clock, the pause
 * gate and the stores are shared by all threads. Progress calls check for cancellation, waiting
 * out a pause, and raise EAbort when the run is over; then they drop pushes that come too soon and
 * queue the others for the host.
 */
#include "engine/effect_context.h"

#include "engine/effect_host.h"
#include "engine/picture_copy.h"
#include "gfx/exceptions.h"
#include "gfx/main_thread.h"

#include <QElapsedTimer>
#include <QThread>

#include <condition_variable>
#include <memory>
#include <mutex>

namespace tq {

namespace {
thread_local EffectContext t_context;

std::mutex g_pauseMutex;
std::condition_variable g_pauseCv;
// Atomic so that workers can test it cheaply without the mutex; it is changed under the mutex, so
// a waiter cannot miss the wake-up between its test and its sleep.
std::atomic<bool> g_paused{false};

std::atomic<bool> g_fixedSeedOn{false};
std::atomic<int> g_fixedSeed{0};
std::atomic<int> g_lastSeed{0};

std::mutex g_phaseMutex;
QString g_phaseText;
qint64 g_phaseLast = 0;
Qt::HANDLE g_phaseThread = nullptr;

std::mutex g_brushMutex;
BrushWork g_brushWork;
Qt::HANDLE g_brushThread = nullptr;

// The published watercolour table: replaced whole, never changed in place, so a
// reader's table stays complete while another thread loads a new one.
std::mutex g_texelMutex;
std::shared_ptr<const WatercolorTexelTable>& PublishedTexels() {
    // Starts as an empty table rather than a null pointer, so readers can look at it before any
    // texture was loaded.
    static std::shared_ptr<const WatercolorTexelTable> table = std::make_shared<const WatercolorTexelTable>();
    return table;
}

qint64 NowMs() {
    static QElapsedTimer timer = [] { QElapsedTimer t; t.start(); return t; }();
    return timer.elapsed();
}

void QueueProgressBar(int percent) {
    // The run's serial is taken now, not when the queued call executes, so the host can tell which
    // run the percentage belongs to.
    const uint64_t run = HostGet(uint64_t{0}, [](IEffectHost& h) { return h.RunSerial(); });
    Queue([percent, run] { HostDo([&](IEffectHost& h) { h.UpdateProgressBarOfRun(percent, run); }); });
}

bool PreviewIsStale() {
    const EffectContext& c = t_context;
    if (!c.isPreview) return false;
    return HostGet(false, [&](IEffectHost& h) { return h.PreviewGeneration() != c.generation; });
}
} // namespace

std::atomic<uint32_t> LastProgressTick{0};

// Offset so that a throttle clock reset to 0 always lets the next push through.
uint32_t TickCount32() { return static_cast<uint32_t>(NowMs()) + 1000000u; }

EffectContext& ThreadEffectContext() { return t_context; }
QRect CurrentPreviewRect() { return t_context.previewRect; }

void SetEffectPaused(bool paused) {
    std::lock_guard<std::mutex> lock(g_pauseMutex);
    g_paused = paused;
    if (!paused) g_pauseCv.notify_all();
}
bool EffectsPaused() { return g_paused.load(); }

void WaitWhilePaused() {
    // The main thread never waits here, since it is the one that has to end the pause.
    if (!g_paused.load() || IsMainThread()) return;
    // The main thread shows the pause dialog meanwhile.
    const PoolThreadLoan loan;
    std::unique_lock<std::mutex> lock(g_pauseMutex);
    g_pauseCv.wait(lock, [] { return !g_paused.load(); });
}

bool IsEffectCancelled() {
    WaitWhilePaused();
    if (!HasEffectHost()) return false;
    const EffectContext& c = t_context;
    // A preview has no cancel flag of its own: it is over as soon as the host's generation has
    // moved on from the one it was started with.
    if (c.isPreview) return HostGet(false, [&](IEffectHost& h) { return h.PreviewGeneration() != c.generation; });
    // The window's GetCancel waits at the pause gate itself: wait here instead, with
    // the host let go, whenever a pause came in after the wait above.
    for (;;) {
        bool asked = false, cancelled = false;
        HostDo([&](IEffectHost& h) {
            // The main thread is let through because WaitWhilePaused returns at once for it, and
            // the loop would spin.
            if (g_paused.load() && !IsMainThread()) return;
            asked = true;
            cancelled = h.GetCancel();
        });
        // Not asked can mean a new pause or a host that has gone. Without a host the answer is
        // false; otherwise the pause is waited out and the question put again.
        if (asked || !HasEffectHost()) return cancelled;
        WaitWhilePaused();
    }
}

// Ends the effect by exception, so code that calls this must release what it holds while
// unwinding.
void CheckCancellation() {
    if (!IsEffectCancelled()) return;
    if (!t_context.isPreview) QueueProgressBar(101);
    throw EAbort();
}

void SafeUpdateProgress(int percent) {
    if (IsEffectCancelled()) {
        QueueProgressBar(101);
        throw EAbort();
    }
    const uint32_t now = TickCount32();
    // The unsigned difference stays right when the tick counter wraps. After a push at tick 1000,
    // a call at 1040 is dropped and one at 1051 passes; the start and the end of a run are let
    // through regardless.
    if (now - LastProgressTick.load() > 50u || percent > 99 || percent <= 0) {
        LastProgressTick = now;
        if (HasEffectHost()) QueueProgressBar(percent);
    }
}

namespace {

void UpdatePreview(const QImage* surface, int percent, const std::function<void()>* prepare) {
    if (PreviewIsStale()) throw EAbort();
    if (IsEffectCancelled()) throw EAbort();
    // Set on each call, ahead of the throttle, so the host's percentage stays current even when no
    // picture is pushed.
    HostDo([&](IEffectHost& h) { h.SetProgressPercent(percent); });
    const uint32_t interval = t_context.isPreview ? 120u : 50u;
    const uint32_t now = TickCount32();
    if (!(now - LastProgressTick.load() > interval || percent > 100 || percent <= 0)) return;
    LastProgressTick = now;
    if (!surface || surface->isNull() || !HasEffectHost()) return;
    // Runs only for a push that passed the throttle, so costly preparation is not done for dropped
    // ones.
    if (prepare) (*prepare)();
    // A copy of its own now: the worker keeps drawing into its surface.
    const QRect vis = t_context.visibleRect;
    // QRect::right() is the last column inside: a visible part at x = 100, 200 wide, has right() =
    // 299 and needs a surface 300 wide. If it does not fit, the whole surface is copied.
    const bool part = !vis.isEmpty() && surface->width() >= vis.right() + 1 && surface->height() >= vis.bottom() + 1;
    const QImage snap = TryCopyPixels(*surface, part ? vis : QRect());
    if (snap.isNull()) return;  // no memory for the picture: this push is dropped, the run goes on
    const int gen = t_context.generation;
    const bool preview = t_context.isPreview;
    Queue([snap, percent, gen, preview] {
        HostDo([&](IEffectHost& h) {
            // Tested again here because a newer preview may have started while the push was
            // waiting in the queue.
            if (preview && gen != h.PreviewGeneration()) return;
            if (!h.HasPreviewBitmap()) return;
            h.ShowPreviewPush(snap, percent);
        });
    });
}

} // namespace

void SafeUpdatePreview(const QImage* surface, int percent) { UpdatePreview(surface, percent, nullptr); }

void SafeUpdatePreviewPrepared(const QImage* surface, int percent, const std::function<void()>& prepare) {
    UpdatePreview(surface, percent, &prepare);
}

void PreviewProgressOnly(int percent) {
    if (PreviewIsStale()) throw EAbort();
    if (IsEffectCancelled()) throw EAbort();
    const uint32_t now = TickCount32();
    // No percentage is exempt here, so even the last one is dropped if it comes within 121 ms of
    // another push.
    if (now - LastProgressTick.load() < 121u) return;
    LastProgressTick = now;
    HostDo([&](IEffectHost& h) { h.SetProgressPercent(percent); });
    const int gen = t_context.generation;
    if (!HasEffectHost()) return;
    Queue([percent, gen] {
        HostDo([&](IEffectHost& h) {
            if (gen == h.PreviewGeneration()) h.ShowPreviewPercent(percent);
        });
    });
}

// Both branches check for cancellation and can raise EAbort, even though the picture is complete.
// A full run reports 100 and then 101 on the bar and pushes no picture.
void FinalEffectPush(const QImage& dest, bool preview) {
    if (preview) {
        LastProgressTick = 0;
        SafeUpdatePreview(&dest, 101);
    } else {
        SafeUpdateProgress(100);
        if (HasEffectHost()) QueueProgressBar(101);
    }
}

void ShowEffectImage(const SharedPicture& image, int percent) {
    HostDo([&](IEffectHost& h) {
        if (h.Destroying()) return;
        // With the manual brush open the current image is left alone; a negative percent leaves
        // the progress bar as it is.
        if (!h.ManualBrushOpen()) {
            h.SetCurrentImage(image);
            h.RedrawCanvas();
        }
        if (percent >= 0) h.UpdateProgressBar(percent);
    });
}

// A full run gets its own size at offset 0. A preview gets the size of the whole source and the
// place where its crop starts; without a host or source the defaults set first remain.
void PreviewFrame(bool preview, int width, int height, int& ox, int& oy, int& fw, int& fh) {
    ox = oy = 0;
    fw = width;
    fh = height;
    if (!preview) return;
    Synchronize([&] {
        HostDo([&](IEffectHost& h) {
            SharedPicture src = h.SourceImage();
            if (!src) return;
            fw = src->width();
            fh = src->height();
            const QPoint s = h.PreviewStart();
            ox = s.x();
            oy = s.y();
        });
    });
}

void SetFixedSeed(bool on, int seed) {
    // The seed is stored before the switch, so a thread that sees the switch turned on also finds
    // the new seed.
    g_fixedSeed = seed;
    g_fixedSeedOn = on;
}
bool FixedSeedOn() { return g_fixedSeedOn.load(); }
int FixedSeed() { return g_fixedSeed.load(); }
int LastSeed() { return g_lastSeed.load(); }

// Passes the caller's seed through unless a fixed one is on, and remembers the outcome: with 7
// fixed, EffectSeed(1969) returns 7 and LastSeed() gives 7.
int EffectSeed(int seed) {
    const int result = g_fixedSeedOn.load() ? g_fixedSeed.load() : seed;
    g_lastSeed = result;
    return result;
}
int SpaceFillSeed() { return EffectSeed(1969); }
int GraphicsSeedHook(int seed) { return EffectSeed(seed); }

void BeginPhaseTiming() {
    std::lock_guard<std::mutex> lock(g_phaseMutex);
    g_phaseText.clear();
    g_phaseLast = NowMs();
    g_phaseThread = QThread::currentThreadId();
}

void MarkPhase(const QString& name) {
    std::lock_guard<std::mutex> lock(g_phaseMutex);
    // Calls from threads other than the one that began the timing are ignored, so parallel work
    // cannot mix its marks into the text.
    if (g_phaseThread != QThread::currentThreadId()) return;
    const qint64 now = NowMs();
    g_phaseText += QStringLiteral("%1=%2 ").arg(name).arg(now - g_phaseLast);
    g_phaseLast = now;
}

QString EndPhaseTiming() {
    // Must come before the lock, as MarkPhase takes the same non-recursive mutex.
    MarkPhase(QStringLiteral("rest"));
    std::lock_guard<std::mutex> lock(g_phaseMutex);
    g_phaseThread = nullptr;
    return g_phaseText;
}

void SetBrushWork(const BrushWork& work) {
    std::lock_guard<std::mutex> lock(g_brushMutex);
    g_brushWork = work;
    // Work without distances clears the owner. Other threads than the owner get an empty
    // BrushWork, which BrushWorkCoverage counts as full coverage.
    g_brushThread = work.Dist.empty() ? nullptr : QThread::currentThreadId();
}

BrushWork GetBrushWork() {
    std::lock_guard<std::mutex> lock(g_brushMutex);
    if (g_brushThread && g_brushThread == QThread::currentThreadId()) return g_brushWork;
    return {};
}

float BrushWorkCoverage(const BrushWork& work, int threshold) {
    if (work.Dist.empty()) return 1.0f;
    int n = 0;
    // The threshold itself counts as covered: distances 0, 3, 9 and 12 with a threshold of 3 give
    // 0.5.
    for (int d : work.Dist) n += d <= threshold ? 1 : 0;
    return static_cast<float>(n) / static_cast<float>(work.Dist.size());
}

void LoadWatercolorTexturePixels(const QImage& texture) {
    auto table = std::make_shared<WatercolorTexelTable>();  // not ready
    const QImage tex = texture.isNull() || texture.width() == 0 || texture.height() == 0
                           ? QImage()
                           : texture.convertToFormat(kPixelFormat);
    if (!tex.isNull()) {  // a texture that cannot be read leaves no table
        // Stored column by column with a fixed height of 768, so x = 2, y = 5 is entry 1541.
        // Places a smaller texture does not reach keep 128, and larger ones are cut off.
        table->texels.assign(1024 * 768, 128);
        const int maxX = std::min(tex.width() - 1, 1023), maxY = std::min(tex.height() - 1, 767);
        uint64_t sum = 0;
        for (int y = 0; y <= maxY; ++y) {
            const uint32_t* row = ConstRow(tex, y);
            for (int x = 0; x <= maxX; ++x) {
                const uint8_t r = PixR(row[x]);
                table->texels[static_cast<size_t>(x) * 768 + y] = r;
                sum += r;
            }
        }
        // Averages only the pixels read, not the 128 filling; a texture one pixel wide or high
        // gets 128 instead.
        table->mean = (maxX < 1 || maxY < 1) ? 128 : static_cast<int>(sum / (uint64_t(maxX + 1) * (maxY + 1)));
        table->ready = true;
    }
    // The table is complete by now, so the lock covers just the exchange of the pointer.
    std::lock_guard<std::mutex> lock(g_texelMutex);
    PublishedTexels() = std::move(table);
}

std::shared_ptr<const WatercolorTexelTable> WatercolorTexels() {
    std::lock_guard<std::mutex> lock(g_texelMutex);
    return PublishedTexels();
}

} // namespace tq
