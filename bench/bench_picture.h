#pragma once
// The benchmark picture: a test photograph scaled to 4000 x 3000 (12 megapixels),
// or the file named by TM_BENCH_PICTURE.
#include "gfx/image.h"
#include "gfx/resample.h"

#include <QImage>
#include <QString>

namespace tq::bench {

inline const QImage& BenchPicture() {
    static const QImage pic = [] {
        QString path = qEnvironmentVariable("TM_BENCH_PICTURE");
        if (path.isEmpty()) {
            QImage src(QStringLiteral(TM_TESTDATA_DIR "/photos/coffee.png"));
            return ResizeImage(src.convertToFormat(kPixelFormat), 4000, 3000, ResampleFilter::Mitchell);
        }
        return QImage(path).convertToFormat(kPixelFormat);
    }();
    return pic;
}

inline void SetMegapixelsPerSecond(benchmark::State& state, const QImage& img) {
    state.counters["MP/s"] = benchmark::Counter(double(img.width()) * img.height() / 1e6 * state.iterations(),
                                                benchmark::Counter::kIsRate);
}

} // namespace tq::bench
