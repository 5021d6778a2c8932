// The option switches of the parameter panel and the contour colour window.
#include "app/main_window.h"

#include "app/effects/contour_color_window.h"
#include "core/advanced_settings.h"

#include <QCheckBox>
#include <QGraphicsEffect>

#include <algorithm>

namespace tq {

// Flips one option per click, sets the check box to match and asks for a new effect preview. The
// option field is the state that counts; the check box only follows it. The contour switch also
// opens and closes the colour window, whose changes come back through ContourColorChanged and
// request a preview too.
void MainWindow::EraseBdSwitchClick() {
    options_.eraseBackground = !options_.eraseBackground;
    EraseBackgroundSwitch->setChecked(options_.eraseBackground);
    RequestEffectPreview();
}

void MainWindow::ContourSwitchClick() {
    options_.drawContours = !options_.drawContours;
    ContourSwitch->setChecked(options_.drawContours);
    if (options_.drawContours) ShowContourColorWindow();
    else HideContourColorWindow();
    RequestEffectPreview();
}

void MainWindow::PathsOnlySwitchClick() {
    options_.svgPathsOnly = !options_.svgPathsOnly;
    // Colour and width are taken from the advanced settings on each click, so a change made there
    // takes effect at the next switch.
    options_.svgPathColor = AdvContourColor;
    options_.svgPathWidth = AdvContourWidth;
    PathsOnlySwitch->setChecked(options_.svgPathsOnly);
    RequestEffectPreview();
}

void MainWindow::VectorStrokesSwitchClick() {
    options_.paletteKnifeVector = !options_.paletteKnifeVector;
    VectorStrokesSwitch->setChecked(options_.paletteKnifeVector);
    RequestEffectPreview();
}

void MainWindow::ShowContourColorWindow() {
    // This runs on every opening; the unique connection keeps the slot from being connected again
    // each time.
    connect(contourColorWindow, &ContourColorWindow::CloseClicked, this, &MainWindow::HideContourColorWindow,
            Qt::UniqueConnection);
    contourColorWindow->SetColor(options_.contourColor);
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

// Places the window 12 pixels left of the right panel and 8 or more from the left edge: a panel at
// x 1000 and a window 200 wide give 788. Near the bottom it moves up, so y 600 with heights 300
// and 800 becomes 492.
void MainWindow::PositionContourColorWindowNearSwitch() {
    const QWidget* w = contourColorWindow;
    const int rightPanelX = right_ ? right_->mapTo(this, QPoint(0, 0)).x() : width() - 250;
    int x = rightPanelX - 12 - w->width();
    int y = ContourSwitch->mapTo(this, QPoint(0, 0)).y() - 20;
    x = std::max(x, 8);
    y = std::max(y, 8);
    if (y + w->height() > height() - 8) y = height() - w->height() - 8;
    contourColorWindow->move(x, y);
}

void MainWindow::ContourColorChanged(uint32_t argb) {
    // An unchanged colour must not start another preview.
    if (argb == options_.contourColor) return;
    options_.contourColor = argb;
    RequestEffectPreview();
}

} // namespace tq
