// The canvas commands of the main window: the zoom buttons of the main bar ("-",
// "1:1", "+"), the zoom percentage label and the split-view button, and what the
// canvas's display copies ask of the window. The canvas widget does the work; the
// window only routes.
#include "app/main_window.h"

#include "app/canvas/canvas_box.h"
#include "app/shell/ui_translation.h"
#include "core/translation.h"

#include <QLabel>
#include <QMouseEvent>
#include <QToolButton>

namespace tq {

void MainWindow::WireCanvasCommands() {
    SkPaintBox1->ZoomLabelChanged = [this](const QString& text) { ZoomLabel->setText(text); };
    // Display copies: none while an effect runs; sharp-copy builds are background work
    // that a window close waits for.
    CanvasCopies& copies = SkPaintBox1->Copies();
    copies.EffectRunning = [this] { return IsEffectRunning(); };
    copies.BackgroundWorkerStarted = [this] { BeginBackgroundWorker(); };
    copies.BackgroundWorkerEnded = [this] { EndBackgroundWorker(); };
    // Zoom out / in: a click is one step; a held button zooms continuously.
    for (auto [button, direction, hint] : {std::tuple{SpeedButton10, -1, "Zoom out"}, std::tuple{SpeedButton12, +1, "Zoom in"}}) {
        button->setToolTip(Translate(QString::fromLatin1(hint)));
        connect(button, &QToolButton::pressed, this, [this, d = direction] { SkPaintBox1->ZoomButtonPressed(d); });
        connect(button, &QToolButton::released, this, [this, d = direction] { SkPaintBox1->ZoomButtonReleased(d); });
        connect(button, &QToolButton::clicked, this, [this, d = direction] { SkPaintBox1->ZoomButtonClicked(d); });
    }
    // 100 %: a click; a right-button press fits instead (see HandleCanvasCommandEvent).
    SpeedButton11->setToolTip(Translate(QStringLiteral("100% zoom")));
    connect(SpeedButton11, &QToolButton::clicked, this, [this] { SkPaintBox1->FullSizeAndCenter(); });
    SpeedButton11->installEventFilter(this);
    if (QToolButton* split = MainBarButton(QStringLiteral("SpeedButton24")))
        connect(split, &QToolButton::clicked, this, &MainWindow::SpeedButton24Click);
    UpdateSplitViewHint();
}

bool MainWindow::HandleCanvasCommandEvent(QObject* watched, QEvent* event) {
    if (watched == SpeedButton11 && event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
        SkPaintBox1->CalculateBestFitAndCenter();
        return true;
    }
    return false;
}

void MainWindow::SpeedButton24Click() {
    if (!pictures_.result) return;
    SkPaintBox1->ToggleSplitView();
    UpdateSplitViewHint();
}

void MainWindow::UpdateSplitViewHint() {
    if (QToolButton* split = MainBarButton(QStringLiteral("SpeedButton24")))
        TranslateHint(split, SkPaintBox1->View().SplitView() ? QStringLiteral("Split view off")
                                                             : QStringLiteral("Split view on"));
}

} // namespace tq
