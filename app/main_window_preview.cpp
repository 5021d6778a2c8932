// The preview pane in the main window: what the window does when the user drags or
// zooms the pane's region (preview generation, the debounce and the live-preview
// timer) and the zoom and region start it reports to the effect engine.
#include "app/main_window.h"

#include "app/effects/preview_pane_box.h"
#include "workspace/preview_pane.h"

#include <QTimer>

namespace tq {

void MainWindow::WirePreviewPane() {
    Image1->ProgressPercent = [this] { return run_.progressPercent.load(); };
    connect(Image1, &PreviewPaneBox::Reacted, this, &MainWindow::PreviewPaneReacted);
    connect(PreviewDebounceTimer, &QTimer::timeout, this, &MainWindow::PreviewDebounceTimerTimer);
}

void MainWindow::SyncPreviewFields() {
    const PreviewPane& pane = Image1->Pane();
    FPreviewZoomFactor = pane.ZoomFactor();
    FPreviewStart = QPoint(pane.StartX(), pane.StartY());
    FLastPanTime = pane.LastPanTime();
}

void MainWindow::PreviewPaneReacted(const PreviewReaction& reaction) {
    SyncPreviewFields();
    if (reaction.bumpGeneration) ++run_.previewGeneration;
    if (reaction.stopUpdateTimer) UpdatePreviewTimer->stop();
    // Restarting postpones the debounce; the model's copy restarted with it.
    if (reaction.debounceRestarted) PreviewDebounceTimer->start();
    // The live-preview timer runs the selected effect's preview for the pane's region.
    if (reaction.startUpdateTimer) UpdatePreviewTimer->start();
}

void MainWindow::PreviewDebounceTimerTimer() {
    PreviewDebounceTimer->stop();
    // The manual brush never applies its effect here: the window has no such panel.
    PreviewPaneReacted(Image1->Pane().DebounceFired(false, pictures_.result != nullptr, selection_.selectedEffectNumber));
}

void MainWindow::SetPreviewStart(QPoint start) {
    // The engine writes back the start it clamped into the processed picture.
    FPreviewStart = start;
    if (Image1) Image1->Pane().SetStart(start.x(), start.y());
}

} // namespace tq
