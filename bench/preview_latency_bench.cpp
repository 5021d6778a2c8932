// Live-preview latency in the main window: from a slider change (the preview timer's
// tick) until the preview is shown, per built effect, on the 12-megapixel picture with
// the preview pane at 100 % (225 x 225 source pixels) and at 25 % (900 x 900). The
// timer's own 500 ms wait before the tick is not included. Freed large blocks are kept
// between previews, as the windowed program keeps them.
// TM_BENCH_EFFECTS="103,200" picks effects.
#include <benchmark/benchmark.h>

#include "app/main_window.h"
#include "app/effects/effect_chooser.h"
#include "app/effects/effect_run_control.h"
#include "app/effects/parameter_panel.h"
#include "app/effects/preview_box.h"
#include "app/effects/window_effect_host.h"
#include "bench_picture.h"
#include "core/settings.h"
#include "engine/effect_dispatch.h"
#include "engine/effect_run.h"
#include "gfx/large_buffer.h"

#include <QSlider>
#include <QTemporaryDir>
#include <QTimer>

#include <vector>

using namespace tq;

namespace {


MainWindow& Window() {
    static QTemporaryDir settings;
    // Kept to the end of the process: it must not outlive the application object.
    static MainWindow* form = [] {
        SetSettingsBaseFolderForTesting(settings.path());
        SetLargeBlockReuse(kInteractiveBlockReuseBytes);  // as the windowed program sets it
        auto* f = new MainWindow();
        const SharedPicture picture = MakeImage(bench::BenchPicture());
        f->Pictures().source = picture;
        f->Host().SetCurrentImage(picture);
        return f;
    }();
    return *form;
}

void BM_PreviewLatency(benchmark::State& state) {
    const int effect = static_cast<int>(state.range(0));
    const double zoom = state.range(1) / 100.0;
    if (!FindEffectProc(effect)) {
        state.SkipWithError("effect not built");
        return;
    }
    MainWindow& form = Window();
    form.Chooser().Select(effect);
    form.EffectRuns().previewTimer->stop();
    WaitForEffectWorkers(60000);
    form.Preview().zoomFactor = zoom;
    // The region in the middle of the picture.
    const int extent = int(225 / zoom);
    form.Preview().start = QPoint((form.Pictures().source->width() - extent) / 2,
                                (form.Pictures().source->height() - extent) / 2);
    QSlider* slider = form.ParamPanel().sliders[0];
    int shown = 0;
    for (auto _ : state) {
        slider->setValue(slider->value() == 40 ? 41 : 40);
        form.EffectRuns().PreviewTick();  // the tick after the debounce
        WaitForEffectWorkers(60000);     // serves the hand-over that shows the preview
        ++shown;
    }
    state.counters["previews"] = shown;
}

struct Register {
    Register() {
        const std::vector<int> list = bench::PickedEffects(bench::kDrawingEffects);
        for (int zoomPercent : {100, 25})
            for (int e : list)
                benchmark::RegisterBenchmark(
                    ("BM_PreviewLatency/" + std::to_string(e) + "/zoom" + std::to_string(zoomPercent)).c_str(),
                    BM_PreviewLatency)
                    ->Args({e, zoomPercent})
                    ->Unit(benchmark::kMillisecond)
                    ->UseRealTime()
                    ->MinTime(0.5);
    }
} registered;

} // namespace
