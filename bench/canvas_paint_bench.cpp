#include <benchmark/benchmark.h>

#include "app/canvas/canvas_box.h"
#include "app/canvas/canvas_copies.h"
#include "bench_picture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <cmath>
#include <map>

using namespace tq;

namespace {

// The benchmark photograph at `megapixels` and 4:3 (12 is the picture itself).
SharedPicture CanvasPicture(int megapixels) {
    static std::map<int, SharedPicture> pictures;
    auto it = pictures.find(megapixels);
    if (it == pictures.end()) {
        const QImage& base = bench::BenchPicture();
        QImage img = base;
        if (megapixels != 12) {
            const double unit = std::sqrt(megapixels * 1e6 / 12.0);
            img = ResizeImage(base, int(std::lround(unit * 4)), int(std::lround(unit * 3)), ResampleFilter::Mitchell);
        }
        it = pictures.emplace(megapixels, MakeImage(img)).first;
    }
    return it->second;
}

// Paints the canvas until its copies have landed: the proxies belong to the picture,
// no copy is being built and the pass draws either the sharp copy or (at 100 %) the
// picture itself. Between passes it serves the event loop until the proxy timer has
// fired and the builds have landed (a paint at rest restarts that timer). False when
// that does not happen within a minute.
bool SettleCopies(CanvasBox& canvas, QImage& target) {
    const SharedPicture& picture = canvas.ResultPicture();
    const CanvasCopies& copies = canvas.Copies();
    const auto busy = [&] {
        return copies.FZoomPreviewTimer->isActive() || copies.Proxies().Building() ||
               copies.SharpCopies().Building(kHqResultSlot) || copies.SharpCopies().Building(kHqSourceSlot);
    };
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 60000) {
        canvas.render(&target);
        const bool drawnSettled = canvas.DrawnResult() == picture ||
                                  canvas.DrawnResult() == copies.SharpCopies().Copy(kHqResultSlot);
        if (copies.Proxies().ProxyImageOwner() == picture && !busy() && drawnSettled) return true;
        while (busy() && clock.elapsed() < 60000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return false;
}

} // namespace

// One paint pass of a 1600 x 1000 canvas rendered into an image of its size, after
// the display copies have landed. Args: megapixels of the picture (4:3); 1 = fitted
// or 0 = at 100 %; the drawing path: 0 = at rest (the sharp copy, or the picture
// itself at 100 %), 1 = during a zoom gesture (the proxy), 2 = while an effect runs
// (the picture itself, for comparison).
static void BM_CanvasPaint(benchmark::State& state) {
    const SharedPicture picture = CanvasPicture(static_cast<int>(state.range(0)));
    const bool fitted = state.range(1) != 0;
    const int path = static_cast<int>(state.range(2));
    CanvasBox canvas;
    canvas.resize(1600, 1000);
    canvas.View().SetViewportSize(QSizeF(canvas.size()));
    canvas.SetPictures(picture, picture);
    if (fitted)
        canvas.CalculateBestFitAndCenter();
    else
        canvas.FullSizeAndCenter();
    QImage target(canvas.size(), kPixelFormat);
    if (!SettleCopies(canvas, target)) {
        state.SkipWithError("the display copies did not land");
        return;
    }
    canvas.View().FZooming = path == 1;
    canvas.Copies().EffectRunning = [path] { return path == 2; };
    for (auto _ : state) {
        canvas.render(&target);
        benchmark::DoNotOptimize(target.constBits());
    }
    canvas.View().FZooming = false;
    state.counters["drawnMP"] =
        canvas.DrawnResult() ? double(canvas.DrawnResult()->width()) * canvas.DrawnResult()->height() / 1e6 : 0;
}
BENCHMARK(BM_CanvasPaint)
    ->ArgNames({"MP", "fit", "path"})
    ->ArgsProduct({{12, 60}, {1, 0}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
