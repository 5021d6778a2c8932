#include <benchmark/benchmark.h>

#include "effects/classic/city_view_lines.h"
#include "effects/classic/cp_paint.h"
#include "effects/classic/painter.h"
#include "effects/classic/speculation_hooks.h"
#include "effects/classic/stroke_evaluation.h"
#include "gfx/parallel.h"

#include <QImage>

#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>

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

// Processor time of the whole process so far, in seconds.
double ProcessSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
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

// Strokes of one radius on a 1632 x 1224 photograph, traced, evaluated unchecked,
// committed and their relief applied, with a team of 1 (thread limit 1, no relief
// threads) or of 6 (limit 8, two relief threads). Args: radius in pixels, limit.
static void BM_ClassicStrokes(benchmark::State& state) {
    const float radius = static_cast<float>(state.range(0));
    const int limit = static_cast<int>(state.range(1));
    SetThreadLimit(limit);
    const CPStyle style = CPStylePreset("oil");
    Painter p(Photo(1632, 1224), style, 0, false, 0, 0, 0, 0, nullptr, false);
    p.SetReference(radius * 0.5f);
    uint32_t s = 12345;
    auto next = [&] {
        s ^= s << 13, s ^= s >> 17, s ^= s << 5;
        return float(s >> 8) / 16777216.0f;
    };
    int64_t strokes = 0;
    for (auto _ : state) {
        StrokeCall c;
        c.PX = 40 + next() * 1550, c.PY = 40 + next() * 1140, c.Wf = radius;
        p.RefAt(c.PX, c.PY, c.R, c.G, c.B);
        c.TestR = c.R, c.TestG = c.G, c.TestB = c.B;
        c.Seed = static_cast<int32_t>(next() * 999999);
        if (StrokeEvaluation(p).RunStroke(c)) p.Commit.KeepStroke(p);
        ++strokes;
    }
    p.Commit.WaitRelief();
    state.counters["team"] = p.Team->Size();
    state.counters["strokes/s"] = benchmark::Counter(double(strokes), benchmark::Counter::kIsRate);
    SetThreadLimit(0);
}
BENCHMARK(BM_ClassicStrokes)
    ->ArgNames({"radius", "limit"})
    ->ArgsProduct({{3, 12, 48}, {1, 8}})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

// The city view's map of a 12-megapixel picture (levels and colour lattice), built
// once per run and in every preview from the whole picture.
static void BM_CityViewMap(benchmark::State& state) {
    const OPImage img = Photo(4240, 2827);
    const CPStyle style = CPStyleForEffect(611, 30, 60, 50, 50, 50);
    for (auto _ : state) benchmark::DoNotOptimize(MakeCityViewMap(style, img, nullptr));
}
BENCHMARK(BM_CityViewMap)->Unit(benchmark::kMillisecond)->UseRealTime();

// The city view's ruled lines on a 12-megapixel picture: the edges found, traced and
// fitted, and the lines drawn (the painter and its map built once, outside the timing).
static void BM_CityViewLines(benchmark::State& state) {
    const OPImage img = Photo(4240, 2827);
    CPStyle style = CPStyleForEffect(611, 30, 60, 50, 50, 50);
    const std::unique_ptr<VedutaMap> map = MakeCityViewMap(style, img, nullptr);
    style.VMap = map.get();
    Painter p(img, style, 0, false, 0, 0, 0, 0, nullptr, false);
    state.counters["lines"] = double(CityViewLines(p).VeduteLines().size());
    for (auto _ : state) CityViewLines(p).PaintVedute();
}
BENCHMARK(BM_CityViewLines)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// A whole classic painting at 12 MP (the coffee photograph stretched to 4000 x 3000)
// at thread limit 1 or 8: its time, how many cores were busy on average (process
// processor time over wall time), and per speculative layer the stroke items
// evaluated ahead by workers, evaluated again on the painting thread, and the
// rewinds of the issue point (printed per layer; summed in the counters). Args:
// effect, limit.
static void BM_ClassicPaint12MP(benchmark::State& state) {
    const int effect = static_cast<int>(state.range(0)), limit = static_cast<int>(state.range(1));
    const OPImage img = Photo(4000, 3000);
    const CPStyle style = CPStyleForEffect(effect, 50, 60, 50, 50, 50);
    SetThreadLimit(limit);
    std::vector<SpeculationLayerStats> layers;
    SpeculationHooks hooks;
    hooks.OnLayer = [&](const SpeculationLayerStats& s) { layers.push_back(s); };
    SetSpeculationHooks(&hooks);
    double busy = 0;
    for (auto _ : state) {
        layers.clear();
        OPImage dest;
        const double cpu0 = ProcessSeconds();
        const auto t0 = std::chrono::steady_clock::now();
        CPPaint(img, dest, style, {}, 0, 0, 0, 0, 0);
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        busy = (ProcessSeconds() - cpu0) / wall;
        benchmark::DoNotOptimize(dest.Px.data());
    }
    SetSpeculationHooks(nullptr);
    SetThreadLimit(0);
    int64_t ahead = 0, again = 0, back = 0;
    for (const SpeculationLayerStats& s : layers) {
        std::fprintf(stderr,
                     "  %d limit %d layer r=%.2f%s: %.2f s (painting thread busy %.2f s, workers %.2f s), %d seeds, %d "
                     "workers, ahead %lld, again %lld, back %lld\n",
                     effect, limit, double(s.Rad), s.TopUp ? " top-up" : "", s.Seconds, s.MainCpu, s.WorkerCpu,
                     s.Seeds, s.Workers,
                     static_cast<long long>(s.Ahead), static_cast<long long>(s.Again),
                     static_cast<long long>(s.Back));
        ahead += s.Ahead, again += s.Again, back += s.Back;
    }
    state.counters["cores busy"] = busy;
    state.counters["spec layers"] = double(layers.size());
    state.counters["ahead"] = double(ahead);
    state.counters["again"] = double(again);
    state.counters["back"] = double(back);
}
BENCHMARK(BM_ClassicPaint12MP)
    ->ArgNames({"effect", "limit"})
    ->ArgsProduct({{600}, {1, 8}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
