#pragma once
// The brush tool box under the parameters: for the brush-based effects whose imported
// brushes are in use, "Reset brushes" puts the effect's own brushes back.
#include "app/shell/rounded_rect.h"

class QPushButton;

namespace tq {

struct CustomBrushes;
struct EffectSelection;

class BrushToolBox : public RoundedRect {
    Q_OBJECT
public:
    BrushToolBox(QWidget* parent, CustomBrushes& brushes, const EffectSelection& selection);

    // The reset button shows (and the box grows) while the selected effect paints with
    // imported brushes.
    void ShowButtons();
    // "Reset brushes": the selected effect's imported brushes go.
    void ResetClick();

    QPushButton* loadButton = nullptr;  // "Load custom brushes" (the window's brush import)
    QPushButton* resetButton = nullptr;

signals:
    // The brushes changed: the preview is stale.
    void brushesReset();

private:
    CustomBrushes& brushes_;
    const EffectSelection& selection_;
};

} // namespace tq
