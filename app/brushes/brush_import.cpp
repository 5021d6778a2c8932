/*
 * Turns files chosen by the user into custom brushes for the selected effect. Tips reach
 * ApplyLoaded in two ways, read directly from the files or chosen in the picker, and it packs them
 * into a sheet and stores that. When the store asks for the optimizer, the import pauses there and
 * OptimizerDone completes it. Dialogs and panels are callbacks, each tested before its call, so an
 * unset one skips its step.
 */
#include "app/brushes/brush_import.h"

#include "app/shell/prompts.h"
#include "brushes/brush_bitmap_loading.h"
#include "core/picture_repository.h"
#include "core/translation.h"
#include "effects/oldpaint/brush_atlas.h"
#include "workflow/custom_brushes.h"
#include "workflow/effect_selection.h"

#include <exception>

namespace tq {

// Parts holds references, so the brushes, the selection and the prompts must outlive this object.
BrushImport::BrushImport(QObject* parent, const Parts& parts) : QObject(parent), p_(parts) {}

void BrushImport::LoadClicked() {
    if (!chooseFiles) return;
    const QString filter = Translate(QStringLiteral("Brush files")) + QStringLiteral("|*.png;*.zip;*.abr;*.afbrushes|") +
                           Translate(QStringLiteral("PNG images")) + QStringLiteral("|*.png|") +
                           Translate(QStringLiteral("ZIP archives")) + QStringLiteral("|*.zip|") +
                           Translate(QStringLiteral("Photoshop brushes")) + QStringLiteral("|*.abr|") +
                           Translate(QStringLiteral("Affinity brushes")) + QStringLiteral("|*.afbrushes|") +
                           Translate(QStringLiteral("All files")) + QStringLiteral("|*.*");
    const QStringList files = chooseFiles(Translate(QStringLiteral("Select brush files")), filter);
    if (files.isEmpty()) return;
    if (FilesNeedBrushPicker(files)) {
        if (showPicker) showPicker(files);
        return;
    }
    std::shared_ptr<PictureRepository> repo = Repository();
    if (!repo) return;
    BrushList tips;
    try {
        LoadBrushBitmaps(*repo, files, tips);
    } catch (const std::exception&) {
        tips.clear();  // an archive that cannot be opened gives no tip
    }
    // An empty list is passed on too, so that the outcome is reported in one place.
    ApplyLoaded(tips);
}

void BrushImport::ApplyLoaded(const BrushList& tips) {
    std::shared_ptr<PictureRepository> repo = Repository();
    const int count = repo && !tips.empty() ? repo->BuildBrushRepository(tips) : 0;
    const SharedPicture sheet = repo ? repo->Brushes.Get() : nullptr;
    // Without a repository the store gets an empty QImage and count 0; its answer decides what the
    // user sees.
    switch (p_.brushes.StoreLoaded(p_.selection.selectedEffectNumber, sheet ? *sheet : QImage(), count)) {
        case LoadedBrushes::NoneLoaded: p_.prompts.ShowMessage(QStringLiteral("Error loading custom brushes")); return;
        case LoadedBrushes::NeedsOptimizer:
            // brushesChanged is not called here, because the brushes are ready only when
            // OptimizerDone has stored them.
            if (showOptimizer && sheet) showOptimizer(BitmapAlphaTiles(*sheet, count));
            return;
        default: break;
    }
    if (brushesChanged) brushesChanged();
}

void BrushImport::OptimizerDone(const OPBrushList& brushes) {
    if (!p_.brushes.StoreOptimized(brushes)) p_.prompts.ShowMessage(QStringLiteral("Error loading custom brushes"));
    if (brushesChanged) brushesChanged();
}

} // namespace tq
