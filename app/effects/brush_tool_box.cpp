/*
 * Lays out a box with two stacked buttons and fits its height to whether imported brushes are in
 * use for the selected effect. It keeps references to the brushes and the selection, not copies,
 * so ShowButtons has to be called again after either changes.
 */
#include "app/effects/brush_tool_box.h"

#include "app/shell/theme.h"
#include "core/theme_colors.h"
#include "core/translation.h"
#include "workflow/custom_brushes.h"
#include "workflow/effect_selection.h"

#include <QPushButton>

namespace tq {

BrushToolBox::BrushToolBox(QWidget* parent, CustomBrushes& brushes, const EffectSelection& selection)
    : RoundedRect(parent, QStringLiteral("loadBrushesWindow")), brushes_(brushes), selection_(selection) {
    cornerRadius = 15;
    SetFillColor(ToQColor(0xFF1E2A3C));
    setFixedSize(232, 64);
    loadButton = new QPushButton(Translate(QStringLiteral("Load custom brushes")), this);
    loadButton->setObjectName(QStringLiteral("testBrushButton"));
    loadButton->setProperty(kStyleLookupProperty, QStringLiteral("mybuttonstyle"));
    loadButton->setGeometry(12, 12, 208, 40);
    resetButton = new QPushButton(Translate(QStringLiteral("Reset brushes")), this);
    resetButton->setObjectName(QStringLiteral("resetBrushesButton"));
    resetButton->setProperty(kStyleLookupProperty, QStringLiteral("mybuttonstyle"));
    resetButton->setGeometry(12, 66, 208, 40);
    resetButton->hide();
    connect(resetButton, &QPushButton::clicked, this, &BrushToolBox::ResetClick);
    hide();
}

void BrushToolBox::ShowButtons() {
    const bool inUse = brushes_.InUse(selection_.selectedEffectNumber);
    resetButton->setVisible(inUse);
    // The box ends 12 px below the load button (52 + 12 = 64) or 14 px below the reset button (106
    // + 14 = 120).
    setFixedHeight(inUse ? 120 : 64);
}

void BrushToolBox::ResetClick() {
    // The brushes go first: ShowButtons asks InUse afresh, and listeners of brushesReset then find
    // the new state.
    brushes_.ResetFor(selection_.selectedEffectNumber);
    ShowButtons();
    emit brushesReset();
}

} // namespace tq
