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

// Walks the picture through the window's stored history and keeps the canvas, the preview and the
// toolbar buttons in step with it. SaveHistorySnapshot records the current result and source as
// one state. StepHistory brings such a pair back for both buttons and hands it to every view.
// WireUndoCommands needs mainBar_ with its buttons in place, and sets their first enabled look.
void MainWindow::WireUndoCommands() {
    connect(mainBar_->undoButton, &QToolButton::clicked, this, &MainWindow::SpeedButton5Click);
    connect(mainBar_->redoButton, &QToolButton::clicked, this, &MainWindow::SpeedButton6Click);
    UpdateUndoRedoIcons();
}

// Without a result there is nothing to step back to, so no state is stored.
void MainWindow::SaveHistorySnapshot() {
    if (!pictures_.result) return;
    pictures_.history->Save(pictures_.result, pictures_.source);
    pictures_.unsavedChanges = true;
    UpdateUndoRedoIcons();
}

void MainWindow::SpeedButton5Click() { StepHistory(true); }
void MainWindow::SpeedButton6Click() { StepHistory(false); }

void MainWindow::StepHistory(bool back) {
    if (IsEffectRunning() || !pictures_.history) return;
    // Taken before the step replaces the result. Going from 800x600 to 1024x768 recentres the
    // view; an equal size keeps the user's pan and zoom.
    const int oldW = pictures_.result ? pictures_.result->width() : 0;
    const int oldH = pictures_.result ? pictures_.result->height() : 0;
    SharedPicture display, source;
    const bool restored = back ? pictures_.history->Undo(display, source) : pictures_.history->Redo(display, source);
    bool sourceChanged = false;
    if (restored) {
        // Compared before pictures_.source is overwritten below, and announced last, when fields,
        // canvas and icons already agree.
        sourceChanged = source != pictures_.source;
        pictures_.result = display;
        pictures_.source = source;
        SkPaintBox1->SetPictures(pictures_.result, pictures_.source);
        Image1->SetPictures(pictures_.result, pictures_.source);
        if (pictures_.result->width() != oldW || pictures_.result->height() != oldH) {
            SkPaintBox1->View().CenterImageInPaintBox();
            SkPaintBox1->View().UpdateDivider();
            SkPaintBox1->SetSplitView(SkPaintBox1->View().SplitView());
        }
        SyncPreviewFields();
        RedrawCanvas();
        pictures_.unsavedChanges = true;
    }
    UpdateUndoRedoIcons();
    if (sourceChanged) SourceImageChanged();
}

void MainWindow::UpdateUndoRedoIcons() {
    const bool canUndo = pictures_.history && pictures_.history->CanUndo();
    const bool canRedo = pictures_.history && pictures_.history->CanRedo();
    mainBar_->ShowHistorySteps(canUndo, canRedo);
}

} // namespace tq
