// The batch in the window on 20 photographs of 12 megapixels (the five test
// photographs scaled to 4000 x 3000, four copies each, as JPEG files) with Pencil
// Sketch 1: wall time, cores busy and the longest stall of the main thread (the
// largest gap between the ticks of a 5 ms timer while the batch runs).
// bench/batch_peers.sh times 20 headless runs and ImageMagick's mogrify -sketch on the
// same pictures.
//
// Measured on the 8-core development machine under a load of 8 to 15 (other builds):
//   the window's batch      37.2 s wall, 2.13 cores busy, longest main-thread stall 809 ms
//   20 headless runs        29.6 s wall, 1.84 cores busy
//   mogrify -sketch       2988 s wall, 1.93 cores busy (under a load of 15 to 24)
// The stalls of the batch's own steps stay under 100 ms (loading's install about 55 ms,
// the history state after a save 40 to 90 ms). Sampling the main thread's stack
// whenever the tick was 80 ms late showed the long ones:
// - the window's repaints: Qt 6.4's raster engine splits a large fill or scaled
//   picture across QThreadPool::globalInstance() and waits on a semaphore; the batch
//   keeps every thread of that pool busy (the effect's worker and its ParallelFor
//   helpers, as many as the pool's limit, each holding a thread for a whole loop,
//   plus the next file's decoding and the last result's encoding), so the paint of
//   the window's plate behind the overlay waits for a loop to end (up to 0.6 s);
// - the queued call after an effect run: the engine's hand-over lays the texture over
//   the 12-megapixel result on the main thread (about 0.4 s).
// Trying both away (three fewer ParallelFor helpers on the global pool, the texture
// laid over on the worker) gave 22.0 s wall and a longest stall of 60 ms (load 4).
#include <benchmark/benchmark.h>

#include "app/batch/batch_run.h"
#include "app/main_window.h"
#include "app/shell/prompts.h"
#include "core/advanced_settings.h"
#include "core/settings.h"
#include "gfx/resample.h"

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
            while (!ended || QThreadPool::globalInstance()->activeThreadCount() > 0)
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
