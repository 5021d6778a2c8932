#pragma once
// Choosing an effect: a click on an item of the category lists, an effect chosen by
// number (a parameter file, the keys), the painting category's first effect at start
// and after a full reset. The chosen effect shows in its list and in the parameter
// panel, the colour effects get their default choices, and the live preview follows.
// Effects listed but not built yet say so.
#include <QObject>

#include <functional>

class QListWidget;

namespace tq {

class CategoryLists;
class ColourChoices;
class EffectRunControl;
class ParameterPanel;
class Prompts;
struct EffectSelection;

class EffectChooser : public QObject {
public:
    EffectChooser(QObject* parent, EffectSelection& selection, CategoryLists& lists, ParameterPanel& panel,
                  EffectRunControl& runs, ColourChoices& colours, Prompts& prompts);

    // A click on item `index` of category list 1..6.
    void Pick(int category, int index);
    // Shows the selected effect: in `list` at `index` (none: -1) and in the panel.
    void Show(QListWidget* list, int index);
    // Selects `effect` when its category list has it, opening that category; otherwise
    // nothing changes.
    void Select(int effect);
    // Selects `effect` without its list (the keys for 612 and 613).
    void SelectUnlisted(int effect);
    // The factory parameters and the painting category's first effect.
    void Reset();

    // Told after an effect was shown (the boxes that belong to one effect follow).
    std::function<void(int effect)> effectShown;

private:
    EffectSelection& selection_;
    CategoryLists& lists_;
    ParameterPanel& panel_;
    EffectRunControl& runs_;
    ColourChoices& colours_;
    Prompts& prompts_;
};

} // namespace tq
