// The light and dark theme of the main window: the sun and moon switch, the switch
// itself and the colours the application style does not cover.
#include "app/main_window.h"

#include "app/canvas/canvas_box.h"
#include "app/canvas/crop_tool.h"
#include "app/shell/main_menu.h"
#include "app/effects/preview_pane_box.h"
#include "app/shell/svg_icon.h"
#include "app/shell/theme.h"
#include "core/theme_colors.h"
#include "core/translation.h"

#include <QLabel>
#include <QToolButton>

namespace tq {

namespace {

constexpr AlphaColor kLightText = 0xFF2A3744;

void SetLabelTextColour(QLabel* label, AlphaColor argb) {
    if (!label) return;
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, ToQColor(argb));
    label->setPalette(pal);
}

} // namespace

void MainWindow::SetLightMode(bool light) { ApplyTheme(light); }

void MainWindow::ApplyTheme(bool light) {
    SetThemeMode(light ? ThemeMode::tmLight : ThemeMode::tmDark);
    ApplyStyle(this);
    ApplyThemeColors();
    SaveTheme();
    if (FMainMenu) FMainMenu->Repaint();
    update();
    if (workspace_->canvas) workspace_->canvas->update();
}

void MainWindow::ApplyThemeColors() {
    const bool light = IsLightTheme();
    // 1-2. The window and everything on it.
    ThemeWalk(this, light);
    // 3. The work area.
    workspace_->ApplyTheme(light);
    // 5. The progress pill is white in both themes, its percentage dark slate.
    ProgressBarRect->SetFillColor(ToQColor(0xCCFFFFFF));
    SetLabelTextColour(ProgressLabel, kLightText);
    // 6. The crop toolbar's tick and cross.
    crop_->ApplyTheme(light);
    // Icons whose colour tells a state.
    stage_->ShowHistorySteps();
    UpdateParamHistoryIcons();
    // 8. The frame.
    frame_->plate->SetFillColor(ToQColor(ThemeFrameColor(0xF0314158)));
    // 9.
    title_->UpdateThemeIcons();
    title_->Recolor(light);
    UpdateEmptyPreviewBg();
}

void MainWindow::UpdateEmptyPreviewBg() {
    if (pictures_.result) return;
    if (FDefaultPreviewBitmap.isNull())
        FDefaultPreviewBitmap = QImage(450, 450, QImage::Format_ARGB32_Premultiplied);
    PaintEmptyPreviewBg(FDefaultPreviewBitmap, QSizeF(225, 225));
    if (Image1) Image1->ShowPicture(FDefaultPreviewBitmap);
}

} // namespace tq
