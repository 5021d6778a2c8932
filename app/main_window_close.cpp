// Closing the main window (confirmation, deferral while work runs), its ordered
// teardown, the full reset and the imported-brush reset.
#include "app/main_window.h"

#include "app/gallery/gallery_strip.h"
#include "app/canvas/overlay_tools.h"

#include "app/canvas/canvas_box.h"
#include "app/canvas/crop_tool.h"
#include "app/effects/preview_pane_box.h"
#include "app/shell/splash_window.h"
#include "core/debug_log.h"
#include "core/theme_colors.h"
#include "core/translation.h"
#include "engine/effect_context.h"
#include "engine/effect_run.h"
#include "workspace/gallery_store.h"
#include "workspace/image_history.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

namespace tq {

bool MainWindow::IsAnyWorkRunning() const { return run_.IsAnyWorkRunning(); }

bool MainWindow::FormCloseQuery() {
    if (!(pictures_.unsavedChanges && pictures_.result)) return true;
    const QString text = Translate(QStringLiteral("There are unsaved changes.")) + QLatin1Char('\n') +
                         Translate(QStringLiteral("Exit anyway?"));
    return prompts_.AskYesNo(text);
}

bool MainWindow::FormClose() {
    run_.cancel = true;
    if (IsBackgroundWorkRunning()) {
        run_.closeRequested = true;
        DebugLog(QStringLiteral("FormClose: background work runs, close deferred"));
        return false;
    }
    return true;
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // The window is being torn down: nothing to ask and nothing left to close.
    if (run_.destroying.load()) {
        event->ignore();
        return;
    }
    if (!FormCloseQuery() || !FormClose()) {
        event->ignore();
        return;
    }
    event->accept();
    // The splash must not keep the program alive once the main window is gone.
    if (Form2_) Form2_->hide();
}

void MainWindow::HonorDeferredClose() {
    if (run_.closeRequested && !IsBackgroundWorkRunning()) {
        run_.closeRequested = false;
        QTimer::singleShot(0, this, [this] { close(); });
    }
}

void MainWindow::BeginBackgroundWorker() { run_.BeginBackgroundWorker(); }

void MainWindow::EndBackgroundWorker() { run_.EndBackgroundWorker(); }

MainWindow::~MainWindow() { FormDestroy(); }

void MainWindow::FormDestroy() {
    if (destroyed_) return;
    destroyed_ = true;
    run_.destroying = true;
    delete FEffectPanelEvents;
    FEffectPanelEvents = nullptr;
    UnwireKeys();
    if (text_->overlays) text_->overlays->DetachFromCanvas();
    // 1-2. Cancel and let running work end, serving the workers' hand-overs meanwhile.
    // A paused worker would never see the cancel flag: the pause is lifted first.
    run_.cancel = true;
    SetEffectPaused(false);
    QElapsedTimer clock;
    clock.start();
    while ((IsBackgroundWorkRunning() || ActiveEffectWorkers() > 0) && clock.elapsed() < 5000) {
        if (QCoreApplication::instance()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        WaitForEffectWorkers(10);
    }
    DebugLog(QStringLiteral(">>> FormDestroy begin"));
    try {
        DebugLog(QStringLiteral("  FormDestroy: disable timers"));
        for (QTimer* t : {static_cast<QTimer*>(frame_->moveTimer), static_cast<QTimer*>(frame_->refitTimer),
                          static_cast<QTimer*>(UpdatePreviewTimer), static_cast<QTimer*>(PreviewDebounceTimer),
                          static_cast<QTimer*>(InitializationTimer),
                          static_cast<QTimer*>(displayFit_->timer), FFullScreenTimer.data(), FGalleryFixTimer.data()})
            if (t) t->stop();
        if (workspace_->canvas) {
            workspace_->canvas->StopTimers();
            workspace_->canvas->CloseCopies();
        }
        DebugLog(QStringLiteral("  FormDestroy: TeardownMenuMarquee"));
        TeardownMenuMarquee();
        DebugLog(QStringLiteral("  FormDestroy: TeardownCoffeeBtnMarquee"));
        TeardownCoffeeBtnMarquee();
        DebugLog(QStringLiteral("  FormDestroy: TeardownUILabelMarquee"));
        TeardownUILabelMarquee();
        DebugLog(QStringLiteral("  FormDestroy: TeardownExpanderMarquee"));
        TeardownExpanderMarquee();
        DebugLog(QStringLiteral("  FormDestroy: AbortProcessing + Sleep"));
        AbortProcessing();
        run_.cancel = true;
        // Instead of a fixed sleep: wait (bounded) until the engine's workers have left.
        WaitForEffectWorkers(250);
        DebugLog(QStringLiteral("  FormDestroy: batch cleanup"));
        run_.batchRunning = false;
        DebugLog(QStringLiteral("  FormDestroy: script cleanup"));
        run_.scriptRunning = false;
        DebugLog(QStringLiteral("  FormDestroy: history + bitmaps"));
        choices_.textureBitmap = QImage();
        FDefaultPreviewBitmap = QImage();
        brushes_.bitmap302 = brushes_.bitmap303 = brushes_.bitmap304 = QImage();
        pictures_.history.reset();
        DebugLog(QStringLiteral("  FormDestroy: nil Skia images"));
        // From here on the engine no longer reaches this window: late hand-overs of a
        // worker that outlived the wait find no host and are dropped.
        if (detail::HostUnlocked() == static_cast<IEffectHost*>(this)) SetEffectHost(nullptr);
        pictures_.result.reset();
        pictures_.source.reset();
        if (workspace_->canvas) workspace_->canvas->SetPictures(nullptr, nullptr);
        if (Image1) Image1->SetPictures(nullptr, nullptr);
        DebugLog(QStringLiteral("<<< FormDestroy done"));
    } catch (const std::exception& e) {
        DebugLogException(QStringLiteral("FormDestroy"), e);
        if (detail::HostUnlocked() == static_cast<IEffectHost*>(this)) SetEffectHost(nullptr);
    }
    detail::ForgetMainWindow(this);
}

void MainWindow::FormDeactivate() {
    // The pan, its glide and held zoom buttons end.
    workspace_->canvas->EndPointerWork();
}

void MainWindow::FullReset() {
    // Refused while any work runs: an effect, a script, a batch or a background job
    // still reads the pictures and flags this would reset. The canvas's sharp copies
    // are not such work: they are dropped with the pictures they were built for.
    CanvasCopies& copies = workspace_->canvas->Copies();
    const bool otherWork = run_.currentEffectNumber.load() != -1 || run_.scriptRunning.load() || run_.batchRunning.load() ||
                           run_.backgroundWorkers.load() > copies.CountedHqBuilds();
    if (otherWork) return;
    const QString question = Translate(QStringLiteral("Do you wish to do a full reset?"));
    if (!(prompts_.AskYesNo(question))) return;
    copies.DropHqBuilds();
    DebugLog(QStringLiteral("FullReset"));
    run_.cancel = true;
    if ((&crop_->Tool()) && (&crop_->Tool())->IsOpen()) crop_->Cancel();
    opening_->DropPending();
    // Pictures, history, source file and the engine's last effect.
    pictures_.unsavedChanges = false;
    pictures_.result.reset();
    pictures_.source.reset();
    if (pictures_.history) pictures_.history->Clear();
    gallery_->Clear();
    stage_->ShowHistorySteps();
    pictures_.sourceFileName.clear();
    SetLastEffect(-1, 0, 0, 0, 0, 0);
    // Preview pane.
    Image1->SetPictures(nullptr, nullptr);
    UpdateEmptyPreviewBg();
    PreviewPC->hide();
    // Effects: the painting category's first effect, all categories collapsed.
    selection_.selectedEffectNumber = 300;
    ListBoxes[2]->setCurrentRow(0);
    // Frame and texture memory.
    choices_.frameNumber = -1;
    choices_.frameName.clear();
    choices_.frameSize = 20.0;
    choices_.frameColor = 0xFFFFFFFFu;
    choices_.textureNumber = -1;
    choices_.textureStrength = 50.0;
    choices_.textureScale = 1.0;
    choices_.textureBitmap = QImage();
    // LUT and palette reference.
    colours_.Clear();
    // Switches.
    options_.svgPathsOnly = false;
    options_.paletteKnifeVector = false;
    options_.addTexture = true;
    AddTextureSwitch->setChecked(true);
    // Imported brushes.
    brushes_.on302 = brushes_.on303 = brushes_.on304 = false;
    brushes_.bitmap302 = brushes_.bitmap303 = brushes_.bitmap304 = QImage();
    brushes_.count304 = 0;
    brushes_.on309 = false;
    brushes_.brushes309.clear();
    brushes_.brushes312.clear();
    brushes_.globalCount = 40;
    UpdateBrushButtons();
    // View: no picture, 100 %, split view off.
    workspace_->canvas->Clear();
    stage_->ShowSplitViewHint();
    workspace_->dropZone->show();
    workspace_->dropZone->raise();
    run_.cancel = false;
    emit FullResetDone();
    RedrawCanvas();
}

void MainWindow::ResetBrushesButtonClick() {
    switch (selection_.selectedEffectNumber) {
        case 302: brushes_.on302 = false; break;
        case 303: brushes_.on303 = false; break;
        case 304: brushes_.on304 = false; break;
        case 309:
            brushes_.on309 = false;
            brushes_.brushes309.clear();
            break;
        case 312: brushes_.brushes312.clear(); break;
        default: break;
    }
    UpdateBrushButtons();
    UpdatePreviewTimer->start();
}

void MainWindow::UpdateBrushButtons() {
    bool inUse = false;
    switch (selection_.selectedEffectNumber) {
        case 302: inUse = brushes_.on302; break;
        case 303: inUse = brushes_.on303; break;
        case 304: inUse = brushes_.on304; break;
        case 309: inUse = brushes_.on309; break;
        case 312: inUse = !brushes_.brushes312.empty(); break;
        default: break;
    }
    ResetBrushesButton->setVisible(inUse);
    LoadBrushesWindow->setFixedHeight(inUse ? 120 : 64);
}

} // namespace tq
