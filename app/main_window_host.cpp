// The main window as the effect engine's host.
#include "app/main_window.h"

#include "app/canvas/canvas_box.h"
#include "app/effects/preview_pane_box.h"
#include "core/theme_colors.h"
#include "core/translation.h"
#include "engine/effect_context.h"
#include "gfx/main_thread.h"

#include <QLabel>
#include <QMessageBox>
#include <QMetaObject>
#include <QTimer>

#include <algorithm>

namespace tq {

SharedPicture MainWindow::CurrentImage() { return pictures_.result; }

void MainWindow::SetCurrentImage(const SharedPicture& image) { stage_->SetResult(image); }

SharedPicture MainWindow::SourceImage() { return pictures_.source; }

// Read by the space-filling effects on the main thread, at the start of a run.
bool MainWindow::DrawContours() { return options_.drawContours; }
uint32_t MainWindow::ContourColor() { return options_.contourColor; }
void MainWindow::SetSourceImage(const SharedPicture& image) { stage_->SetSource(image); }

void MainWindow::CalculateBestFitAndCenter() { stage_->FitAndCenter(); }

void MainWindow::SaveHistorySnapshot() { stage_->SaveSnapshot(); }

bool MainWindow::StoredTruchet(TruchetTileSet& tile) {
    if (choices_.truchetValid) tile = choices_.truchetTile;
    return choices_.truchetValid;
}

void MainWindow::SetCurrentEffectNumber(int number) { run_.SetCurrentEffectNumber(number); }

bool MainWindow::IsBackgroundWorkRunning() { return run_.IsBackgroundWorkRunning(); }

bool MainWindow::GetCancel() {
    WaitWhilePaused();
    return run_.cancel.load();
}

StoredTexture MainWindow::Texture() {
    StoredTexture t;
    t.enabled = options_.addTexture;
    t.bitmap = choices_.textureBitmap;
    t.strength = choices_.textureStrength;
    t.scale = float(choices_.textureScale);
    return t;
}

QSize MainWindow::PreviewDisplaySize() { return Image1 ? Image1->size() : QSize(225, 225); }

bool MainWindow::HasPreviewBitmap() { return Image1 != nullptr; }

QColor MainWindow::PreviewBackground() { return ToQColor(ThemeColor(0xFF111827)); }

void MainWindow::ShowPreviewResult(const QImage& scaled) {
    Image1->ShowPicture(scaled);
    PreviewPC->hide();
}

void MainWindow::ShowPreviewPush(const QImage& picture, int percent) {
    Image1->ShowPicture(picture.scaled(Image1->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    ShowPreviewPercent(percent);
}

void MainWindow::ShowPreviewPercent(int percent) {
    PreviewPC->setText(QStringLiteral("%1%").arg(percent));
    PreviewPC->show();
    PreviewPC->raise();
    Image1->update();  // the progress ring
}

void MainWindow::HidePreviewPercent() {
    PreviewPC->hide();
    Image1->update();
}

void MainWindow::UpdateProgressBar(int percent) {
    if (!IsMainThread()) {
        // Re-queued to the main thread with the run it belongs to; dropped when the
        // window is gone by then.
        const uint64_t run = run_.runSerial.load();
        QMetaObject::invokeMethod(this, [this, percent, run] { UpdateProgressBarOfRun(percent, run); },
                                  Qt::QueuedConnection);
        return;
    }
    if (percent < 0 || percent > 100) {
        ProgressBarRect->hide();
        ProgressBarRect->setProperty("shownPercent", -1);
        ProgressLabel->hide();
        ProgressLabel->clear();
        ShowPauseButton(false);
        run_.currentEffectNumber = -1;
        return;
    }
    if (ProgressBarRect->property("shownPercent").toInt() == percent && ProgressBarRect->isVisible()) return;
    ProgressBarRect->setProperty("shownPercent", percent);
    ShowPauseButton(IsEffectRunning() && !run_.batchRunning.load());
    // The pill's room ends at the pause button (or 170 before the strip's end without one).
    const int right = PauseRect->isVisible() ? PauseRect->x() - 8 : title_->width() - 170;
    const int room = std::max(0, right - 12);
    const int w = room * percent / 100;
    ProgressBarRect->setGeometry(12, 5, w, 25);
    ProgressBarRect->setVisible(true);
    ProgressBarRect->raise();
    ProgressLabel->setText(QStringLiteral("%1%").arg(percent));
    ProgressLabel->setGeometry(12 + w - 60, 5, 60, 25);
    ProgressLabel->setVisible(w >= 50);
    ProgressLabel->raise();
}

void MainWindow::UpdateProgressBarOfRun(int percent, uint64_t run) {
    // A message of an ended run leaves a newer run's display and running state alone.
    if (run != 0 && run != run_.runSerial.load()) return;
    UpdateProgressBar(percent);
}

void MainWindow::RedrawCanvas() { stage_->Redraw(); }

void MainWindow::EnablePreviewTimer(bool enabled) {
    if (enabled) ArmPreviewTimer();
    else UpdatePreviewTimer->stop();
}

void MainWindow::ShowMessage(const QString& text) { prompts_.ShowMessage(text); }

void MainWindow::EffectFailed(const QString& why) {
    if (run_.batchRunning) return;
    prompts_.ShowPlainMessage(Translate(QStringLiteral("The effect could not be completed.")) + QStringLiteral("\n(") +
                             why + QStringLiteral(")"));
}

void MainWindow::ShowPaletteSwatches(const std::vector<uint32_t>& swatches) {
    if (run_.destroying.load()) return;
    // The reference box that shows them belongs to the palette panel.
    colours_.SetSwatches(swatches);
}

void MainWindow::NotePaletteKnifeResult(int, const EffectParams&) {}

void MainWindow::ClearCloseRequestAndClose() {
    // Called from the engine while it holds the host; the close runs on a later pass
    // of the event loop, when the engine has let go.
    run_.closeRequested = false;
    QTimer::singleShot(0, this, [this] { close(); });
}

} // namespace tq
