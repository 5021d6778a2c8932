// One smart-eraser stroke as the manual brush runs it, on the coffee photograph
// resized to 12 or 6 megapixels (args: megapixels, stroke): 0 a thin line (9 pixels
// wide, about 500 long), 1 a round blob of about 20,000 pixels, 2 a thin diagonal
// long enough that the working rectangle reaches about 6,000,000 pixels. The same
// strokes can be looked at with build/bench/smart_erase_harness.
#include "brushes/eraser_net.h"
#include "brushes/smart_eraser.h"
#include "gfx/image.h"
#include "gfx/resample.h"

#include <QPainter>

#include <benchmark/benchmark.h>

namespace {

struct StrokeCase {
    tq::SharedPicture image, stroke;
    QRect bounds;
};

StrokeCase MakeCase(int megapixels, int kind) {
    const int w = megapixels == 12 ? 4000 : 3000, h = megapixels == 12 ? 3000 : 2000;
    const QImage src(QStringLiteral(TM_TESTDATA_DIR "/photos/coffee.png"));
    StrokeCase c;
    c.image = tq::MakeImage(tq::ResizeImage(src.convertToFormat(tq::kPixelFormat), w, h, tq::ResampleFilter::Mitchell));
    QImage stroke(w, h, tq::kPixelFormat);
    stroke.fill(0);
    QPainter p(&stroke);
    p.setPen(QPen(Qt::white, 9, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::white);
    if (kind == 0) {
        p.drawLine(QPointF(0.375 * w, 0.4 * h), QPointF(0.375 * w + 420, 0.4 * h + 250));
    } else if (kind == 1) {
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPointF(0.62 * w, 0.3 * h), 80, 80);
    } else {
        // Its bounding box plus the margin comes to about 6,000,000 pixels.
        p.drawLine(QPointF(0.5 * w - 1200, 0.5 * h - 1150), QPointF(0.5 * w + 1200, 0.5 * h + 1150));
    }
    p.end();
    int minX = w, minY = h, maxX = -1, maxY = -1;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if ((reinterpret_cast<const uint32_t*>(stroke.constScanLine(y))[x] >> 24) >= 32) {
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
                minY = std::min(minY, y);
                maxY = std::max(maxY, y);
            }
    c.bounds = QRect(minX, minY, maxX - minX + 1, maxY - minY + 1);
    c.stroke = tq::MakeImage(stroke);
    return c;
}

void BM_SmartErase(benchmark::State& state) {
    // No model: the patch-fill path every stroke takes as shipped.
    tq::ResetEraserNetForTesting(nullptr, "/nonexistent/");
    const StrokeCase c = MakeCase(int(state.range(0)), int(state.range(1)));
    tq::SmartEraseReport rep;
    for (auto _ : state) {
        tq::SharedPicture mask;
        benchmark::DoNotOptimize(tq::SmartErase(c.image, c.stroke, nullptr, c.bounds, mask, nullptr, &rep));
    }
    state.counters["work_MP"] = double(rep.workRect.width()) * rep.workRect.height() / 1e6;
    tq::ResetEraserNetForTesting(nullptr, {});
}
BENCHMARK(BM_SmartErase)
    ->Args({12, 0})->Args({12, 1})->Args({12, 2})
    ->Args({6, 0})->Args({6, 1})->Args({6, 2})
    ->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
