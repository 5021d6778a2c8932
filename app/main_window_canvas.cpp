// The canvas commands of the main window: the zoom buttons of the main bar ("-",
// "1:1", "+"), the zoom percentage label and the split-view button, and what the
// canvas's display copies ask of the window. The canvas widget does the work; the
// window only routes.
#include "app/main_window.h"

#include "app/shell/main_bar.h"

#include "app/canvas/canvas_box.h"
#include "app/shell/ui_translation.h"
#include "core/translation.h"

#include <QLabel>
#include <QMouseEvent>
#include <QToolButton>

namespace tq {

void MainWindow::WireCanvasCommands() {
    SkPaintBox1->ZoomLabelChanged = [this](const QString& text) { mainBar_->zoomLabel->setText(text); };
    // Display copies: none while an effect runs; sharp-copy builds are background work
    // that a window close waits for.
    CanvasCopies& copies = SkPaintBox1->Copies();
    copies.EffectRunning = [this] { return IsEffectRunning(); };
    copies.BackgroundWorkerStarted = [this] { BeginBackgroundWorker(); };
    copies.BackgroundWorkerEnded = [this] { EndBackgroundWorker(); };
    // Zoom out / in: a click is one step; a held button zooms continuously.
    for (auto [button, direction] : {std::pair{mainBar_->zoomOutButton, -1}, std::pair{mainBar_->zoomInButton, +1}}) {
        connect(button, &QToolButton::pressed, this, [this, d = direction] { SkPaintBox1->ZoomButtonPressed(d); });
        connect(button, &QToolButton::released, this, [this, d = direction] { SkPaintBox1->ZoomButtonReleased(d); });
        connect(button, &QToolButton::clicked, this, [this, d = direction] { SkPaintBox1->ZoomButtonClicked(d); });
    }
    // 100 %: a click; a right-button press fits instead.
    connect(mainBar_->zoomFullButton, &QToolButton::clicked, this, [this] { SkPaintBox1->FullSizeAndCenter(); });
    connect(mainBar_, &MainBar::zoomFullRightPressed, this, [this] { SkPaintBox1->CalculateBestFitAndCenter(); });
    connect(mainBar_->splitViewButton, &QToolButton::clicked, this, &MainWindow::SpeedButton24Click);
    UpdateSplitViewHint();
}

void MainWindow::SpeedButton24Click() {
    if (!pictures_.result) return;
    SkPaintBox1->ToggleSplitView();
    UpdateSplitViewHint();
}

void MainWindow::UpdateSplitViewHint() { mainBar_->ShowSplitViewHint(SkPaintBox1->View().SplitView()); }

} // namespace tq
