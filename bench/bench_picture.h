#pragma once
// The benchmark picture: a test photograph scaled to 4000 x 3000 (12 megapixels),
// or the file named by TM_BENCH_PICTURE.
#include "gfx/image.h"
#include "gfx/resample.h"

#include <QImage>
#include <QString>
#include <QStringList>

#include <array>
#include <vector>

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

// The drawing effects, the set the one-shot and preview benchmarks cover.
inline const std::vector<int> kDrawingEffects = {100, 101, 102, 103, 104, 200, 201, 202, 203, 204};

// `all`, or the effects TM_BENCH_EFFECTS names ("103,200").
inline std::vector<int> PickedEffects(const std::vector<int>& all) {
    const QString picked = qEnvironmentVariable("TM_BENCH_EFFECTS");
    if (picked.isEmpty()) return all;
    std::vector<int> list;
    for (const QString& s : picked.split(',', Qt::SkipEmptyParts)) list.push_back(s.toInt());
    return list;
}

// P1..P5: 50 each, or the values TM_BENCH_PARAMS gives ("20,80,35,65,90").
inline std::array<int, 5> BenchParams() {
    std::array<int, 5> p{50, 50, 50, 50, 50};
    const QStringList parts = qEnvironmentVariable("TM_BENCH_PARAMS").split(',', Qt::SkipEmptyParts);
    for (int i = 0; i < 5 && i < parts.size(); ++i) p[i] = parts[i].toInt();
    return p;
}

} // namespace tq::bench
