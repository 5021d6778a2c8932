/*
 * Turns slider values into painter parameters and starts the run. The four effect routines go
 * through Run, which maps the sliders with OldPaintingParameters and calls RunOldPainting. The
 * palette knife and the brushstrokes first fetch the window's choices through a replaceable hook,
 * shared between threads under g_hookMutex.
 */
#include "effects/oldpaint/old_painting_entries.h"

#include "effects/oldpaint/old_painting_run.h"
#include "effects/oldpaint/slider_to_byte.h"
#include "gfx/main_thread.h"

#include <algorithm>
#include <memory>
#include <mutex>

namespace tq {

namespace {

std::mutex g_hookMutex;
std::shared_ptr<const std::function<OldPaintingWindowChoices()>> g_hook;

void DropEmptyBrushes(OPBrushList& brushes) {
    brushes.erase(std::remove_if(brushes.begin(), brushes.end(), [](const OPBrush& b) { return !b.HasPixels(); }),
                  brushes.end());
}

void Run(int effect, const SharedPicture& source, QImage& dest, int p1, int p2, int p3, int p4, int p5, bool preview,
         const OPBrushList& brushes, bool vector) {
    const std::array<int32_t, 5> q = OldPaintingParameters(effect, p1, p2, p3, p4, p5);
    RunOldPainting(source, dest, preview, effect, q[0], q[1], q[2], q[3], q[4], brushes, vector);
}

} // namespace

void InstallOldPaintingChoicesHook(std::function<OldPaintingWindowChoices()> choices) {
    // An empty function is published as a null pointer, so TakeOldPaintingChoices has a single
    // test for no hook.
    auto published = choices ? std::make_shared<const std::function<OldPaintingWindowChoices()>>(std::move(choices))
                             : nullptr;
    const std::lock_guard<std::mutex> lock(g_hookMutex);
    g_hook = std::move(published);
}

OldPaintingWindowChoices TakeOldPaintingChoices() {
    // The copied pointer keeps the hook alive if it is replaced meanwhile. The lock is released
    // before Synchronize, because the main thread could be waiting for it in
    // InstallOldPaintingChoicesHook and neither side would move.
    std::shared_ptr<const std::function<OldPaintingWindowChoices()>> hook;
    {
        const std::lock_guard<std::mutex> lock(g_hookMutex);
        hook = g_hook;
    }
    OldPaintingWindowChoices taken;
    if (!hook) return taken;
    // The lambda writes to a local by reference, which relies on Synchronize returning only after
    // the call is done.
    Synchronize([&] { taken = (*hook)(); });
    DropEmptyBrushes(taken.brushes309);
    DropEmptyBrushes(taken.brushes312);
    return taken;
}

std::array<int32_t, 5> OldPaintingParameters(int effect, int p1, int p2, int p3, int p4, int p5) {
    // P3 bypasses SliderToByte: 120 becomes 100 and -5 becomes 0.
    const int32_t p3Held = std::clamp(p3, 0, 100);
    switch (effect) {
        case 309:
            // P4 runs backwards here, a slider at 30 being mapped as 70.
            return {SliderToByte(p1, 20, 8), SliderToByte(p2, 80, 31), p3Held, SliderToByte(100 - p4, 0, 0),
                    SliderToByte(p5, 30, 12)};
        case 310:
            return {SliderToByte(p1, 50, 20), SliderToByte(p2, 50, 20), p3Held, SliderToByte(p4, 130, 51),
                    SliderToByte(p5, 130, 51)};
        case 312:
            return {SliderToByte(p1, 10, 4), SliderToByte(p2, 200, 78), p3Held, SliderToByte(p4, 30, 12),
                    SliderToByte(p5, 190, 75)};
        // Serves 311 and also any number without a case of its own.
        default:
            return {SliderToByte(p1, 90, 35), SliderToByte(p2, 110, 43), p3Held, SliderToByte(p4, 140, 55),
                    SliderToByte(p5, 50, 20)};
    }
}

void PaletteKnife(const SharedPicture& source, QImage& dest, int p1, int p2, int p3, int p4, int p5, bool preview) {
    // This local owns the brushes for the whole of Run, which takes them by reference.
    const OldPaintingWindowChoices choices = TakeOldPaintingChoices();
    Run(309, source, dest, p1, p2, p3, p4, p5, preview, choices.brushes309, choices.paletteKnifeVector);
}

void OldImpressionist(const SharedPicture& source, QImage& dest, int p1, int p2, int p3, int p4, int p5, bool preview) {
    Run(310, source, dest, p1, p2, p3, p4, p5, preview, {}, false);
}

void OldWatercolor(const SharedPicture& source, QImage& dest, int p1, int p2, int p3, int p4, int p5, bool preview) {
    Run(311, source, dest, p1, p2, p3, p4, p5, preview, {}, false);
}

void OldBrushstrokes(const SharedPicture& source, QImage& dest, int p1, int p2, int p3, int p4, int p5, bool preview) {
    const OldPaintingWindowChoices choices = TakeOldPaintingChoices();
    Run(312, source, dest, p1, p2, p3, p4, p5, preview, choices.brushes312, false);
}

} // namespace tq
