// The batch in the window on 20 photographs of 12 megapixels (the five test
// photographs scaled to 4000 x 3000, four copies each, as JPEG files) with Pencil
// Sketch 1: wall time, cores busy and the longest stall of the main thread (the
// largest gap between the ticks of a 5 ms timer while the batch runs).
// bench/batch_peers.sh times 20 headless runs and ImageMagick's mogrify -sketch on the
// same pictures.
//
// Measured on the 8-core development machine, shared with other builds (load 17 to 23),
// one run each, the two kinds alternated three times with the same program:
//   the window's repaint with room of its own in the global pool:
//       wall 33.8 / 55.1 / 34.9 s (median 34.9), longest stall 165 / 506 / 305 ms (median 305)
//   without that room:
//       wall 48.4 / 34.7 / 41.0 s (median 41.0), longest stall 957 / 587 / 824 ms (median 824)
// The main thread's stack, sampled whenever the tick was 90 ms late, showed what was left:
// - Qt 6.4's raster engine splits a large fill or scaled picture across
//   QThreadPool::globalInstance() (its parts queued ahead of ours) and waits; every
//   pool thread was held by the effect's loops, the next file's decoding and the last
//   result's encoding, so a repaint waited for a loop to end (0.3 to 0.8 s). The
//   window's repaint now raises the pool's limit while it runs (MainThreadPaintScope),
//   and the batch writes its results on a pool of its own;
// - the gallery's thumbnail of each history state, a cubic filter over the whole
//   12-megapixel picture on the main thread (0.1 to 0.4 s): now block-averaged first;
// - the engine's hand-over laid the texture over the result on the main thread (about
//   0.4 s): now done on the effect's worker.
// With those, under a load of 22 to 23: wall 48.6 / 45.0 / 50.2 s, longest stall
// 435 / 527 / 369 ms; under a load of 14 to 18: wall 26.0 / 38.7 / 49.9 s (3.2 / 2.2 /
// 1.7 cores busy), longest stall 216 / 268 / 661 ms. Most samples of the late ticks then find the main thread idle in
// its event loop's poll, not running: it waited for a processor.
// Then the gallery's thumbnail moved off the main thread, and the next file's decoding
// and the gallery's encodings off the global pool onto a side pool (SidePool). Five
// pairs, the two programs alternated, under a load of 17 to 36 (one spike from 13 to 36
// during the first pair):
//   side pool and thumbnails off the main thread:
//       wall 48.8 / 26.1 / 26.4 / 27.4 / 27.1 s (median 27.1),
//       longest stall 769 / 59 / 36 / 37 / 53 ms (median 53)
//   before:
//       wall 34.6 / 26.6 / 26.9 / 27.3 / 26.6 s (median 26.9),
//       longest stall 257 / 64 / 69 / 71 / 80 ms (median 71)
// Runs not alternated spread as much with the load: with the change under a load of 21
// to 24, 372 / 147 / 156 ms (wall 34.7 / 30.8 / 29.4 s), and under a load of 14 to 17,
// 173 / 142 / 86 ms (wall 37.8 / 35.2 / 30.9 s); before under a load of 4 to 6,
// 37 / 180 / 158 ms (wall 17.1 / 20.8 / 21.0 s). So the stall is often, not always,
// under 100 ms on this shared machine. Samples of the main thread during a run find it
// turning its event loop (the thumbnail, the decoding and the encodings no longer
// appear there), and a scheduler trace of one run (perf sched timehist; longest stall
// 78 ms) shows its longest absences from the processor, 12 to 28 ms each, as
// preemptions while it could run (timer interrupts), not waits on a lock or the pool:
// what is left of a stall is the machine's other load taking the processor.
// On a quieter machine (load 5 to 8, the benchmark's own among it), with the register
// clearing of every pool task as well: offscreen wall 18.3 / 18.0 / 17.7 s, 5.0 cores busy,
// longest stall 32 / 36 / 18 ms; on a virtual X display wall 19.3 / 18.3 s, 4.9 / 5.0
// cores, longest stall 36 / 40 ms. The 20 headless runs then took 14.9 s (3.6 cores).
// The peers (bench/batch_peers.sh), under a load of 18 to 22: 20 headless runs 31.2 s
// wall, 1.73 cores busy; mogrify -sketch 301.8 s wall for 2 of the 20 files (about
// 3000 s for all), 1.88 cores busy.
#include <benchmark/benchmark.h>

#include "app/batch/batch_run.h"
#include "app/main_window.h"
#include "app/shell/prompts.h"
#include "core/advanced_settings.h"
#include "core/settings.h"
#include "gfx/resample.h"
#include "gfx/side_pool.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>

#include <sys/resource.h>

using namespace tq;

namespace {

double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

QStringList WritePictures(const QString& folder) {
    QStringList files;
    for (const char* name : {"astronaut", "camera", "chelsea", "coffee", "page"}) {
        const QImage photo(QStringLiteral(TM_TESTDATA_DIR "/photos/%1.png").arg(QLatin1String(name)));
        const QImage large = ResizeImage(photo.convertToFormat(kPixelFormat), 4000, 3000, ResampleFilter::Mitchell);
        for (int copy = 1; copy <= 4; ++copy) {
            const QString path = QStringLiteral("%1/%2_%3.jpg").arg(folder, QLatin1String(name)).arg(copy);
            large.save(path, "JPEG", 90);
            files << path;
        }
    }
    return files;
}

void BM_WindowBatchPencilSketch(benchmark::State& state) {
    QTemporaryDir settings, pictures;
    SetSettingsBaseFolderForTesting(settings.path());
    ResetAdvancedSettingsForTesting();
    const QStringList files = WritePictures(pictures.path());
    double wall = 0, cores = 0, stall = 0;
    {
        MainWindow window;
        window.UserPrompts().messageBox = [](const QString&) {};
        window.resize(1600, 1000);
        window.show();
        QCoreApplication::processEvents();
        window.Selection().selectedEffectNumber = 100;
        for (auto _ : state) {
            const QString out = pictures.filePath(QStringLiteral("out"));
            QDir(out).removeRecursively();
            QDir().mkpath(out);
            bool ended = false;
            const auto connection = QObject::connect(&window.Batch(), &BatchRun::finished, [&] { ended = true; });
            QElapsedTimer clock;
            qint64 lastTick = 0, worst = 0;
            QTimer tick;
            tick.setInterval(5);
            QObject::connect(&tick, &QTimer::timeout, [&] {
                const qint64 now = clock.elapsed();
                worst = std::max(worst, now - lastTick);
                lastTick = now;
            });
            const double cpuBefore = CpuSeconds();
            clock.start();
            tick.start();
            window.Batch().Start({files, out + u'/', false, {}});
            while (!ended || QThreadPool::globalInstance()->activeThreadCount() > 0 || SidePoolBusy())
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            tick.stop();
            wall = clock.elapsed() / 1000.0;
            cores = (CpuSeconds() - cpuBefore) / wall;
            stall = double(worst);
            QObject::disconnect(connection);
            if (QDir(out).entryList(QDir::Files).size() != files.size()) state.SkipWithError("not every result was written");
        }
    }
    SetSettingsBaseFolderForTesting(QString());
    state.counters["wall s"] = wall;
    state.counters["cores"] = cores;
    state.counters["stall ms"] = stall;
}
BENCHMARK(BM_WindowBatchPencilSketch)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

} // namespace
