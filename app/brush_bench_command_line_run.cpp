/*
 * Runs a brush benchmark on a worker thread while the main thread keeps its event loop going. Tick
 * polls until both the source and the result picture exist, then starts the thread, whose host
 * object passes each access to the window back through OnMain. The worker ends by setting
 * finished_ and queueing Finished, which joins the thread and leaves with the exit code. The
 * shared flag abandoned_ links both sides: the destructor sets it, and later hand-overs then leave
 * the window alone.
 */
#include "app/brush_bench_command_line_run.h"

#include "app/canvas/picture_opening.h"
#include "app/main_window.h"
#include "brushes/brush_bench.h"
#include "core/debug_log.h"
#include "engine/effect_host.h"
#include "gfx/exceptions.h"
#include "gfx/main_thread.h"
#include "workflow/colour_choices.h"
#include "workflow/effect_selection.h"
#include "workspace/work_pictures.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <exception>

namespace tq {

namespace {

// The window as the benchmarks see it: every call handed over to the main thread.
// Once the run is abandoned (the window goes) each call raises EAbort instead.
class WindowBrushBenchHost : public BrushBenchHost {
public:
    WindowBrushBenchHost(MainWindow& window, std::shared_ptr<std::atomic<bool>> abandoned)
        : w_(&window), abandoned_(std::move(abandoned)) {}

    SharedPicture CurrentPicture() override {
        SharedPicture p;
        OnMain([&] { p = w_->Pictures().result; });
        return p;
    }
    SharedPicture SourcePicture() override {
        SharedPicture p;
        OnMain([&] { p = w_->Pictures().source; });
        return p;
    }
    EffectParams TableParams(int effect) override {
        // Stays value-initialised when the selection has no parameters for this effect.
        EffectParams out{};
        OnMain([&] {
            if (const Parameters* p = w_->Selection().params.Find(effect)) out = p->Values();
            // What choosing the effect loads (the first built-in table for 404 when
            // none is chosen), so that it runs as it would for the user.
            w_->Colours().LoadDefaultsFor(effect);
        });
        return out;
    }
    BrushEffectKey CacheKey(int effect, const EffectParams& params) override {
        BrushEffectKey k;
        OnMain([&] { k = BrushEffectCacheKey(effect, params); });
        return k;
    }
    void ResetForRun(const SharedPicture& current) override {
        OnMain([&] {
            HostDo([&](IEffectHost& h) {
                h.SetCancel(false);
                h.SetCurrentImage(current);
            });
        });
    }

private:
    // Relies on Synchronize returning only after fn has run, since callers let fn fill their
    // locals by reference. The flag is tested three times: before the hand-over, on the main
    // thread just before fn, because the window may go while the call waits, and afterwards, so
    // that a skipped fn raises EAbort instead of passing off an empty result as a real one.
    void OnMain(const std::function<void()>& fn) {
        if (abandoned_->load()) throw EAbort();
        Synchronize([&] {
            if (!abandoned_->load()) fn();
        });
        if (abandoned_->load()) throw EAbort();
    }

    QPointer<MainWindow> w_;
    std::shared_ptr<std::atomic<bool>> abandoned_;
};

} // namespace

BrushBenchCommandLineRun::BrushBenchCommandLineRun(MainWindow& window, BrushBenchCommand command)
    : QObject(&window), w_(window), command_(std::move(command)) {
    quit = [](int code) { QCoreApplication::exit(code); };
    // _Exit skips destructors and exit handlers, so the time limit does not depend on an orderly
    // shutdown.
    exitNow = [](int code) { std::_Exit(code); };
    timer = new QTimer(this);
    timer->setInterval(kTickMs);
    connect(timer, &QTimer::timeout, this, &BrushBenchCommandLineRun::Tick);
}

BrushBenchCommandLineRun::~BrushBenchCommandLineRun() {
    // Either the bench never started or Finished has already joined it.
    if (!thread_.joinable()) return;
    // Set before events are served below, so that a waiting hand-over skips its work and the
    // worker gets EAbort.
    abandoned_->store(true);
    HostDo([](IEffectHost& h) { h.SetCancel(true); });
    // The bench may be inside a hand-over to this thread: serve them while it ends.
    QElapsedTimer t;
    t.start();
    while (!finished_.load() && t.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // One of the two has to happen, because destroying a joinable std::thread calls
    // std::terminate.
    if (finished_.load())
        thread_.join();
    else
        thread_.detach();
}

void BrushBenchCommandLineRun::Start() {
    DebugLog(QStringLiteral("-brushbench: ") + command_.input + QStringLiteral(" -> ") + command_.outDir);
    // After a command error nothing is loaded, but the timer still starts: the first Tick reports
    // the error from inside the event loop, where QCoreApplication::exit takes effect.
    if (command_.error.isEmpty()) w_.Opening().Load(command_.input);
    timer->start();
}

void BrushBenchCommandLineRun::Tick() {
    if (!command_.error.isEmpty()) {
        timer->stop();
        std::fprintf(stderr, "-brushbench: %s\n", qPrintable(command_.error));
        quit(1);
        return;
    }
    // With the defaults the 901st tick ends the wait, 901 x 200 ms = 180.2 s after the start. The
    // limit is tested before the pictures, so one that arrives just for that tick comes too late.
    if (++ticks >= tickLimit) {
        timer->stop();
        std::fprintf(stderr, "-brushbench: the picture did not open in time\n");
        exitNow(2);
        return;
    }
    if (!w_.Pictures().source || !w_.Pictures().result) return;
    // Stopped before the thread starts, since a second pass would assign to a joinable thread_,
    // which terminates the program.
    timer->stop();
    const BrushBenchCommand c = command_;
    auto abandoned = abandoned_;
    MainWindow* window = &w_;
    QPointer<BrushBenchCommandLineRun> self(this);
    thread_ = std::thread([this, c, abandoned, window, self] {
        int code = 0;
        try {
            WindowBrushBenchHost host(*window, abandoned);
            switch (c.mode) {
            case BrushBenchMode::Full: RunFullBench(host, c.outDir, c.effects, c.params); break;
            case BrushBenchMode::Work: RunBrushWorkBench(host, c.outDir, c.effects, c.params); break;
            case BrushBenchMode::Verify: RunBrushVerify(host, c.outDir, c.effects, c.params); break;
            case BrushBenchMode::Bench: RunBrushBench(host, c.outDir, c.effects, false); break;
            case BrushBenchMode::BenchApp: RunBrushBench(host, c.outDir, c.effects, true); break;
            }
        } catch (const std::exception& e) {
            std::fprintf(stderr, "-brushbench: %s: %s\n", ExceptionClassName(e), e.what());
            code = 1;
        }
        const bool gone = abandoned->load();
        finished_.store(true);
        // The QPointer drops the queued call if this object goes before the main thread gets to
        // it.
        if (!gone)
            Queue([self, code] {
                if (self) self->Finished(code);
            });
    });
}

// finished_ is set before this call is queued, so the join only waits for the last steps of the
// thread.
void BrushBenchCommandLineRun::Finished(int code) {
    if (thread_.joinable()) thread_.join();
    DebugLogFmt("-brushbench: done (%d)", code);
    quit(code);
}

} // namespace tq
