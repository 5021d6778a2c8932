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
constexpr AlphaColor kAccentText = 0xFF61B9D2;
constexpr AlphaColor kLightAccentText = 0xFF0E7490;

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
    if (SkPaintBox1) SkPaintBox1->update();
}

void MainWindow::ApplyThemeColors() {
    const bool light = IsLightTheme();
    // 1-2. The window and everything on it.
    ThemeWalk(this, light);
    // 3. The work area.
    WorskpaceRect->SetFillColor(ToQColor(light ? DarkenColor(0xFFE8ECF2) : 0xFF111827));
    if (SkPaintBox1) SkPaintBox1->SetFillColor(PreviewBackground());
    // 5. The progress pill is white in both themes, its percentage dark slate.
    ProgressBarRect->SetFillColor(ToQColor(0xCCFFFFFF));
    SetLabelTextColour(ProgressLabel, kLightText);
    // 6. The crop toolbar's tick and cross.
    if (FCropTool) {
        const QColor tint = ToQColor(light ? kLightText : 0xFFFFFFFF);
        for (QToolButton* b : {FCropTool->Check1, FCropTool->Cancel1})
            b->setStyleSheet(QStringLiteral("QToolButton { color: %1; }").arg(tint.name()));
    }
    // The drop zone's link keeps the accent in the dark theme; on the light plate the
    // accent is too pale to read, so it takes a deeper shade of it.
    if (auto* browse = DropZoneRect->findChild<QLabel*>(QStringLiteral("BrowseLabel")))
        SetLabelTextColour(browse, light ? kLightAccentText : kAccentText);
    // Icons whose colour tells a state.
    UpdateUndoRedoIcons();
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
