/*
 * Turns a click, an effect number or a reset into a shown effect, and brings the lists, the
 * parameter panel and the live preview into line with it. Pick, Select and SelectUnlisted write
 * the number into the shared selection first, because Show reads the effect from there and takes
 * only the list position as arguments.
 */
#include "app/effects/effect_chooser.h"

#include "app/effects/category_lists.h"
#include "app/effects/effect_run_control.h"
#include "app/effects/parameter_panel.h"
#include "app/shell/prompts.h"
#include "workflow/colour_choices.h"
#include "workflow/effect_catalogue.h"
#include "workflow/effect_selection.h"

#include <QListWidget>

namespace tq {

EffectChooser::EffectChooser(QObject* parent, EffectSelection& selection, CategoryLists& lists, ParameterPanel& panel,
                             EffectRunControl& runs, ColourChoices& colours, Prompts& prompts)
    : QObject(parent), selection_(selection), lists_(lists), panel_(panel), runs_(runs), colours_(colours),
      prompts_(prompts) {}

// Categories count from 1 and items from 0: category 4 with index 4 gives effect 404 and marks
// item 4 of lists[3]. Only the category is range-checked here.
void EffectChooser::Pick(int category, int index) {
    if (category < 1 || category > kEffectCategoryCount) return;
    selection_.selectedEffectNumber = category * 100 + index;
    Show(lists_.lists[size_t(category - 1)], index);
    // Show has only armed the preview timer, so these defaults are in place before its next tick.
    colours_.LoadDefaultsFor(selection_.selectedEffectNumber);
    // Effects listed but not built yet say so.
    if (!EffectRunControl::EffectAvailable(selection_.selectedEffectNumber))
        prompts_.ShowMessage(QStringLiteral("This effect is not available yet."));
}

void EffectChooser::Show(QListWidget* list, int index) {
    const int effect = selection_.selectedEffectNumber;
    panel_.ShowEffect(effect);
    // Only the used list keeps a selection.
    lists_.ShowSelection(list, index);
    panel_.ShowLayout(effect);
    runs_.EffectChosen();
    panel_.ShowHistorySteps();
    if (effectShown) effectShown(effect);
}

void EffectChooser::Select(int effect) {
    int category = 0, index = 0;
    // A number without a list position returns before anything is written, so the current
    // selection stands.
    if (!EffectListPosition(effect, category, index)) return;
    selection_.selectedEffectNumber = effect;
    lists_.SetOpen(category - 1, true);  // the five others close
    Show(lists_.lists[size_t(category - 1)], index);
}

void EffectChooser::SelectUnlisted(int effect) {
    selection_.selectedEffectNumber = effect;
    Show(lists_.lists[5], -1);
}

void EffectChooser::Reset() {
    selection_.params.InitializeParameters();
    Show(lists_.lists[2], 0);
}

} // namespace tq
