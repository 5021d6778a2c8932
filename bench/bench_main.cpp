#include "core/picture_repository.h"
#include "effects/effect_table.h"
#include "engine/effect_context.h"
#include "engine/engine_start.h"

#include <QApplication>
#include <benchmark/benchmark.h>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);  // the canvas benchmark paints a widget
    tq::InstallBuiltInEffects();
    tq::CreateRepository();  // the built-in brush sheets of the painting effects
    tq::StartEngine();
    // TM_BENCH_SEED fixes the effects' seed, so that runs of two builds paint the same
    // picture and time the same work.
    if (!qEnvironmentVariableIsEmpty("TM_BENCH_SEED")) tq::SetFixedSeed(true, qEnvironmentVariableIntValue("TM_BENCH_SEED"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
