// What a user waits for with the drawing effects:
//  - BM_OneShot/<effect>/<format>: one whole run as the headless mode makes it, from
//    the picture file to the written result (decode and conversion, the effect, the
//    encode; format 0 JPEG in and out, 1 PNG in and out), with the built-in pictures
//    loaded and cold memory: every iteration starts from fresh buffers and the freed
//    memory of the previous one is handed back to the system first.
//  - BM_Preview/<effect>/<region>/<window>: the live preview as the window runs it,
//    on a global-pool thread over a crop of the picture already in memory. Region 0
//    is the preview pane's largest region (the pane at its smallest zoom), 1 the pane
//    at 100 %, 2 a 2-megapixel crop (the stress case). Window 1 answers the run as
//    the window does (the whole picture is the source, so the effect draws at the
//    whole picture's scale: what a user waits for); window 0 previews a picture of
//    the crop's size open on its own in the window (a heavier drawing for effects
//    whose strokes scale with the picture).
//    Counters: cpu_s, the process's processor seconds per run (every thread), and
//    cores, processor time over wall time (how many cores the run kept busy).
//  - BM_BuiltInPictures: loading the built-in pictures (textures, brush sheets).
// The picture is bench::BenchPicture() (12 megapixels unless TM_BENCH_PICTURE is
// set); TM_BENCH_EFFECTS and TM_BENCH_PARAMS pick effects and parameters as in
// effects_bench.cpp.
#include <benchmark/benchmark.h>

#include "bench_host.h"
#include "bench_picture.h"
#include "core/picture_repository.h"
#include "engine/effect_context.h"
#include "engine/effect_dispatch.h"
#include "engine/effect_sync_run.h"
#include "engine/picture_decoding.h"
#include "workspace/preview_pane.h"

#include <QDir>
#include <QEventLoop>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QThreadPool>

#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <exception>
#include <memory>
#include <vector>

using namespace tq;

namespace {

// The benchmark picture written once as a JPEG (quality 92, as a camera would) and
// as a PNG.
const QTemporaryDir& InputFolder() {
    static const QTemporaryDir dir = [] {
        QTemporaryDir d;
        EncodePictureFile(bench::BenchPicture(), d.filePath(QStringLiteral("in.jpg")), 92);
        EncodePictureFile(bench::BenchPicture(), d.filePath(QStringLiteral("in.png")), 80);
        return d;
    }();
    return dir;
}

void EnsureBuiltInPictures() { CreateRepository(); }

// The process's processor time so far (every thread, user and system), in seconds.
double ProcessCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Processor seconds per iteration and cores busy (processor time / wall time) of the
// timed loop, from the time stamps taken around it.
void SetProcessorCounters(benchmark::State& state, double cpuBefore, double wallSeconds) {
    const double cpu = ProcessCpuSeconds() - cpuBefore;
    const double runs = std::max<double>(1, double(state.iterations()));
    state.counters["cpu_s"] = cpu / runs;
    if (wallSeconds > 0) state.counters["cores"] = cpu / wallSeconds;
}

double WallSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Hands the heap's free memory back to the system, so the next iteration's buffers
// are new pages again as in a fresh process.
void DropFreedMemory() { malloc_trim(0); }

void BM_OneShot(benchmark::State& state) {
    const int effect = static_cast<int>(state.range(0));
    if (!FindEffectProc(effect)) {
        state.SkipWithError("effect not built");
        return;
    }
    const bool png = state.range(1) == 1;
    const QTemporaryDir& folder = InputFolder();
    const QString input = folder.filePath(png ? QStringLiteral("in.png") : QStringLiteral("in.jpg"));
    const QString output = folder.filePath(png ? QStringLiteral("out.png") : QStringLiteral("out.jpg"));
    EnsureBuiltInPictures();
    const auto p = bench::BenchParams();
    qint64 pixels = 0;
    for (auto _ : state) {
        state.PauseTiming();
        DropFreedMemory();
        state.ResumeTiming();
        const QImage decoded = DecodePictureFile(input);
        if (decoded.isNull()) {
            state.SkipWithError("decode failed");
            return;
        }
        const SharedPicture source = MakeImage(decoded);
        QImage dest = MakeSurface(decoded.width(), decoded.height());
        ProcessEffectOnSurface(source, dest, effect, p[0], p[1], p[2], p[3], p[4], false);
        EncodePictureFile(dest, output, 80);
        pixels += qint64(decoded.width()) * decoded.height();
    }
    state.counters["MP/s"] = benchmark::Counter(double(pixels) / 1e6, benchmark::Counter::kIsRate);
}

// The crop of a preview region, centred on the picture (clamped into it).
QRect PreviewRegion(const QImage& picture, int region) {
    QSize extent;
    if (region == 0) extent = PreviewCropExtent(QSizeF(kPreviewPaneSide, kPreviewPaneSide), kPreviewZoomMin);
    else if (region == 1) extent = PreviewCropExtent(QSizeF(kPreviewPaneSide, kPreviewPaneSide), 1.0);
    else extent = QSize(1632, 1224);  // 2 megapixels at the photograph's 4:3
    extent = extent.boundedTo(picture.size());
    const QPoint start((picture.width() - extent.width()) / 2, (picture.height() - extent.height()) / 2);
    return QRect(start, extent);
}

// One preview run as the effect worker makes it: on a global-pool thread (Qt's
// anti-aliased painting behaves differently there), with a fresh preview context.
// The main thread serves the run's hand-overs meanwhile.
void RunPreviewOnPool(const SharedPicture& source, const QRect& crop, int effect, const std::array<int, 5>& p) {
    QEventLoop loop;
    std::exception_ptr error;
    QThreadPool::globalInstance()->start([&] {
        try {
            EffectContext& ctx = ThreadEffectContext();
            ctx = EffectContext{};
            ctx.isPreview = true;
            ctx.generation = 1;
            ctx.previewRect = crop;
            const SharedPicture part = MakeSubset(source, crop);
            QImage dest = MakeSurface(crop.width(), crop.height());
            ProcessEffectOnSurface(part, dest, effect, p[0], p[1], p[2], p[3], p[4], true);
            benchmark::DoNotOptimize(dest);
        } catch (...) {
            error = std::current_exception();
        }
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    if (error) std::rethrow_exception(error);
}

void BM_Preview(benchmark::State& state) {
    const int effect = static_cast<int>(state.range(0));
    if (!FindEffectProc(effect)) {
        state.SkipWithError("effect not built");
        return;
    }
    EnsureBuiltInPictures();
    // One picture for every repetition, as the window keeps the picture it previews:
    // caches keyed by the picture (Vectorize's colour moments) hit after the first run.
    static const SharedPicture source = MakeImage(bench::BenchPicture());
    const int region = static_cast<int>(state.range(1));
    const QRect crop = PreviewRegion(*source, region);
    const auto p = bench::BenchParams();
    const double zoom = region == 0 ? kPreviewZoomMin : region == 1 ? 1.0 : kPreviewPaneSide / crop.width();
    const QSize pane(kPreviewPaneSide, kPreviewPaneSide);
    double cpuBefore = 0, wallBefore = 0;
    auto start = [&] {
        cpuBefore = ProcessCpuSeconds();
        wallBefore = WallSeconds();
    };
    if (state.range(2) == 1) {
        const bench::PreviewHost host(source, effect, zoom, pane, crop.topLeft());
        start();
        for (auto _ : state) RunPreviewOnPool(source, crop, effect, p);
    } else {
        // A picture of the crop's size open in the window, previewed whole.
        const SharedPicture own = MakeImage(source->copy(crop));
        const bench::PreviewHost host(own, effect, zoom, pane, QPoint(0, 0));
        start();
        for (auto _ : state) RunPreviewOnPool(own, own->rect(), effect, p);
    }
    SetProcessorCounters(state, cpuBefore, WallSeconds() - wallBefore);
    state.counters["MP/s"] = benchmark::Counter(double(crop.width()) * crop.height() / 1e6 * state.iterations(),
                                                benchmark::Counter::kIsRate);
}

void BM_BuiltInPictures(benchmark::State& state) {
    for (auto _ : state) {
        FreeRepository();
        benchmark::DoNotOptimize(CreateRepository());
    }
}
BENCHMARK(BM_BuiltInPictures)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

struct Register {
    Register() {
        for (int e : bench::PickedEffects(bench::kDrawingEffects)) {
            for (int format : {0, 1})
                benchmark::RegisterBenchmark("BM_OneShot", BM_OneShot)
                    ->Args({e, format})
                    ->Unit(benchmark::kMillisecond)
                    ->UseRealTime()
                    ->Iterations(2);
            for (int region : {0, 1, 2})
                for (int window : {1, 0})
                    benchmark::RegisterBenchmark("BM_Preview", BM_Preview)
                        ->Args({e, region, window})
                        ->Unit(benchmark::kMillisecond)
                        ->UseRealTime()
                        ->MinTime(0.5);
        }
    }
} g_register;

} // namespace
