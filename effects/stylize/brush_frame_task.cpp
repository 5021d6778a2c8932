/*
 * Runs the framing as a background job of the window. AddBrushstrokesFrame marks the window busy
 * and starts RunFrameTask on the pool; that thread fetches its pictures inside one Synchronize,
 * paints outside it, and hands both results over in another. A last Synchronize follows success,
 * cancellation and failure alike and ends the worker that AddBrushstrokesFrame began.
 */
#include "effects/stylize/brush_frame_task.h"

#include "core/picture_repository.h"
#include "effects/stylize/brush_frame.h"
#include "engine/effect_context.h"
#include "engine/effect_host.h"
#include "gfx/exceptions.h"
#include "gfx/main_thread.h"
#include "gfx/random.h"

#include <QThreadPool>

#include <exception>
#include <mutex>

namespace tq {

namespace {

constexpr int kFrameOperation = 900;

// Guards `g_hook`, which is read on the pool thread.
std::mutex g_hookMutex;
std::function<void()> g_hook;

// Needs a non-null pointer, as rethrowing an empty one is undefined. std::bad_alloc is caught
// first because it derives from std::exception.
QString ErrorText(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::bad_alloc&) {
        return QStringLiteral("Out of memory");
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unknown exception");
    }
}

void RunFrameTask(uint32_t borderColor, int borderWidth, int brushSize, uint32_t seed) {
    uint32_t lastTick = 0;
    bool firstReport = true;
    const auto progress = [&](int percent) {
        const uint32_t now = TickCount32();
        // Unsigned subtraction survives a wrap of the counter: from 0xFFFFFFF0 to 0x50 is 96
        // ticks, so that report is dropped.
        if (!firstReport && now - lastTick < 101u) return;
        firstReport = false;
        lastTick = now;
        Queue([percent] { HostDo([percent](IEffectHost& h) { h.UpdateProgressBar(percent); }); });
    };
    Queue([] { HostDo([](IEffectHost& h) { h.UpdateProgressBar(0); }); });
    try {
        {
            std::function<void()> hook;
            {
                std::lock_guard<std::mutex> lock(g_hookMutex);
                // Copied under the lock and called outside it, so a hook may itself set another
                // hook without a deadlock.
                hook = g_hook;
            }
            if (hook) hook();
        }
        SharedPicture picture, source, atlas;
        // Writes the locals by reference, which relies on Synchronize returning after the call has
        // run. The shared pointers then keep the pictures alive while painting.
        Synchronize([&] {
            HostDo([&](IEffectHost& h) {
                picture = h.CurrentImage();
                source = h.SourceImage();
            });
            if (std::shared_ptr<PictureRepository> form = Repository()) atlas = form->TemplateMatchingBrushes.Get();
        });
        if (picture && source && atlas) {
            LcgRandom rng{seed};
            const BrushFrameResult r = PaintBrushFrame(picture, atlas, borderColor, borderWidth, brushSize, rng,
                                                       progress, [] { return IsEffectCancelled(); });
            // Empty after a cancellation; the window's pictures then stay as they were.
            if (r.framed) {
                const SharedPicture plain = FramePlainly(source, r.plainFrame, std::max(borderWidth, 0), r.transparent);
                progress(95);
                Synchronize([&] {
                    HostDo([&](IEffectHost& h) {
                        if (h.Destroying()) return;
                        h.SetCurrentImage(r.framed);
                        h.SetSourceImage(plain);
                        h.CalculateBestFitAndCenter();
                        h.RedrawCanvas();
                        h.SaveHistorySnapshot();
                        h.UpdateProgressBar(101);
                        h.SetCurrentEffectNumber(-1);
                        h.SourceImageChanged();
                    });
                });
            }
        }
    } catch (const EAbort&) {
        // Cancelled: nothing is handed over.
    } catch (...) {
        const QString why = ErrorText(std::current_exception());
        Synchronize([&] {
            HostDo([&](IEffectHost& h) {
                // The bar and the number are reset even while the window is closing; only the
                // message is held back.
                h.UpdateProgressBar(101);
                h.SetCurrentEffectNumber(-1);
                if (!h.Destroying()) h.EffectFailed(why);
            });
        });
    }
    Synchronize([] {
        HostDo([](IEffectHost& h) {
            // The blocks above may already have set -1, and another effect may have started since;
            // its number must not be cleared. The worker is ended in either case.
            if (h.CurrentEffectNumber() == kFrameOperation) {
                h.UpdateProgressBar(101);
                h.SetCurrentEffectNumber(-1);
            }
            h.EndBackgroundWorker();
        });
    });
}

} // namespace

void SetBrushFrameTaskHook(std::function<void()> hook) {
    std::lock_guard<std::mutex> lock(g_hookMutex);
    g_hook = std::move(hook);
}

void AddBrushstrokesFrame(uint32_t borderColor, int borderWidth, int brushSize) {
    // Drawn before the window is looked for, so the generator advances even when nothing is
    // started.
    const uint32_t seed = StepProcessRandom();
    bool hosted = false;
    HostDo([&](IEffectHost& h) {
        hosted = true;
        h.SetCancel(false);
        h.SetCurrentEffectNumber(kFrameOperation);
        h.BeginBackgroundWorker();
    });
    if (!hosted) return;  // no window: nothing to frame
    QThreadPool::globalInstance()->start(
        [borderColor, borderWidth, brushSize, seed] { RunFrameTask(borderColor, borderWidth, brushSize, seed); });
}

} // namespace tq
