// Closing the main window (confirmation, deferral while work runs), its ordered
// teardown, the full reset and the imported-brush reset.
#include "app/main_window.h"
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

namespace {

bool AskWithBox(QWidget* parent, const QString& text) {
    return QMessageBox::question(parent, QStringLiteral("Tintoramique"), text, QMessageBox::Yes | QMessageBox::No) ==
           QMessageBox::Yes;
}

} // namespace

bool MainWindow::IsAnyWorkRunning() const {
    return FCurrentEffectNumber.load() != -1 || FScriptRunning.load() || FBackgroundWorkers.load() > 0 ||
           FBatchRunning.load();
}

bool MainWindow::FormCloseQuery() {
    if (!(FImageDirty && VUvImage)) return true;
    const QString text = Translate(QStringLiteral("There are unsaved changes.")) + QLatin1Char('\n') +
                         Translate(QStringLiteral("Exit anyway?"));
    return AskYesNo ? AskYesNo(text) : AskWithBox(this, text);
}

bool MainWindow::FormClose() {
    FCancel = true;
    if (IsBackgroundWorkRunning()) {
        FCloseRequested = true;
        DebugLog(QStringLiteral("FormClose: background work runs, close deferred"));
        return false;
    }
    return true;
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // The window is being torn down: nothing to ask and nothing left to close.
    if (FDestroying.load()) {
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
    if (FCloseRequested && !IsBackgroundWorkRunning()) {
        FCloseRequested = false;
        QTimer::singleShot(0, this, [this] { close(); });
    }
}

void MainWindow::BeginBackgroundWorker() { ++FBackgroundWorkers; }

void MainWindow::EndBackgroundWorker() {
    if (FBackgroundWorkers.load() > 0) --FBackgroundWorkers;
    HonorDeferredClose();
}

MainWindow::~MainWindow() { FormDestroy(); }

void MainWindow::FormDestroy() {
    if (destroyed_) return;
    destroyed_ = true;
    FDestroying = true;
    delete FEffectPanelEvents;
    FEffectPanelEvents = nullptr;
    UnwireKeys();
    if (FOverlays) FOverlays->DetachFromCanvas();
    // 1-2. Cancel and let running work end, serving the workers' hand-overs meanwhile.
    // A paused worker would never see the cancel flag: the pause is lifted first.
    FCancel = true;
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
        for (QTimer* t : {static_cast<QTimer*>(MoveWinTimer), static_cast<QTimer*>(Timer1),
                          static_cast<QTimer*>(UpdatePreviewTimer), static_cast<QTimer*>(PreviewDebounceTimer),
                          static_cast<QTimer*>(InitializationTimer),
                          static_cast<QTimer*>(FMonitorCheckTimer), FFullScreenTimer.data(), FGalleryFixTimer.data()})
            if (t) t->stop();
        if (SkPaintBox1) {
            SkPaintBox1->StopTimers();
            SkPaintBox1->CloseCopies();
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
        FCancel = true;
        // Instead of a fixed sleep: wait (bounded) until the engine's workers have left.
        WaitForEffectWorkers(250);
        DebugLog(QStringLiteral("  FormDestroy: batch cleanup"));
        FBatchRunning = false;
        DebugLog(QStringLiteral("  FormDestroy: script cleanup"));
        FScriptRunning = false;
        DebugLog(QStringLiteral("  FormDestroy: history + bitmaps"));
        StoredTextureBitmap = QImage();
        FDefaultPreviewBitmap = QImage();
        CustomBrushBitmap302 = CustomBrushBitmap303 = CustomBrushBitmap304 = QImage();
        FHistory.reset();
        DebugLog(QStringLiteral("  FormDestroy: nil Skia images"));
        // From here on the engine no longer reaches this window: late hand-overs of a
        // worker that outlived the wait find no host and are dropped.
        if (detail::HostUnlocked() == static_cast<IEffectHost*>(this)) SetEffectHost(nullptr);
        VUvImage.reset();
        VUvSourceImage.reset();
        if (SkPaintBox1) SkPaintBox1->SetPictures(nullptr, nullptr);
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
    SkPaintBox1->EndPointerWork();
}

void MainWindow::FullReset() {
    // Refused while any work runs: an effect, a script, a batch or a background job
    // still reads the pictures and flags this would reset. The canvas's sharp copies
    // are not such work: they are dropped with the pictures they were built for.
    CanvasCopies& copies = SkPaintBox1->Copies();
    const bool otherWork = FCurrentEffectNumber.load() != -1 || FScriptRunning.load() || FBatchRunning.load() ||
                           FBackgroundWorkers.load() > copies.CountedHqBuilds();
    if (otherWork) return;
    const QString question = Translate(QStringLiteral("Do you wish to do a full reset?"));
    if (!(AskYesNo ? AskYesNo(question) : AskWithBox(this, question))) return;
    copies.DropHqBuilds();
    DebugLog(QStringLiteral("FullReset"));
    FCancel = true;
    if (FCropTool && FCropTool->IsOpen()) Cancel1Click();
    DropPendingLoad();
    // Pictures, history, source file and the engine's last effect.
    FImageDirty = false;
    VUvImage.reset();
    VUvSourceImage.reset();
    if (FHistory) FHistory->Clear();
    ClearGallery();
    UpdateUndoRedoIcons();
    FSourceFileName.clear();
    SetLastEffect(-1, 0, 0, 0, 0, 0);
    // Preview pane.
    Image1->SetPictures(nullptr, nullptr);
    UpdateEmptyPreviewBg();
    PreviewPC->hide();
    // Effects: the painting category's first effect, all categories collapsed.
    FSelectedEffectNumber = 300;
    ListBoxes[2]->setCurrentRow(0);
    // Frame and texture memory.
    StoredFrameNumber = -1;
    StoredFrameName.clear();
    StoredFrameSize = 20.0;
    StoredFrameColor = 0xFFFFFFFFu;
    StoredTextureNumber = -1;
    StoredTextureStrength = 50.0;
    StoredTextureScale = 1.0;
    StoredTextureBitmap = QImage();
    // LUT and palette reference.
    ClearColourChoices();
    // Switches.
    FSvgPathsOnly = false;
    FPaletteKnifeVector = false;
    FAddTextureChecked = true;
    AddTextureSwitch->setChecked(true);
    // Imported brushes.
    CustomBrushesOn302 = CustomBrushesOn303 = CustomBrushesOn304 = false;
    CustomBrushBitmap302 = CustomBrushBitmap303 = CustomBrushBitmap304 = QImage();
    CustomBrushCount304 = 0;
    CustomBrushesOn309 = false;
    CustomBrushes309.clear();
    CustomBrushes312.clear();
    GlobalBrushCount = 40;
    UpdateBrushButtons();
    // View: no picture, 100 %, split view off.
    SkPaintBox1->Clear();
    UpdateSplitViewHint();
    DropZoneRect->show();
    DropZoneRect->raise();
    FCancel = false;
    emit FullResetDone();
    RedrawCanvas();
}

void MainWindow::ResetBrushesButtonClick() {
    switch (FSelectedEffectNumber) {
        case 302: CustomBrushesOn302 = false; break;
        case 303: CustomBrushesOn303 = false; break;
        case 304: CustomBrushesOn304 = false; break;
        case 309:
            CustomBrushesOn309 = false;
            CustomBrushes309.clear();
            break;
        case 312: CustomBrushes312.clear(); break;
        default: break;
    }
    UpdateBrushButtons();
    UpdatePreviewTimer->start();
}

void MainWindow::UpdateBrushButtons() {
    bool inUse = false;
    switch (FSelectedEffectNumber) {
        case 302: inUse = CustomBrushesOn302; break;
        case 303: inUse = CustomBrushesOn303; break;
        case 304: inUse = CustomBrushesOn304; break;
        case 309: inUse = CustomBrushesOn309; break;
        case 312: inUse = !CustomBrushes312.empty(); break;
        default: break;
    }
    ResetBrushesButton->setVisible(inUse);
    LoadBrushesWindow->setFixedHeight(inUse ? 120 : 64);
}

} // namespace tq
