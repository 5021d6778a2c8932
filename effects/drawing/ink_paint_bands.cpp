#include "effects/drawing/ink_paint_bands.h"

#include "gfx/parallel.h"

#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <cmath>
#include <exception>
#include <semaphore>

namespace tq {

std::vector<std::vector<uint32_t>> BucketByBand(size_t count, int height, int bandRows,
                                                const std::function<void(size_t, float&, float&)>& extent) {
    bandRows = std::max(1, bandRows);
    const int bands = height > 0 ? (height + bandRows - 1) / bandRows : 0;
    std::vector<std::vector<uint32_t>> lists(bands);
    for (size_t i = 0; i < count; ++i) {
        float top = 0, bottom = 0;
        extent(i, top, bottom);
        // One pixel of slack for anti-aliased edges.
        top -= 1.0f;
        bottom += 1.0f;
        if (!(bottom >= 0.0f) || !(top < static_cast<float>(height))) continue;
        const int b0 = std::max(0, static_cast<int>(std::floor(top)) / bandRows);
        const int b1 = std::min(bands - 1, static_cast<int>(std::floor(bottom)) / bandRows);
        for (int b = b0; b <= b1; ++b) lists[b].push_back(static_cast<uint32_t>(i));
    }
    return lists;
}

void PaintInBands(QImage& surface, int bandRows, const std::function<void(QPainter&, int band)>& paint) {
    if (surface.isNull()) return;
    bandRows = std::max(1, bandRows);
    const int w = surface.width(), h = surface.height();
    const int bands = (h + bandRows - 1) / bandRows;
    uchar* bits = surface.bits();  // detach once, before the threads start
    const qsizetype bpl = surface.bytesPerLine();
    const QImage::Format format = surface.format();
    auto run = [&] {
        ParallelFor(0, bands, [&](int b) {
            const int y0 = b * bandRows, rows = std::min(bandRows, h - y0);
            QImage band(bits + bpl * y0, w, rows, bpl, format);
            QPainter p(&band);
            p.setRenderHint(QPainter::Antialiasing, true);
            p.translate(0, -y0);
            paint(p, b);
        });
    };
    RunOnPoolThread(run);
}

void RunOnPoolThread(const std::function<void()>& fn) {
    QThreadPool* pool = QThreadPool::globalInstance();
    if (pool->contains(QThread::currentThread())) {
        fn();
        return;
    }
    // Painting from a thread outside the pool makes every anti-aliased fill fan out
    // over the pool; hand the work to a pool thread and wait for it instead. Only a
    // thread that is free right now is taken: waiting for one could wait on work
    // that itself waits for this thread.
    std::binary_semaphore done(0);
    std::exception_ptr error;
    const bool started = pool->tryStart([&] {
        try {
            fn();
        } catch (...) {
            error = std::current_exception();
        }
        done.release();
    });
    if (!started) {
        fn();
        return;
    }
    done.acquire();
    if (error) std::rethrow_exception(error);
}

} // namespace tq
