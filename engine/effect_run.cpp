#include "engine/effect_run.h"

#include "core/debug_log.h"
#include "engine/effect_admission.h"
#include "engine/effect_dispatch.h"
#include "engine/engine_hooks.h"
#include "engine/kept_pictures.h"
#include "engine/picture_copy.h"
#include "engine/picture_decoding.h"
#include "engine/preview_caches.h"
#include "engine/texture_overlay.h"
#include "gfx/exceptions.h"
#include "gfx/image.h"
#include "gfx/main_thread.h"
#include "gfx/random.h"
#include "gfx/resample.h"
#include "gfx/vector_state.h"
#include "vector/pending_vector_result.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QThread>
#include <QThreadPool>

#include <cmath>
#include <condition_variable>
#include <exception>
#include <memory>
#include <new>

namespace tq {

std::atomic<int> RunningPreviewCount{0};
std::atomic<bool> RunDisplayStarted{false};

namespace {

std::recursive_mutex g_runLock;
bool g_closing = false;
int g_lastEffect = -1;
EffectParams g_lastParams{};

std::mutex g_workersMutex;
std::condition_variable g_workersCv;
int g_workers = 0;

thread_local LcgRandom t_runRandom;
thread_local std::unique_ptr<ScopedThreadRandom> t_runRandomScope;

qint64 DefaultClock() {
    static QElapsedTimer t = [] { QElapsedTimer e; e.start(); return e; }();
    return t.elapsed();
}
void DefaultSleep() { QThread::msleep(1); }
qint64 (*g_clock)() = DefaultClock;
void (*g_sleep)() = DefaultSleep;

// One run request, shared by the worker and its main-thread steps.
struct RunRequest {
    int effectNumber;
    EffectParams p;
    bool preview;
    int myGeneration = 0;
    EffectProc proc = nullptr;
    SharedPicture prevImage;
    int prevEffect = -1;
    EffectParams prevParams{};
    // A full run holds the end of the running state until its result is installed or
    // dropped (see FullRunResultPending); released once, on whichever way out.
    std::atomic<bool> holdsEnd{false};
};

std::atomic<int> g_pendingResults{0};

void HoldEnd(RunRequest& r) {
    if (!r.holdsEnd.exchange(true)) ++g_pendingResults;
}
void ReleaseEnd(RunRequest& r) {
    if (r.holdsEnd.exchange(false)) --g_pendingResults;
}

// Worker state shared with its main-thread steps.
struct WorkerState {
    SharedPicture localSource;
    double zoom = 1.0;
    int displayW = 0, displayH = 0;
    SharedPicture result;
};

bool Stale(const RunRequest& r) {
    return r.preview && HostGet(true, [&](IEffectHost& h) { return h.PreviewGeneration() != r.myGeneration; });
}

// Full run cancelled or engine closing: the current picture stays as displayed.
void KeepAsIs() {
    HostDo([](IEffectHost& h) {
        h.SaveHistorySnapshot();
        h.SetCurrentEffectNumber(-1);
        h.RedrawCanvas();
    });
}

// Runs on the worker: the texture is laid over the result and a preview scaled to the
// display here, so the main thread's steps stay short (a 12-megapixel overlay takes
// a noticeable part of a second). A failed overlay throws before anything is
// installed: the run fails and the picture stays.
void HandOver(const RunRequest& r, WorkerState& w) {
    StoredTexture tex;
    bool current = false, hosted = false;
    Synchronize([&] {
        hosted = HostGet(false, [&](IEffectHost& h) {
            tex = h.Texture();
            current = !r.preview || r.myGeneration == h.PreviewGeneration();
            return true;
        });
    });
    if (!hosted) return;
    if (current && tex.enabled && !tex.bitmap.isNull())
        ApplyTexture(w.result, tex.bitmap, static_cast<int>(std::nearbyint(tex.strength)), tex.scale);
    if (r.preview) {
        QColor background;
        bool show = false;
        Synchronize([&] {
            HostDo([&](IEffectHost& h) {
                show = r.myGeneration == h.PreviewGeneration() && h.HasPreviewBitmap();
                if (show) background = h.PreviewBackground();
            });
        });
        if (!show || w.displayW <= 0 || w.displayH <= 0) return;
        QImage shown = NewPicture(w.displayW, w.displayH);
        shown.fill(background);
        DrawImageTransformed(shown, *w.result,
                             QTransform::fromScale(double(w.displayW) / w.result->width(),
                                                   double(w.displayH) / w.result->height()),
                             ResampleFilter::Mitchell);
        Synchronize([&] {
            HostDo([&](IEffectHost& h) {
                if (r.myGeneration == h.PreviewGeneration()) h.ShowPreviewResult(shown);
            });
        });
        return;
    }
    Synchronize([&] {
        bool cancelled = false;
        HostDo([&](IEffectHost& h) {
            if (h.GetCancel()) {
                cancelled = true;
                h.SaveHistorySnapshot();
                h.SetCurrentEffectNumber(-1);
                return;
            }
            h.SetCurrentImage(w.result);
        });
        if (cancelled || !HasEffectHost()) return;
        TheVectorResult().CommitRun(r.effectNumber, w.result);
        HostDo([&](IEffectHost& h) {
            if (r.effectNumber == 309 || r.effectNumber == 506 || r.effectNumber == 507)
                h.NotePaletteKnifeResult(r.effectNumber, r.p);
            h.SaveHistorySnapshot();
            h.RedrawCanvas();
            h.SetCurrentEffectNumber(-1);
        });
    });
}

void Finish(RunRequest& r) {
    ReleaseEnd(r);
    bool close = false;
    HostDo([&](IEffectHost& h) {
        if (h.CurrentEffectNumber() == r.effectNumber) h.SetCurrentEffectNumber(-1);
        if (h.CurrentEffectNumber() == -1) h.UpdateProgressBar(101);
        close = h.CloseRequested();
        if (!close && r.effectNumber == 204 && h.SelectedEffectNumber() == 204 && h.SourceImage()) {
            h.EnablePreviewTimer(false);
            h.EnablePreviewTimer(true);
        }
    });
    // Closing tears the window down: nothing of ours may hold the host meanwhile.
    if (close) HostDoUnheld([](IEffectHost& h) { h.ClearCloseRequestAndClose(); });
}

// Class name and message of the exception in flight, as the failure message and
// the log show them.
QString FailureText(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::bad_alloc&) {
        return QStringLiteral("EOutOfMemory: Out of memory");
    } catch (const std::exception& e) {
        return QString::fromUtf8(ExceptionClassName(e)) + QStringLiteral(": ") + QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Exception: Unknown exception");
    }
}

QString WorkerPlace(const RunRequest& r, int generation) {
    return QString::asprintf("EffectWorker effect=%d preview=%s generation=%d", r.effectNumber,
                             r.preview ? "True" : "False", generation);
}

void LogFailure(const QString& where, const QString& why) {
    try {
        DebugLog(QStringLiteral("!! EXCEPTION in ") + where + QStringLiteral(": ") + why);
    } catch (...) {
    }
}

// Queued, not waited for: the main window's failure box (full runs only).
void QueueEffectFailed(const QString& why) {
    ForceQueue([why] { HostDoUnheld([&](IEffectHost& h) { h.EffectFailed(why); }); });
}

// Last resort after a step of a full run threw where no roll-back is planned: the
// run state goes back to idle so later runs are not refused for ever.
void ResetRunState(const RunRequest& r) {
    if (r.preview) return;
    try {
        Synchronize([&] {
            HostDo([&](IEffectHost& h) {
                if (h.CurrentEffectNumber() == r.effectNumber) h.SetCurrentEffectNumber(-1);
            });
        });
    } catch (...) {
    }
}

// Runs one of the worker's handler or final steps. Whatever it throws is logged and,
// for a full run, reported like a failed run; it never leaves the worker.
template <typename F>
void GuardedStep(const RunRequest& r, int generation, F&& step) {
    try {
        step();
    } catch (...) {
        const QString why = FailureText(std::current_exception());
        LogFailure(WorkerPlace(r, generation), why);
        if (r.preview) return;
        ResetRunState(r);
        try {
            QueueEffectFailed(why);
        } catch (...) {
        }
    }
}

// Roll back after a failed full run (main thread).
void RollBack(const RunRequest& r) {
    HostDo([&](IEffectHost& h) {
        if (r.prevImage && !h.ManualBrushOpen()) {
            h.SetCurrentImage(r.prevImage);
            {
                std::lock_guard<std::recursive_mutex> lock(g_runLock);
                g_lastEffect = r.prevEffect;
                g_lastParams = r.prevParams;
            }
            h.RedrawCanvas();
        }
        h.SetCurrentEffectNumber(-1);
    });
}

} // namespace

QSize PreviewCropExtent(QSize display, double zoom) {
    return QSize(static_cast<int>(std::nearbyint(display.width() / zoom)),
                 static_cast<int>(std::nearbyint(display.height() / zoom)));
}

namespace {

// The crop of step 4; false when the preview must stop.
bool ComputePreviewCrop(const RunRequest& r, WorkerState& w, QRect& crop) {
    const int sw = w.localSource->width(), sh = w.localSource->height();
    bool ok = true;
    QPoint start;
    int vw = 0, vh = 0;
    Synchronize([&] {
        HostDo([&](IEffectHost& h) {
            w.zoom = h.PreviewZoomFactor();
            const QSize d = h.PreviewDisplaySize();
            w.displayW = d.width();
            w.displayH = d.height();
            if (w.zoom <= 0) w.zoom = 1;
            const QSize extent = PreviewCropExtent(d, w.zoom);
            vw = extent.width();
            vh = extent.height();
            start = h.PreviewStart();
            if (start.x() > sw - vw) start.setX(std::max(sw - vw, 0));
            if (start.y() > sh - vh) start.setY(std::max(sh - vh, 0));
            if (start.x() < 0) start.setX(0);
            if (start.y() < 0) start.setY(0);
            h.SetPreviewStart(start);
        });
    });
    if (!ok || Stale(r)) return false;
    int cw = std::min(vw, sw - start.x());
    int ch = std::min(vh, sh - start.y());
    if (cw <= 0) cw = std::min(w.displayW, sw);
    if (ch <= 0) ch = std::min(w.displayH, sh);
    if (start.x() + cw > sw) cw = sw - start.x();
    if (start.y() + ch > sh) ch = sh - start.y();
    if (cw <= 0 || ch <= 0) return false;
    crop = QRect(start.x(), start.y(), cw, ch);
    EffectContext& ctx = ThreadEffectContext();
    ctx.visibleRect = QRect();
    if (r.effectNumber == 505) {
        const QRect wide = crop.adjusted(-96, -96, 96, 96).intersected(QRect(0, 0, sw, sh));
        ctx.visibleRect = crop.translated(-wide.topLeft());
        crop = wide;
    }
    return true;
}

void EffectWorker(std::shared_ptr<RunRequest> req) {
    RunRequest& r = *req;
    WorkerState w;
    EffectContext& ctx = ThreadEffectContext();
    ctx = EffectContext{};
    ctx.isPreview = r.preview;
    ctx.generation = r.myGeneration;
    try {
        [&] {
            Synchronize([&] { w.localSource = HostGet(SharedPicture(), [](IEffectHost& h) { return h.SourceImage(); }); });
            if (!w.localSource) return;
            if (r.preview ? (Stale(r) || IsEffectCancelled()) : IsEffectCancelled()) return;
            // A picture too small for the effect comes back as it was (never blank); one
            // too large for the memory left is refused before anything is allocated (the
            // source is held already).
            const bool keepAsItWas = BelowEffectMinimum(r.effectNumber, w.localSource->size());
            if (!r.preview && !keepAsItWas) {
                qint64 available = AvailableMemoryBytes();
                if (available >= 0) available += w.localSource->sizeInBytes();
                if (!EffectFitsInMemory(r.effectNumber, w.localSource->size(), available))
                    throw Exception("Image too large for available memory");
            }
            QImage dest;
            if (r.preview) {
                QRect crop;
                if (!ComputePreviewCrop(r, w, crop)) return;
                ctx.previewRect = crop;
                w.localSource = MakeSubset(w.localSource, crop);
                if (!w.localSource) return;
                if (Stale(r) || IsEffectCancelled()) return;
                dest = MakeSurface(crop.width(), crop.height());
            } else {
                dest = MakeSurface(w.localSource->width(), w.localSource->height());
            }
            if (dest.isNull()) return;
            if (r.preview ? (Stale(r) || IsEffectCancelled()) : IsEffectCancelled()) return;
            if ((r.effectNumber == 302 || r.effectNumber == 303 || r.effectNumber == 304 || r.effectNumber == 307) &&
                Hooks().prepareBrushSheet)
                Synchronize([&] { Hooks().prepareBrushSheet(r.effectNumber); });
            r.proc = FindEffectProc(r.effectNumber);
            if (!r.proc) return;
            bool closing;
            {
                std::lock_guard<std::recursive_mutex> lock(g_runLock);
                closing = g_closing;
            }
            if (closing) {
                if (!r.preview) Synchronize(KeepAsIs);
                return;
            }
            if (keepAsItWas) {
                CopyIntoSurface(dest, *w.localSource);
            } else {
                if (r.preview) RunningPreviewCount++;
                try {
                    PrepareEffectRun(r.preview);
                    SharedPicture kept = KeptPictureFor(r.effectNumber, r.preview);
                    r.proc(w.localSource, dest, r.p[0], r.p[1], r.p[2], r.p[3], r.p[4], r.preview);
                    MultiplyKeptPicture(kept, dest);
                } catch (...) {
                    EndEffectRun();
                    if (r.preview) RunningPreviewCount--;
                    throw;
                }
                EndEffectRun();
                if (r.preview) RunningPreviewCount--;
            }
            if (r.preview) {
                if (Stale(r) || IsEffectCancelled()) return;
            } else if (IsEffectCancelled()) {
                Synchronize(KeepAsIs);
                return;
            }
            w.result = MakeImage(dest);
            dest = QImage();
            if (r.preview && w.result && !ctx.visibleRect.isEmpty()) w.result = MakeSubset(w.result, ctx.visibleRect);
            if (!w.result) {
                if (r.preview) return;
                throw Exception("no result");
            }
            if (r.preview) {
                if (Stale(r) || IsEffectCancelled()) return;
            } else if (IsEffectCancelled()) {
                throw EAbort();
            }
            HandOver(r, w);
        }();
    } catch (const EAbort&) {
        if (!r.preview) GuardedStep(r, ctx.generation, [] { Synchronize(KeepAsIs); });
    } catch (...) {
        // Any other exception, of whatever type: log, roll back, report.
        const QString why = FailureText(std::current_exception());
        LogFailure(WorkerPlace(r, ctx.generation), why);
        if (!r.preview) {
            try {
                Synchronize([&] { RollBack(r); });
            } catch (...) {
                LogFailure(WorkerPlace(r, ctx.generation), FailureText(std::current_exception()));
                ResetRunState(r);
            }
            try {
                QueueEffectFailed(why);
            } catch (...) {
            }
        }
    }
    // Final steps, on every way out.
    if (!r.preview) GuardedStep(r, ctx.generation, [&] { Synchronize([&] { Finish(r); }); });
    GuardedStep(r, ctx.generation, [&] {
        Synchronize([&] {
            HostDo([&](IEffectHost& h) {
                if (!r.preview || r.myGeneration == h.PreviewGeneration()) h.HidePreviewPercent();
            });
        });
    });
    ctx = EffectContext{};  // pool threads are reused
}

// Counts a worker out when its task ends, however it ends.
struct WorkerCountGuard {
    WorkerCountGuard() = default;
    WorkerCountGuard(const WorkerCountGuard&) = delete;
    WorkerCountGuard& operator=(const WorkerCountGuard&) = delete;
    ~WorkerCountGuard() {
        std::lock_guard<std::mutex> lock(g_workersMutex);
        --g_workers;
        g_workersCv.notify_all();
    }
};

} // namespace

std::recursive_mutex& EffectRunLock() { return g_runLock; }

void SetLastEffect(int effectNumber, int p1, int p2, int p3, int p4, int p5) {
    std::lock_guard<std::recursive_mutex> lock(g_runLock);
    g_lastEffect = effectNumber;
    g_lastParams = {p1, p2, p3, p4, p5};
}
int LastEffectNumber() {
    std::lock_guard<std::recursive_mutex> lock(g_runLock);
    return g_lastEffect;
}
EffectParams LastEffectParams() {
    std::lock_guard<std::recursive_mutex> lock(g_runLock);
    return g_lastParams;
}

void AbortProcessing() {
    std::lock_guard<std::recursive_mutex> lock(g_runLock);
    g_closing = true;
}
bool EffectsClosing() {
    std::lock_guard<std::recursive_mutex> lock(g_runLock);
    return g_closing;
}

void PrepareEffectRun(bool preview) {
    if (!preview) {
        const qint64 t0 = g_clock();
        while (RunningPreviewCount.load() > 0 && g_clock() - t0 < 3000) g_sleep();
        // A whole run needs the memory the previews' analyses hold.
        ReleasePreviewCaches();
    }
    // Each run draws from its own generator so overlapping runs never race; the
    // process generator moves on so the next unseeded run differs.
    const uint32_t processSeed = StepProcessRandom();
    t_runRandom.seed = static_cast<uint32_t>(EffectSeed(static_cast<int>(processSeed)));
    if (!t_runRandomScope) t_runRandomScope = std::make_unique<ScopedThreadRandom>(&t_runRandom);
}

void EndEffectRun() { t_runRandomScope.reset(); }

void SetPreviewWaitClockForTesting(qint64 (*clock)(), void (*sleep1ms)()) {
    g_clock = clock ? clock : DefaultClock;
    g_sleep = sleep1ms ? sleep1ms : DefaultSleep;
}

bool FullRunResultPending() { return g_pendingResults.load() > 0; }

int ActiveEffectWorkers() {
    std::lock_guard<std::mutex> lock(g_workersMutex);
    return g_workers;
}

bool WaitForEffectWorkers(int timeoutMs) {
    QElapsedTimer t;
    t.start();
    for (;;) {
        if (ActiveEffectWorkers() == 0) return true;
        if (t.elapsed() >= timeoutMs) return false;
        if (IsMainThread() && QCoreApplication::instance()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        } else {
            std::unique_lock<std::mutex> lock(g_workersMutex);
            g_workersCv.wait_for(lock, std::chrono::milliseconds(10));
        }
    }
}

void ProcessEffect(int effectNumber, int p1, int p2, int p3, int p4, int p5, bool preview) {
    auto req = std::make_shared<RunRequest>();
    req->effectNumber = effectNumber;
    req->p = {p1, p2, p3, p4, p5};
    req->preview = preview;
    bool stop = false, noImage = false;
    HostDo([&](IEffectHost& h) {
        if (!h.CurrentImage()) {
            noImage = stop = true;
            return;
        }
        if (preview && h.CurrentEffectNumber() != -1) {
            h.EnablePreviewTimer(true);
            stop = true;
            return;
        }
        if (preview && !h.IsBackgroundWorkRunning()) h.SetCancel(false);
    });
    // Modal boxes hold nothing: their event loop may run anything meanwhile.
    if (noImage) HostDoUnheld([](IEffectHost& h) { h.ShowMessage(QStringLiteral("No image loaded")); });
    if (stop || !HasEffectHost()) return;
    if (!preview) {
        bool busy = false;
        {
            std::lock_guard<std::recursive_mutex> lock(g_runLock);
            HostDo([&](IEffectHost& h) {
                if (h.CurrentEffectNumber() != -1) {
                    busy = true;
                    return;
                }
                h.SetCurrentEffectNumber(effectNumber);
                HoldEnd(*req);
                req->prevImage = h.CurrentImage();
                req->prevEffect = g_lastEffect;
                req->prevParams = g_lastParams;
                SetLastEffect(effectNumber, p1, p2, p3, p4, p5);
                h.SetCancel(false);
                RunDisplayStarted = false;
                std::lock_guard<std::recursive_mutex> vectorLock(TheVectorResult().Lock());
                TheVectorResult().ArchiveAndEmpty();
                // A run's result replaces the one the slot describes: what the slot
                // keeps (a builder holds the last line halftone's per-pixel fields) goes
                // now rather than after this run, so the two never take memory together.
                TheVectorResult().ClearStrokeSlot();
            });
        }
        // The message is shown after the lock is left, so no worker waits on it meanwhile.
        if (busy) {
            HostDoUnheld([](IEffectHost& h) { h.ShowMessage(QStringLiteral("Please wait for the current effect to finish.")); });
            return;
        }
    }
    HostDo([&](IEffectHost& h) {
        if (preview) {
            req->myGeneration = h.IncrementPreviewGeneration();
        } else {
            h.EnablePreviewTimer(false);
            h.IncrementPreviewGeneration();
            req->myGeneration = 0;
        }
    });
    {
        std::lock_guard<std::recursive_mutex> lock(g_runLock);
        g_closing = false;
    }
    {
        std::lock_guard<std::mutex> lock(g_workersMutex);
        ++g_workers;
    }
    // Effect workers run on the global pool: Qt's anti-aliased painting is far faster
    // from one of its threads. QThread::create would serve too, but pool threads are
    // reused between previews. Nothing may leave the task: Qt's pool would end the
    // process.
    try {
        QThreadPool::globalInstance()->start([req] {
            ClearUpperVectorState();
            WorkerCountGuard counted;
            try {
                EffectWorker(req);
            } catch (...) {
                LogFailure(WorkerPlace(*req, 0), FailureText(std::current_exception()));
            }
            ReleaseEnd(*req);
        });
    } catch (...) {
        // The task never started: count it out and give the run state back.
        ReleaseEnd(*req);
        {
            std::lock_guard<std::mutex> lock(g_workersMutex);
            --g_workers;
            g_workersCv.notify_all();
        }
        if (!preview) HostDo([&](IEffectHost& h) { h.SetCurrentEffectNumber(-1); });
        throw;
    }
}

} // namespace tq
