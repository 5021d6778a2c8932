// Undo and redo of the picture: the toolbar buttons, the Edit menu items and the keys
// step through the window's history of results.

#include "app/canvas/canvas_box.h"
#include "app/main_window.h"
#include "app/effects/preview_pane_box.h"
#include "app/shell/svg_icon.h"
#include "core/translation.h"
#include "workspace/image_history.h"

#include <QToolButton>

namespace tq {

void MainWindow::WireUndoCommands() {
    const struct {
        const char* name;
        const char* hint;
        void (MainWindow::*command)();
    } buttons[] = {{"SpeedButton5", "Undo", &MainWindow::SpeedButton5Click},
                   {"SpeedButton6", "Redo", &MainWindow::SpeedButton6Click}};
    for (const auto& b : buttons) {
        QToolButton* button = MainBarButton(QString::fromLatin1(b.name));
        if (!button) continue;
        button->setToolTip(Translate(QString::fromLatin1(b.hint)));
        connect(button, &QToolButton::clicked, this, b.command);
    }
    UpdateUndoRedoIcons();
}

void MainWindow::SaveHistorySnapshot() {
    if (!VUvImage) return;
    FHistory->Save(VUvImage, VUvSourceImage);
    FImageDirty = true;
    UpdateUndoRedoIcons();
}

void MainWindow::SpeedButton5Click() { StepHistory(true); }
void MainWindow::SpeedButton6Click() { StepHistory(false); }

void MainWindow::StepHistory(bool back) {
    if (IsEffectRunning() || !FHistory) return;
    const int oldW = VUvImage ? VUvImage->width() : 0;
    const int oldH = VUvImage ? VUvImage->height() : 0;
    SharedPicture display, source;
    const bool restored = back ? FHistory->Undo(display, source) : FHistory->Redo(display, source);
    bool sourceChanged = false;
    if (restored) {
        sourceChanged = source != VUvSourceImage;
        VUvImage = display;
        VUvSourceImage = source;
        SkPaintBox1->SetPictures(VUvImage, VUvSourceImage);
        Image1->SetPictures(VUvImage, VUvSourceImage);
        if (VUvImage->width() != oldW || VUvImage->height() != oldH) {
            SkPaintBox1->View().CenterImageInPaintBox();
            SkPaintBox1->View().UpdateDivider();
            SkPaintBox1->SetSplitView(SkPaintBox1->View().SplitView());
        }
        SyncPreviewFields();
        RedrawCanvas();
        FImageDirty = true;
    }
    UpdateUndoRedoIcons();
    if (sourceChanged) SourceImageChanged();
}

void MainWindow::UpdateUndoRedoIcons() {
    const bool canUndo = FHistory && FHistory->CanUndo();
    const bool canRedo = FHistory && FHistory->CanRedo();
    const struct {
        const char* name;
        const char* icon;
        bool enabled;
    } icons[] = {{"SpeedButton5", "undo", canUndo}, {"SpeedButton6", "redo", canRedo}};
    for (const auto& i : icons) {
        QToolButton* button = MainBarButton(QString::fromLatin1(i.name));
        if (!button) continue;
        button->setIcon(SvgIcon(QString::fromLatin1(i.icon), StepIconColor(i.enabled), 22));
        button->setProperty("enabledLook", i.enabled);
    }
}

} // namespace tq
