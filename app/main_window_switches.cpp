// The option switches of the parameter panel and the contour colour window.
#include "app/main_window.h"

#include "app/contour_color_window.h"
#include "core/advanced_settings.h"

#include <QCheckBox>
#include <QGraphicsEffect>

#include <algorithm>

namespace tq {

void TForm1::EraseBdSwitchClick() {
    FEraseBdChecked = !FEraseBdChecked;
    EraseBackgroundSwitch->setChecked(FEraseBdChecked);
    RequestEffectPreview();
}

void TForm1::ContourSwitchClick() {
    FDrawContourChecked = !FDrawContourChecked;
    ContourSwitch->setChecked(FDrawContourChecked);
    if (FDrawContourChecked) ShowContourColorWindow();
    else HideContourColorWindow();
    RequestEffectPreview();
}

void TForm1::PathsOnlySwitchClick() {
    FSvgPathsOnly = !FSvgPathsOnly;
    FSvgPathColor = AdvContourColor;
    FSvgPathWidth = AdvContourWidth;
    PathsOnlySwitch->setChecked(FSvgPathsOnly);
    RequestEffectPreview();
}

void TForm1::VectorStrokesSwitchClick() {
    FPaletteKnifeVector = !FPaletteKnifeVector;
    VectorStrokesSwitch->setChecked(FPaletteKnifeVector);
    RequestEffectPreview();
}

void TForm1::ShowContourColorWindow() {
    connect(ContourColorWindow, &TContourColorWindow::CloseClicked, this, &TForm1::HideContourColorWindow,
            Qt::UniqueConnection);
    ContourColorWindow->SetColor(FContourColor);
    PositionContourColorWindowNearSwitch();
    ContourColorWindow->show();
    ContourColorWindow->raise();
    if (auto* effect = ContourColorWindow->graphicsEffect()) effect->setEnabled(true);
}

void TForm1::HideContourColorWindow() {
    if (!ContourColorWindow) return;
    if (auto* effect = ContourColorWindow->graphicsEffect()) effect->setEnabled(false);
    ContourColorWindow->hide();
}

void TForm1::PositionContourColorWindowNearSwitch() {
    const QWidget* w = ContourColorWindow;
    const int rightPanelX = RightPanelRect ? RightPanelRect->mapTo(this, QPoint(0, 0)).x() : width() - 250;
    int x = rightPanelX - 12 - w->width();
    int y = ContourSwitch->mapTo(this, QPoint(0, 0)).y() - 20;
    x = std::max(x, 8);
    y = std::max(y, 8);
    if (y + w->height() > height() - 8) y = height() - w->height() - 8;
    ContourColorWindow->move(x, y);
}

void TForm1::ContourColorChanged(uint32_t argb) {
    if (argb == FContourColor) return;
    FContourColor = argb;
    RequestEffectPreview();
}

} // namespace tq
