// The script editor's reference panel: its first opening (the reference text built with
// its quick index, put into the text box, every line coloured, the panel drawn once)
// must stay under 150 ms; and its recolouring on a theme switch.
//
// Measured on the 8-core development machine under a load of about 15 (medians of 5):
//   first opening        5.4 ms
//   theme recolouring    2.6 ms
#include <benchmark/benchmark.h>

#include "app/script_editor/script_reference_panel.h"

#include <QPixmap>
#include <QWidget>

using namespace tq;

namespace {

void BM_ReferencePanelFirstOpening(benchmark::State& state) {
    for (auto _ : state) {
        QWidget body;
        body.resize(804, 750);
        auto* panel = new ScriptReferencePanel(&body);
        panel->move(185, 30);
        panel->Open();
        benchmark::DoNotOptimize(panel->grab());
    }
}
BENCHMARK(BM_ReferencePanelFirstOpening)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReferencePanelThemeRecolour(benchmark::State& state) {
    QWidget body;
    body.resize(804, 750);
    auto* panel = new ScriptReferencePanel(&body);
    panel->Open();
    bool light = false;
    for (auto _ : state) {
        light = !light;
        panel->ApplyTheme(light);
        benchmark::DoNotOptimize(panel->grab());
    }
}
BENCHMARK(BM_ReferencePanelThemeRecolour)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
