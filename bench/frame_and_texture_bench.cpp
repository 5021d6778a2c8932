// Adding a frame (both pictures framed, as the frame job does) and laying a texture
// over the 12-megapixel picture; the texture and frame panels' preview repaints on it;
// and the frame job's peak memory per pixel on a 48-megapixel picture.
#include <benchmark/benchmark.h>

#include "app/panels/frame_panel.h"
#include "app/panels/panel_gallery_view.h"
#include "app/panels/texture_panel.h"
#include "app/shell/prompts.h"
#include "bench_picture.h"
#include "core/picture_repository.h"
#include "engine/texture_overlay.h"
#include "workflow/panel_choices.h"
#include "workflow/picture_framing.h"

#include <QFile>
#include <QPainter>

using namespace tq;

namespace {

QImage BuiltInFrame() {
    const SharedPicture f = CreateRepository()->FrameList.Bitmap(1);
    return f ? *f : QImage();
}

void FrameBoth(const SharedPicture& result, const SharedPicture& source, const QImage& frame) {
    const FrameOpening o = DetectFrameOpening(frame);
    SharedPicture a = FramePicture(result, frame, o, 40, 0xFFFFFFFF);
    SharedPicture b = FramePicture(source, frame, o, 40, 0xFFFFFFFF);
    benchmark::DoNotOptimize(a);
    benchmark::DoNotOptimize(b);
}

void BM_AddFrame(benchmark::State& state) {
    const QImage frame = BuiltInFrame();
    const SharedPicture result = MakeImage(bench::BenchPicture());
    const SharedPicture source = MakeImage(bench::BenchPicture().copy());
    for (auto _ : state) FrameBoth(result, source, frame);
    bench::SetMegapixelsPerSecond(state, *result);
}
BENCHMARK(BM_AddFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ApplyTexture(benchmark::State& state) {
    const SharedPicture paper = CreateRepository()->TextureList.Bitmap(1);
    const SharedPicture picture = MakeImage(bench::BenchPicture());
    for (auto _ : state) {
        SharedPicture p = picture;
        ApplyTexture(p, *paper, 50, 1.0f);
        benchmark::DoNotOptimize(p);
    }
    bench::SetMegapixelsPerSecond(state, *picture);
}
BENCHMARK(BM_ApplyTexture)->Unit(benchmark::kMillisecond)->UseRealTime();

// One repaint of a panel's preview box (the texture panel at zoom Arg / 10).
void BM_TexturePanelPreview(benchmark::State& state) {
    QWidget window;
    Prompts prompts{&window};
    PanelChoices choices;
    const SharedPicture picture = MakeImage(bench::BenchPicture());
    TexturePanel panel(&window, choices, prompts, [picture] { return picture; });
    QImage box(200, 200, QImage::Format_ARGB32_Premultiplied);
    {
        // Centred at 1:1 first, then wheeled to the zoom about the box's centre.
        QPainter p(&box);
        panel.DrawPreview(p, QRectF(0, 0, 200, 200));
    }
    panel.previewBox->resize(200, 200);
    const double zoom = double(state.range(0)) / 10;
    while (panel.View().zoom > zoom * 1.05) panel.WheelStep(false, false);
    while (panel.View().zoom < zoom / 1.05) panel.WheelStep(true, false);
    for (auto _ : state) {
        QPainter p(&box);
        panel.DrawPreview(p, QRectF(0, 0, 200, 200));
    }
}
BENCHMARK(BM_TexturePanelPreview)->Arg(1)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FramePanelPreview(benchmark::State& state) {
    QWidget window;
    Prompts prompts{&window};
    PanelChoices choices;
    const SharedPicture picture = MakeImage(bench::BenchPicture());
    FramePanel panel(&window, choices, prompts, [picture] { return picture; });
    panel.gallery->Select(1, false);
    QImage box(200, 200, QImage::Format_ARGB32_Premultiplied);
    {
        // The first repaint makes the photo's small copy (once per picture).
        QPainter p(&box);
        panel.DrawPreview(p, QRectF(0, 0, 200, 200));
    }
    for (auto _ : state) {
        QPainter p(&box);
        panel.DrawPreview(p, QRectF(0, 0, 200, 200));
    }
}
BENCHMARK(BM_FramePanelPreview)->Unit(benchmark::kMillisecond)->UseRealTime();

long StatusKb(const char* key) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key)) return line.mid(int(qstrlen(key))).trimmed().split(' ').first().toLong();
    return -1;
}

// Peak resident bytes per pixel of framing both 48-megapixel pictures (the pictures
// themselves not counted): the framed result and source are what it must hold.
void BM_AddFramePeakAt48MP(benchmark::State& state) {
    const QImage frame = BuiltInFrame();
    const SharedPicture result = MakeImage(bench::BenchPicture().scaled(8000, 6000));
    const SharedPicture source = MakeImage(result->copy());
    const double pixels = double(result->width()) * result->height();
    double perPixel = 0;
    for (auto _ : state) {
        QFile clear(QStringLiteral("/proc/self/clear_refs"));
        if (clear.open(QIODevice::WriteOnly)) clear.write("5");  // resets the peak
        clear.close();
        const long before = StatusKb("VmRSS:");
        FrameBoth(result, source, frame);
        const long peak = StatusKb("VmHWM:");
        perPixel = (peak - before) * 1024.0 / pixels;
    }
    state.counters["peak B/px"] = perPixel;
}
BENCHMARK(BM_AddFramePeakAt48MP)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace
