// The option switches of the parameter panel and the contour colour window.
#include "app/main_window.h"

#include "app/effects/contour_color_window.h"
#include "core/advanced_settings.h"

#include <QCheckBox>
#include <QGraphicsEffect>

#include <algorithm>

namespace tq {

void MainWindow::EraseBdSwitchClick() {
    FEraseBdChecked = !FEraseBdChecked;
    EraseBackgroundSwitch->setChecked(FEraseBdChecked);
    RequestEffectPreview();
}

void MainWindow::ContourSwitchClick() {
    FDrawContourChecked = !FDrawContourChecked;
    ContourSwitch->setChecked(FDrawContourChecked);
    if (FDrawContourChecked) ShowContourColorWindow();
    else HideContourColorWindow();
    RequestEffectPreview();
}

void MainWindow::PathsOnlySwitchClick() {
    FSvgPathsOnly = !FSvgPathsOnly;
    FSvgPathColor = AdvContourColor;
    FSvgPathWidth = AdvContourWidth;
    PathsOnlySwitch->setChecked(FSvgPathsOnly);
    RequestEffectPreview();
}

void MainWindow::VectorStrokesSwitchClick() {
    FPaletteKnifeVector = !FPaletteKnifeVector;
    VectorStrokesSwitch->setChecked(FPaletteKnifeVector);
    RequestEffectPreview();
}

void MainWindow::ShowContourColorWindow() {
    connect(contourColorWindow, &ContourColorWindow::CloseClicked, this, &MainWindow::HideContourColorWindow,
            Qt::UniqueConnection);
    contourColorWindow->SetColor(FContourColor);
    PositionContourColorWindowNearSwitch();
    contourColorWindow->show();
    contourColorWindow->raise();
    if (auto* effect = contourColorWindow->graphicsEffect()) effect->setEnabled(true);
}

void MainWindow::HideContourColorWindow() {
    if (!contourColorWindow) return;
    if (auto* effect = contourColorWindow->graphicsEffect()) effect->setEnabled(false);
    contourColorWindow->hide();
}

void MainWindow::PositionContourColorWindowNearSwitch() {
    const QWidget* w = contourColorWindow;
    const int rightPanelX = RightPanelRect ? RightPanelRect->mapTo(this, QPoint(0, 0)).x() : width() - 250;
    int x = rightPanelX - 12 - w->width();
    int y = ContourSwitch->mapTo(this, QPoint(0, 0)).y() - 20;
    x = std::max(x, 8);
    y = std::max(y, 8);
    if (y + w->height() > height() - 8) y = height() - w->height() - 8;
    contourColorWindow->move(x, y);
}

void MainWindow::ContourColorChanged(uint32_t argb) {
    if (argb == FContourColor) return;
    FContourColor = argb;
    RequestEffectPreview();
}

} // namespace tq
