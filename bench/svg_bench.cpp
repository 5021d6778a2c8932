// SVG files of a 12-megapixel photograph's Vectorize result (the benchmark picture at
// the default sliders): the writer's text, the own reader, the general reader on the
// same text without its marker, and the whole open of the own file (parse, store, draw).
#include <benchmark/benchmark.h>

#include "bench_picture.h"
#include "effects/vectorize/vectorize_effect.h"
#include "vector/general_svg_reader.h"
#include "vector/own_svg_reader.h"
#include "vector/pending_vector_result.h"
#include "vector/svg_writer.h"
#include "workspace/svg_loading.h"

#include <cstdio>
#include <string>

using namespace tq;

namespace {

// The pending result after one full Vectorize run on the benchmark picture.
const VectorResultState& VectorizedState() {
    static const VectorResultState state = [] {
        const QImage& picture = bench::BenchPicture();
        QImage dest(picture.size(), kPixelFormat);
        dest.fill(0);
        Vectorize(MakeImage(picture), dest, 24, 40, 50, 35, 55, false);
        VectorResultState s = TheVectorResult().State();
        int64_t segments = 0;
        for (const VectorRegion& r : s.VectRegions)
            for (const VectorLoop& l : r.Loops) segments += l.Segments.size();
        std::fprintf(stderr, "Vectorize result: %d x %d, %d regions, %lld segments\n", s.VectWidth, s.VectHeight,
                     s.VectRegions.size(), static_cast<long long>(segments));
        return s;
    }();
    return state;
}

const QByteArray& OwnText() {
    static const QByteArray text = [] {
        const std::string t = VectorResultSvgText(VectorizedState(), true);
        std::fprintf(stderr, "SVG text: %.1f MB\n", double(t.size()) / 1e6);
        return QByteArray::fromStdString(t);
    }();
    return text;
}

void SetBytesPerSecond(benchmark::State& state) {
    state.SetBytesProcessed(int64_t(state.iterations()) * OwnText().size());
}

} // namespace

static void BM_SvgWrite12MP(benchmark::State& state) {
    const VectorResultState& s = VectorizedState();
    OwnText();
    for (auto _ : state) benchmark::DoNotOptimize(VectorResultSvgText(s, true));
    SetBytesPerSecond(state);
}
BENCHMARK(BM_SvgWrite12MP)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_SvgOwnRead12MP(benchmark::State& state) {
    const QByteArray& text = OwnText();
    for (auto _ : state) {
        ParsedVectorSvg parsed;
        benchmark::DoNotOptimize(ParseVectorizeSVG(text, parsed));
    }
    SetBytesPerSecond(state);
}
BENCHMARK(BM_SvgOwnRead12MP)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_SvgGeneralRead12MP(benchmark::State& state) {
    QByteArray text = OwnText();
    text.replace(kVectorSvgMarker, "another program");
    for (auto _ : state) {
        GenericSvgDrawing drawing;
        benchmark::DoNotOptimize(ParseGenericSvg(text, 0, drawing));
    }
    SetBytesPerSecond(state);
}
BENCHMARK(BM_SvgGeneralRead12MP)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// What opening the file on the main thread costs at most: parse, store, draw at 12 MP.
static void BM_SvgOwnOpen12MP(benchmark::State& state) {
    const QByteArray& text = OwnText();
    PendingVectorResult result;
    for (auto _ : state) benchmark::DoNotOptimize(LoadSVGText(result, text, false, 0));
    SetBytesPerSecond(state);
}
BENCHMARK(BM_SvgOwnOpen12MP)->Unit(benchmark::kMillisecond)->UseRealTime();
