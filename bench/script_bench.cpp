// Script commands on the 12-megapixel picture: RESIZE 50 % (the working picture and
// the source, both with the Mitchell filter) and BLEND multiply of the source over the
// working picture; and the peak memory per pixel of a script that holds three slots of
// a 48-megapixel picture. bench/script_peers.sh times ImageMagick on the same work.
//
// Measured on the 8-core development machine under a load of about 8 (medians):
//   RESIZE 50 % (two pictures)    134 ms   ImageMagick -filter Mitchell -resize 50%    192 ms  ratio 0.70
//   Mitchell 50 %, one picture     93 ms                                                       ratio 0.48
//   BLEND multiply                 40 ms   ImageMagick -compose Multiply -composite    182 ms  ratio 0.22
//   three slots at 48 MP: peak 20.1 bytes per pixel above the two input pictures (the
//   three slots and the working picture, 16, and one blend's output in flight)
#include <benchmark/benchmark.h>

#include "bench_picture.h"
#include "gfx/resample.h"
#include "scripting/script_engine.h"
#include "scripting/script_parser.h"

#include <QFile>

using namespace tq;

namespace {

std::vector<ScriptCommand> Parsed(const QStringList& lines) {
    std::vector<ScriptCommand> commands;
    QStringList errors;
    if (!ParseScript(lines, commands, errors)) std::fprintf(stderr, "%s\n", qPrintable(errors.join('\n')));
    return commands;
}

SharedPicture RunScript(const std::vector<ScriptCommand>& commands, const SharedPicture& src, const SharedPicture& dst) {
    ScriptEngine engine(nullptr);
    QString error;
    SharedPicture result = engine.Run(commands, src, dst, ScriptContext(), error);
    if (!result) std::fprintf(stderr, "%s\n", qPrintable(error));
    return result;
}

// The second picture of a blend: the first one mirrored, so that the two differ.
SharedPicture Mirrored(const QImage& picture) {
    return MakeImage(picture.mirrored(true, false));
}

void BM_ScriptResizeHalf(benchmark::State& state) {
    const SharedPicture picture = MakeImage(bench::BenchPicture());
    const std::vector<ScriptCommand> script = Parsed({"RESIZE 50% 50%"});
    for (auto _ : state) benchmark::DoNotOptimize(RunScript(script, picture, picture));
    bench::SetMegapixelsPerSecond(state, *picture);
}
BENCHMARK(BM_ScriptResizeHalf)->Unit(benchmark::kMillisecond)->UseRealTime();

// The resampling alone, one picture: what ImageMagick's -resize does.
void BM_MitchellHalfOnePicture(benchmark::State& state) {
    const QImage& picture = bench::BenchPicture();
    for (auto _ : state)
        benchmark::DoNotOptimize(ResizeImage(picture, picture.width() / 2, picture.height() / 2, ResampleFilter::Mitchell));
    bench::SetMegapixelsPerSecond(state, picture);
}
BENCHMARK(BM_MitchellHalfOnePicture)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ScriptBlendMultiply(benchmark::State& state) {
    const SharedPicture picture = MakeImage(bench::BenchPicture());
    const SharedPicture other = Mirrored(bench::BenchPicture());
    const std::vector<ScriptCommand> script = Parsed({"BLEND src 100 multiply"});
    for (auto _ : state) benchmark::DoNotOptimize(RunScript(script, other, picture));
    bench::SetMegapixelsPerSecond(state, *picture);
}
BENCHMARK(BM_ScriptBlendMultiply)->Unit(benchmark::kMillisecond)->UseRealTime();

long StatusKb(const char* key) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key)) return line.mid(int(qstrlen(key))).trimmed().split(' ').first().toLong();
    return -1;
}

// Peak resident bytes per pixel of a script that keeps three slots besides "src" and
// "dst" (the two input pictures, held before the run, not counted).
void BM_ScriptThreeSlotsPeakAt48MP(benchmark::State& state) {
    const SharedPicture picture = MakeImage(bench::BenchPicture().scaled(8000, 6000));
    const SharedPicture source = Mirrored(*picture);
    const std::vector<ScriptCommand> script =
        Parsed({"BLEND src 50 multiply", "SAVE a", "BLEND src 50 screen", "SAVE b", "LOAD a",
                "BLEND b 50 difference", "SAVE c", "LOAD b", "BLEND c 50 overlay", "BLEND a 50"});
    const double pixels = double(picture->width()) * picture->height();
    double perPixel = 0;
    for (auto _ : state) {
        QFile clear(QStringLiteral("/proc/self/clear_refs"));
        if (clear.open(QIODevice::WriteOnly)) clear.write("5");  // resets the peak
        clear.close();
        const long before = StatusKb("VmRSS:");
        benchmark::DoNotOptimize(RunScript(script, source, picture));
        const long peak = StatusKb("VmHWM:");
        perPixel = (peak - before) * 1024.0 / pixels;
    }
    state.counters["peak B/px"] = perPixel;
}
BENCHMARK(BM_ScriptThreeSlotsPeakAt48MP)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace
