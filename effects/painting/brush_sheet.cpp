/*
 * Chooses the brush sheet for an effect number, puts it in the repository's working slot and, for
 * 304, sets the shared brush count. The installed hook does this with the window's brushes before
 * a run. The run then takes sheet and count in one main-thread step, so no preparation there can
 * fall between the two reads.
 */
#include "effects/painting/brush_sheet.h"

#include "core/picture_repository.h"
#include "engine/engine_hooks.h"
#include "gfx/main_thread.h"

#include <atomic>

namespace tq {

namespace {
std::atomic<int> g_brushCount{kDefaultBrushCount};
} // namespace

int GlobalBrushCount() { return g_brushCount.load(); }

void PrepareBrushSheet(int effect, const CustomBrushSheets& custom) {
    const std::shared_ptr<PictureRepository> form = Repository();
    if (!form) return;
    auto use = [&](const QImage& customSheet, bool on, PictureSlot& builtIn) {
        const SharedPicture sheet = on && !customSheet.isNull() ? MakeImage(customSheet) : builtIn.Get();
        form->Brushes.Set(sheet);
        return on && !customSheet.isNull();
    };
    switch (effect) {
        case 302: use(custom.bitmap302, custom.on302, form->PastelBrushes); break;
        case 303: use(custom.bitmap303, custom.on303, form->WatercolorBrushes); break;
        case 304:
            // The count follows the sheet really used: with on304 set, a null bitmap304 and
            // count304 = 12, the result is 40.
            g_brushCount = use(custom.bitmap304, custom.on304, form->DefaultBrushes) ? custom.count304
                                                                                       : kDefaultBrushCount;
            break;
        case 307:
            // Unlike the cases above, this tests only the switch, not the bitmap, and leaves the
            // brush count alone.
            if (!custom.on304) form->Brushes.Set(form->DefaultBrushes.Get());
            break;
        default: break;
    }
}

BrushSheetOfRun TakeBrushSheet() {
    BrushSheetOfRun taken;
    Synchronize([&] {
        if (const std::shared_ptr<PictureRepository> form = Repository()) taken.sheet = form->Brushes.Get();
        taken.brushCount = GlobalBrushCount();
    });
    return taken;
}

void InstallBrushSheetHook(std::function<CustomBrushSheets()> custom) {
    Hooks().prepareBrushSheet = [custom = std::move(custom)](int effect) {
        PrepareBrushSheet(effect, custom ? custom() : CustomBrushSheets());
    };
}

} // namespace tq
