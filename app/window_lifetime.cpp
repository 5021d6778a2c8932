#include "app/window_lifetime.h"

#include "app/main_window.h"
#include "app/batch/batch_run.h"
#include "app/brush_bench_command_line_run.h"
#include "app/brushes/manual_brush_window.h"
#include "app/script_editor/script_editor_window.h"
#include "app/vectorize_command_line_run.h"

#include "app/canvas/canvas_box.h"
#include "app/canvas/crop_command.h"
#include "app/canvas/overlay_tools.h"
#include "app/canvas/picture_opening.h"
#include "app/canvas/picture_stage.h"
#include "app/canvas/text_tool.h"
#include "app/canvas/workspace_area.h"
#include "app/dialogs/update_box.h"
#include "app/effects/brush_tool_box.h"
#include "app/effects/category_lists.h"
#include "app/effects/effect_chooser.h"
#include "app/effects/effect_run_control.h"
#include "app/effects/parameter_panel.h"
#include "app/effects/preview_box.h"
#include "app/effects/preview_pane_box.h"
#include "app/effects/window_effect_host.h"
#include "app/gallery/gallery_strip.h"
#include "app/shell/display_fit_watch.h"
#include "app/shell/label_scrolling.h"
#include "app/shell/splash_window.h"
#include "app/shell/startup.h"
#include "app/shell/window_frame.h"
#include "app/window_language.h"
#include "core/advanced_settings.h"
#include "core/debug_log.h"
#include "core/languages.h"
#include "core/picture_repository.h"
#include "core/settings.h"
#include "core/translation.h"
#include "engine/effect_context.h"
#include "engine/effect_run.h"
#include "gfx/random.h"
#include "workflow/effect_catalogue.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QListWidget>
#include <QScreen>
#include <QSignalBlocker>
#include <QSlider>
#include <QTimer>

#include <utility>

namespace tq {

WindowLifetime::WindowLifetime(MainWindow& window) : QObject(&window), w_(window) {
    initializationTimer = new QTimer(this);
    initializationTimer->setObjectName(QStringLiteral("initializationTimer"));
    initializationTimer->setSingleShot(true);
    initializationTimer->setInterval(10);
    connect(initializationTimer, &QTimer::timeout, this, &WindowLifetime::FinishStartUp);
}

// ---- Start-up ------------------------------------------------------------------------

void WindowLifetime::FirstShow() {
    DebugLogFmt(">>> FormShow begin (Transparency=%s)",
                w_.testAttribute(Qt::WA_TranslucentBackground) ? "True" : "False");
    initializationTimer->start();
    // The picture named on the command line opens now; a missing file is ignored.
    // Developer modes and "-psn" are not pictures.
    startupFile = StartupPictureFile(w_.CommandLine());
    if (!startupFile.isEmpty()) {
        DebugLog(QStringLiteral("FormShow: start-up file ") + startupFile);
        w_.Opening().Load(startupFile);
    }
    if (const auto command = ParseVectSvgCommand(w_.CommandLine())) {
        vectSvg = new VectorizeCommandLineRun(w_, *command);
        vectSvg->Start();
    }
    if (auto command = ParseBrushBenchCommand(w_.CommandLine())) {
        brushBench = new BrushBenchCommandLineRun(w_, std::move(*command));
        brushBench->Start();
    }
    if (w_.Splash()) w_.Splash()->hide();
    DebugLog(QStringLiteral("<<< FormShow done"));
}

void WindowLifetime::FinishStartUp() {
    initializationTimer->stop();
    DebugLog(QStringLiteral(">>> InitializationTimerTimer begin"));
    // The frame's strips above the plate; the title-bar controls.
    WindowFrame& frame = w_.Frame();
    frame.leftStrip->raise();
    frame.rightStrip->raise();
    frame.topStrip->raise();
    w_.LayoutWindowButtons();
    // The default texture: the repository's second texture.
    if (auto repo = Repository(); repo && repo->TextureList.Count() >= 2) {
        if (SharedPicture tex = repo->TextureList.Bitmap(1); tex && !tex->isNull()) w_.Choices().textureBitmap = *tex;
    }
    w_.Brushes().globalCount = 40;
    // The work area of the display that shows the window.
    if (QScreen* s = w_.screen(); s && !w_.isFullScreen()) w_.setGeometry(s->availableGeometry());
    // Full screen half a second later.
    fullScreenTimer = new QTimer(this);
    fullScreenTimer->setSingleShot(true);
    fullScreenTimer->setInterval(500);
    connect(fullScreenTimer, &QTimer::timeout, this, &WindowLifetime::EnterFullScreen);
    fullScreenTimer->start();
    w_.Gallery().Reposition();
    // The language: the saved one, else the system's, else English.
    w_.Language().Switch(StartupLanguage(GetSetting(QStringLiteral("language"), QString()), SystemLanguageCode()));
    // The categories collapsed but the selected effect's, which shows it highlighted:
    // the parameters shown are that effect's. The left panel keeps its scroll, so the
    // tools above the categories stay in view.
    CategoryLists& categories = w_.Categories();
    categories.CollapseAll();
    const int selected = w_.Selection().selectedEffectNumber;
    int category = 0, index = 0;
    if (EffectListPosition(selected, category, index)) {
        {
            const QSignalBlocker quiet(&categories);
            categories.SetOpen(category - 1, true);
        }
        w_.Chooser().Show(categories.lists[size_t(category - 1)], index);
    } else {
        categories.MarkCurrent(selected);
    }
    // The silent update check: the draw is made whether or not the setting is on.
    const int draw = Random(100);
    if (ShouldStartSilentUpdateCheck(draw, AdvUpdateCheck)) {
        ++silentUpdateChecksStarted;
        if (w_.UpdateCheck().startCheck) w_.UpdateCheck().startCheck(false);
    }
    initialized = true;
    DebugLog(QStringLiteral("<<< InitializationTimerTimer done"));
}

void WindowLifetime::EnterFullScreen() {
    if (fullScreenTimer) {
        fullScreenTimer->stop();
        fullScreenTimer->deleteLater();
    }
    if (!w_.isFullScreen()) w_.showFullScreen();
    galleryFixTimer = new QTimer(this);
    galleryFixTimer->setProperty("tag", 0);
    galleryFixTimer->setInterval(100);
    connect(galleryFixTimer, &QTimer::timeout, this, &WindowLifetime::FixGalleryAfterFullScreen);
    galleryFixTimer->start();
}

void WindowLifetime::FixGalleryAfterFullScreen() {
    w_.Gallery().Reposition();
    if (!galleryFixTimer) return;
    const int tag = galleryFixTimer->property("tag").toInt() + 1;
    galleryFixTimer->setProperty("tag", tag);
    if (tag >= 25) {
        galleryFixTimer->stop();
        galleryFixTimer->deleteLater();
    }
}

void WindowLifetime::Activated() {
    w_.LayoutWindowButtons();
    const bool maximised = w_.isMaximized();
    WindowFrame& frame = w_.Frame();
    for (QWidget* s : {frame.topStrip, frame.bottomStrip, frame.leftStrip, frame.rightStrip}) s->setVisible(!maximised);
    ParameterPanel& panel = w_.ParamPanel();
    for (size_t k = 0; k < panel.values.size(); ++k) panel.values[k]->setText(QString::number(panel.sliders[k]->value()));
    w_.Gallery().Reposition();
}

void WindowLifetime::Deactivated() {
    // The pan, its glide and held zoom buttons end.
    w_.Workspace().canvas->EndPointerWork();
}

void WindowLifetime::ShowSplash() {
    if (w_.Splash()) w_.Splash()->ShowOver(&w_);
}

// ---- Closing -------------------------------------------------------------------------

bool WindowLifetime::AcceptClose() {
    // The window is being torn down: nothing to ask and nothing left to close.
    if (w_.Runs().destroying.load()) return false;
    // A deferred close coming due was answered when it was asked for.
    const bool answered = std::exchange(closeAnswered_, false);
    if (!answered && !MayClose()) return false;
    if (!StopWorkForClose()) return false;
    // The splash must not keep the program alive once the main window is gone.
    if (w_.Splash()) w_.Splash()->hide();
    return true;
}

bool WindowLifetime::MayClose() {
    const WorkPictures& pictures = w_.Pictures();
    if (!(pictures.unsavedChanges && pictures.result)) return true;
    const QString text = Translate(QStringLiteral("There are unsaved changes.")) + QLatin1Char('\n') +
                         Translate(QStringLiteral("Exit anyway?"));
    return w_.UserPrompts().AskYesNo(text);
}

bool WindowLifetime::StopWorkForClose() {
    RunState& run = w_.Runs();
    run.cancel = true;
    if (run.IsBackgroundWorkRunning()) {
        run.closeRequested = true;
        DebugLog(QStringLiteral("FormClose: background work runs, close deferred"));
        return false;
    }
    return true;
}

void WindowLifetime::HonorDeferredClose() {
    RunState& run = w_.Runs();
    if (run.closeRequested && !run.IsBackgroundWorkRunning()) {
        run.closeRequested = false;
        QTimer::singleShot(0, &w_, [this] {
            closeAnswered_ = true;
            w_.close();
            closeAnswered_ = false;
        });
    }
}

void WindowLifetime::TearDown() {
    if (tornDown_) return;
    tornDown_ = true;
    RunState& run = w_.Runs();
    WorkPictures& pictures = w_.Pictures();
    CanvasBox* canvas = w_.Workspace().canvas;
    run.destroying = true;
    // A batch stops after the file it is on; its writes still end below.
    w_.Batch().Cancel();
    w_.StopKeys();
    if (w_.Text().overlays) w_.Text().overlays->DetachFromCanvas();
    // Cancel and let running work end, serving the workers' hand-overs meanwhile. A
    // paused worker would never see the cancel flag: the pause is lifted first.
    run.cancel = true;
    SetEffectPaused(false);
    QElapsedTimer clock;
    clock.start();
    while ((run.IsBackgroundWorkRunning() || ActiveEffectWorkers() > 0) && clock.elapsed() < 5000) {
        if (QCoreApplication::instance()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        WaitForEffectWorkers(10);
    }
    DebugLog(QStringLiteral(">>> FormDestroy begin"));
    try {
        DebugLog(QStringLiteral("  FormDestroy: disable timers"));
        for (QTimer* t : {static_cast<QTimer*>(w_.Frame().moveTimer), static_cast<QTimer*>(w_.Frame().refitTimer),
                          w_.EffectRuns().previewTimer, w_.Preview().debounceTimer, initializationTimer,
                          static_cast<QTimer*>(w_.DisplayFit().timer), fullScreenTimer.data(),
                          galleryFixTimer.data()})
            if (t) t->stop();
        canvas->StopTimers();
        canvas->CloseCopies();
        DebugLog(QStringLiteral("  FormDestroy: TeardownMenuMarquee"));
        StopLabelScrolling(ScrollingLabels::Menu);
        DebugLog(QStringLiteral("  FormDestroy: TeardownCoffeeBtnMarquee"));
        StopLabelScrolling(ScrollingLabels::CoffeeButton);
        DebugLog(QStringLiteral("  FormDestroy: TeardownUILabelMarquee"));
        StopLabelScrolling(ScrollingLabels::SliderNames);
        DebugLog(QStringLiteral("  FormDestroy: TeardownExpanderMarquee"));
        StopLabelScrolling(ScrollingLabels::CategoryCaptions);
        DebugLog(QStringLiteral("  FormDestroy: AbortProcessing + Sleep"));
        AbortProcessing();
        run.cancel = true;
        // Instead of a fixed sleep: wait (bounded) until the engine's workers have left.
        WaitForEffectWorkers(250);
        DebugLog(QStringLiteral("  FormDestroy: batch cleanup"));
        run.batchRunning = false;
        DebugLog(QStringLiteral("  FormDestroy: script cleanup"));
        run.scriptRunning = false;
        DebugLog(QStringLiteral("  FormDestroy: history + bitmaps"));
        w_.Choices().textureBitmap = QImage();
        w_.Preview().ReleaseEmpty();
        CustomBrushes& brushes = w_.Brushes();
        brushes.bitmap302 = brushes.bitmap303 = brushes.bitmap304 = QImage();
        pictures.history.reset();
        DebugLog(QStringLiteral("  FormDestroy: nil Skia images"));
        // From here on the engine no longer reaches this window: late hand-overs of a
        // worker that outlived the wait find no host and are dropped.
        if (detail::HostUnlocked() == static_cast<IEffectHost*>(&w_.Host())) SetEffectHost(nullptr);
        pictures.result.reset();
        pictures.source.reset();
        canvas->SetPictures(nullptr, nullptr);
        w_.Preview().pane->SetPictures(nullptr, nullptr);
        DebugLog(QStringLiteral("<<< FormDestroy done"));
    } catch (const std::exception& e) {
        DebugLogException(QStringLiteral("FormDestroy"), e);
        if (detail::HostUnlocked() == static_cast<IEffectHost*>(&w_.Host())) SetEffectHost(nullptr);
    }
}

void WindowLifetime::FullReset() {
    RunState& run = w_.Runs();
    WorkPictures& pictures = w_.Pictures();
    WorkspaceArea& area = w_.Workspace();
    // Refused while any work runs: an effect, a script, a batch or a background job
    // still reads the pictures and flags this would reset. The canvas's sharp copies
    // are not such work: they are dropped with the pictures they were built for.
    CanvasCopies& copies = area.canvas->Copies();
    const bool otherWork = run.currentEffectNumber.load() != -1 || run.scriptRunning.load() ||
                           run.batchRunning.load() || run.backgroundWorkers.load() > copies.CountedHqBuilds();
    if (otherWork) return;
    if (!w_.UserPrompts().AskYesNo(Translate(QStringLiteral("Do you wish to do a full reset?")))) return;
    copies.DropHqBuilds();
    w_.ScriptEditor().ResetToDefaultScript();
    DebugLog(QStringLiteral("FullReset"));
    run.cancel = true;
    if (w_.Cropping().IsOpen()) w_.Cropping().Cancel();
    w_.ManualBrush().Close();
    w_.Opening().DropPending();
    // Pictures, history, source file and the engine's last effect.
    pictures.unsavedChanges = false;
    pictures.result.reset();
    pictures.source.reset();
    if (pictures.history) pictures.history->Clear();
    w_.Gallery().Clear();
    w_.Stage().ShowHistorySteps();
    w_.Stage().AnnounceSourceChange();
    pictures.sourceFileName.clear();
    SetLastEffect(-1, 0, 0, 0, 0, 0);
    w_.Preview().Clear();
    // Effects: the painting category's first effect.
    w_.Selection().selectedEffectNumber = 300;
    w_.Categories().lists[2]->setCurrentRow(0);
    // Frame and texture memory, LUT and palette reference, switches, imported brushes.
    w_.Choices().ResetFrameAndTexture();
    w_.Choices().ResetCombine();
    w_.Colours().Clear();
    EffectOptions& options = w_.Options();
    options.svgPathsOnly = false;
    options.paletteKnifeVector = false;
    options.addTexture = true;
    w_.ParamPanel().addTextureSwitch->setChecked(true);
    w_.Brushes().Clear();
    w_.BrushBox().ShowButtons();
    // View: no picture, 100 %, split view off.
    area.canvas->Clear();
    w_.Stage().ShowSplitViewHint();
    area.dropZone->show();
    area.dropZone->raise();
    run.cancel = false;
    emit w_.FullResetDone();
    w_.Stage().Redraw();
}

} // namespace tq
