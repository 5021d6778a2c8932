#include <benchmark/benchmark.h>

#include "effects/classic/painter.h"

#include <QImage>

#include <cmath>

using namespace tq;
using namespace tq::classic;

namespace {

// The coffee photograph stretched to w x h, as a painters' picture.
OPImage Photo(int w, int h) {
    const QImage img = QImage(QStringLiteral(TM_TESTDATA_DIR "/photos/coffee.png"))
                           .scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                           .convertToFormat(QImage::Format_RGB888);
    OPImage out;
    out.SetSize(w, h);
    for (int y = 0; y < h; ++y) {
        const uchar* s = img.constScanLine(y);
        uint8_t* d = out.Row(y);
        for (int x = 0; x < w; ++x) d[x * 3] = s[x * 3 + 2], d[x * 3 + 1] = s[x * 3 + 1], d[x * 3 + 2] = s[x * 3];
    }
    return out;
}

template <class T>
double Bytes(const std::shared_ptr<std::vector<T>>& p) {
    return p ? double(p->size() * sizeof(T)) : 0;
}

} // namespace

// Construction of a classic painter (the whole analysis) with the floutine style (skin map, swirl): 2 MP
// is analysed directly, 12 MP on a reduced copy. The paint-mixing table is built
// once before timing (it is cached across painters).
static void BM_ClassicPainterCreate(benchmark::State& state) {
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    const OPImage img = Photo(w, h);
    const CPStyle style = CPStyleForEffect(609, 50, 60, 50, 50, 50);
    { Painter warm(Photo(64, 48), style, 0, false, 0, 0, 0, 0, nullptr, false); }
    for (auto _ : state) {
        Painter p(img, style, 0, false, 0, 0, 0, 0, nullptr, false);
        benchmark::DoNotOptimize(p.Dir->data());
    }
    state.counters["MP"] = double(w) * h / 1e6;
}
BENCHMARK(BM_ClassicPainterCreate)->Args({1632, 1224})->Args({4000, 3000})->Unit(benchmark::kMillisecond)->UseRealTime();

// What a painter keeps per pixel once its analysis is done, at 48 MP: the canvas,
// coverage, height and relief planes and the byte maps.
static void BM_ClassicPainterKeptBytes(benchmark::State& state) {
    const int w = 8000, h = 6000;
    const OPImage img = Photo(w, h);
    const CPStyle style = CPStyleForEffect(609, 50, 60, 50, 50, 50);
    double kept = 0, maps = 0;
    for (auto _ : state) {
        Painter p(img, style, 0, false, 0, 0, 0, 0, nullptr, false);
        maps = Bytes(p.SceneB[0]) + Bytes(p.SceneB[1]) + Bytes(p.SceneB[2]) + Bytes(p.ImpB) + Bytes(p.Dir) +
               double(p.FleshB.size() + p.SkyB.size() + p.WatB.size() + p.SalB.size() + p.SrcL.size());
        kept = maps + Bytes(p.Cv[0]) + Bytes(p.Cv[1]) + Bytes(p.Cv[2]) + Bytes(p.Cov) + Bytes(p.Hgt) + Bytes(p.HGv);
        kept += double((p.Scene[0].size() + p.Imp.size() + p.Flesh.size() + p.FlowC.size() + p.FlowS.size()) *
                       sizeof(float));
    }
    state.counters["map bytes/px"] = maps / (double(w) * h);
    state.counters["kept bytes/px"] = kept / (double(w) * h);
}
BENCHMARK(BM_ClassicPainterKeptBytes)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
