#include "app/main_window.h"

#include "app/brushes/brush_import.h"
#include "app/brushes/manual_brush_window.h"
#include "app/canvas/canvas_box.h"
#include "app/canvas/canvas_vector_view.h"
#include "app/canvas/crop_command.h"
#include "app/canvas/fine_rotation_tool.h"
#include "app/canvas/picture_geometry.h"
#include "app/canvas/picture_opening.h"
#include "app/canvas/picture_saving.h"
#include "app/canvas/picture_stage.h"
#include "app/canvas/text_tool.h"
#include "app/canvas/vector_result_link.h"
#include "app/canvas/workspace_area.h"
#include "app/dialogs/canvas_colour_dialog.h"
#include "app/dialogs/donation_box.h"
#include "app/dialogs/full_screen_view.h"
#include "app/dialogs/print_window.h"
#include "app/dialogs/update_box.h"
#include "app/effects/brush_tool_box.h"
#include "app/effects/category_lists.h"
#include "app/effects/effect_chooser.h"
#include "app/effects/effect_run_control.h"
#include "app/effects/param_icon_fader.h"
#include "app/effects/palette_knife_memory.h"
#include "app/effects/parameter_files.h"
#include "app/effects/parameter_panel.h"
#include "app/effects/preview_box.h"
#include "app/effects/progress_display.h"
#include "app/effects/quick_picture_commands.h"
#include "app/effects/window_effect_host.h"
#include "app/gallery/gallery_menu.h"
#include "app/gallery/gallery_strip.h"
#include "app/batch/batch_panel.h"
#include "app/batch/batch_run.h"
#include "app/effects/lut_tool_box.h"
#include "app/effects/palette_tool_box.h"
#include "app/effects/tile_tool_box.h"
#include "app/panels/combine_panel.h"
#include "app/panels/side_panel_host.h"
#include "app/script_editor/script_editor_theme.h"
#include "app/script_editor/script_editor_window.h"
#include "app/script_editor/idle_cube_widget.h"
#include "app/script_editor/script_insert_panel.h"
#include "app/script_editor/script_insert_state.h"
#include "app/script_editor/script_runner.h"
#include "app/shell/application.h"
#include "app/shell/display_fit_watch.h"
#include "app/shell/key_router.h"
#include "app/shell/keyboard_focus.h"
#include "app/shell/left_panel.h"
#include "app/shell/main_bar.h"
#include "app/shell/main_menu.h"
#include "app/shell/press_look.h"
#include "app/shell/right_panel.h"
#include "app/shell/status_toast.h"
#include "app/shell/theme.h"
#include "app/shell/title_bar.h"
#include "app/shell/ui_translation.h"
#include "app/shell/window_frame.h"
#include "app/window_commands.h"
#include "app/window_language.h"
#include "app/window_lifetime.h"
#include "core/advanced_settings.h"
#include "core/debug_log.h"
#include "core/theme_colors.h"
#include "core/translation.h"
#include "effects/oldpaint/old_painting_entries.h"
#include "effects/painting/brush_sheet.h"
#include "engine/effect_context.h"
#include "gfx/parallel.h"
#include "vector/pending_vector_result.h"

#include <QAction>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QFileDialog>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace tq {

namespace {

MainWindow* g_window = nullptr;

} // namespace

MainWindow* MainWindowInstance() { return g_window; }

MainWindow::MainWindow(QWidget* parent) : QWidget(parent) {
    DebugLog(QStringLiteral(">>> FormCreate begin"));
    // Controls are built in the designed (dark) colours until the theme is loaded.
    SetThemeMode(ThemeMode::tmDark);
    setObjectName(QStringLiteral("mainWindow"));
    setWindowTitle(QStringLiteral("  Tintoramique 4.70"));
    setMinimumSize(kMinWidth, kMinHeight);
    // Run state and the advanced settings (the first access to the settings file).
    run_.currentEffectNumber = -1;
    SetFixedSeedAccessors(&FixedSeedOn, &FixedSeed, &SetFixedSeed);
    SetSvgSettingsApplyHook([this](bool aa, AlphaColor colour, float width) {
        options_.svgAntiAlias = aa;
        options_.svgPathColor = colour;
        options_.svgPathWidth = width;
    });
    LoadAdvancedSettings();
    options_.svgAntiAlias = AdvAntialiasing;
    options_.svgPathColor = AdvContourColor;
    options_.svgPathWidth = AdvContourWidth;

    frame_ = new WindowFrame(this);
    BuildColumns();
    frame_->WatchTitleStrip(title_);

    // 0.98 of the screen, centred in its work area.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect s = screen->geometry(), wa = screen->availableGeometry();
        const int w = std::max(kMinWidth, int(std::nearbyint(s.width() * 0.98)));
        const int h = std::max(kMinHeight, int(std::nearbyint(s.height() * 0.98)));
        setGeometry(wa.left() + (wa.width() - w) / 2, wa.top() + (wa.height() - h) / 2, w, h);
    }
    displayFit_ = new DisplayFitWatch(this);

    lifetime_ = new WindowLifetime(*this);
    commands_ = new WindowCommands(*this);
    language_ = new WindowLanguage(*this);
    connect(frame_, &WindowFrame::resizeSettled, this, &MainWindow::RefitAfterResize);
    effectRuns_ = new EffectRunControl(this, pictures_, run_, selection_, *paramPanel_, *preview_, prompts_);
    cleanUpTimer_ = new QTimer(this);
    cleanUpTimer_->setObjectName(QStringLiteral("cleanUpTimer"));
    cleanUpTimer_->setInterval(2000);
    connect(cleanUpTimer_, &QTimer::timeout, this, &MainWindow::CleanUpTick);
    cleanUpTimer_->start();
    colours_.changed = [this] { effectRuns_->ArmPreviewTimer(); };
    run_.workEnded = [this] { lifetime_->HonorDeferredClose(); };

    // The picture side, the side panels, the print window, the preview's reactions.
    WirePictureSide();
    sidePanels_ = new SidePanelHost(this);
    WirePictureTools();
    printWindow_ = new PrintWindow(this);
    printWindow_->hide();
    printWindow_->move(290, 130);
    printWindow_->Picture = [this] { return pictures_.result; };
    printWindow_->ReportError = [this](const QString& text) { prompts_.ShowMessage(text); };
    text_ = new TextTool(this, *stage_, run_, prompts_);
    preview_->Wire(effectRuns_->previewTimer);

    // The menu and the keys: every key of the window passes the commands first.
    menu_ = new MainMenu(
        this, [this](const QString& name) { commands_->RunMenuItem(name); },
        [this](int index) { commands_->ChooseLanguage(index); });
    keyRouter_ = new KeyRouter(
        this, [this](int key, const QString& text, Qt::KeyboardModifiers m) { return commands_->KeyDown(key, text, m); },
        [this](int code, Qt::KeyboardModifiers m, bool edit) { return commands_->MayTakeKey(code, m, edit); });
    KeyboardFocus::Groups groups;
    groups.of = [this](QWidget* w) { return categories_->CategoryOf(w); };
    groups.header = [this](int k) -> QWidget* { return categories_->pills[size_t(k)]; };
    groups.open = [this](int k) { return categories_->IsOpen(k); };
    groups.focusList = [this](int k) { return categories_->FocusList(k); };
    focus_ = new KeyboardFocus(this, mainBar_->menuButton, groups);
    focus_->activeRoot = [this]() -> QWidget* { return sidePanels_->IsOpen() ? sidePanels_->Container() : nullptr; };
    commands_->Wire();
    frame_->AddGrips();

    // The painting category's first effect is selected.
    selection_.selectedEffectNumber = 300;
    categories_->lists[2]->setCurrentRow(0);
    WireEffectSide();
    WireDialogs();
    UsePressLook(paramPanel_->applyButton);
    connect(left_, &LeftPanel::painting, categories_, &CategoryLists::TintIcons);
    left_->RepositionPictos();
    categories_->SyncArrows();
    WireGallery();
    WireTheme();

    // Flipping "SVG format" shows the other form of the last result with vector strokes.
    auto* paletteKnife = new PaletteKnifeMemory(
        {pictures_, run_, selection_, options_, choices_, *stage_, *paramPanel_, TheVectorResult(), brushes_}, this);
    connect(paramPanel_, &ParameterPanel::vectorFormSwitched, paletteKnife, &PaletteKnifeMemory::SwapPaletteKnifeResult);
    host_ = new WindowEffectHost({this, pictures_, run_, selection_, options_, choices_, colours_, *stage_, *preview_,
                                  *progress_, *effectRuns_, prompts_, *paletteKnife});
    SetEffectHost(host_);
    WireManualBrush();
    scripts_ = new ScriptRunner(this, {pictures_, run_, *stage_, options_, choices_, colours_, *paramPanel_, *progress_});
    scriptEditor_ = new ScriptEditorWindow(this, *scripts_, run_, prompts_);
    sidePanels_->AddFloatingTool(scriptEditor_);
    batch_ = new BatchRun(this, {this, pictures_, run_, *stage_, *opening_, *scripts_, selection_, *paramPanel_,
                                 options_, vector_, prompts_});
    batchPanel_ = new BatchPanel(this, {*batch_, run_, prompts_, *opening_, selection_, *paramPanel_});
    // The editor's Insert buttons write this window's settings; its idle cube stops while
    // a batch runs and when an error escapes an event handler.
    scriptEditor_->insertPanel->currentState = [this] {
        return ReadScriptInsertState(selection_, *paramPanel_, choices_, colours_);
    };
    connect(batch_, &BatchRun::started, scriptEditor_, &ScriptEditorWindow::StopCubeAnimation);
    connect(batch_, &BatchRun::finished, scriptEditor_, [editor = scriptEditor_] {
        if (editor->isVisible()) editor->StartCubeAnimation();
    });
    if (auto* app = dynamic_cast<Application*>(QCoreApplication::instance()))
        app->ShowError = StoppingCubeFirst(*scriptEditor_->cube, app->ShowError);
    // The brush-painting effects read the imported brushes while this window lives.
    InstallBrushSheetHook([window = QPointer<MainWindow>(this)] {
        CustomBrushSheets custom;
        if (!window) return custom;
        const CustomBrushes& b = window->brushes_;
        custom.on302 = b.on302;
        custom.on303 = b.on303;
        custom.on304 = b.on304;
        custom.bitmap302 = b.bitmap302;
        custom.bitmap303 = b.bitmap303;
        custom.bitmap304 = b.bitmap304;
        custom.count304 = b.count304;
        return custom;
    });
    // The old paintings take the imported painter brushes and the palette knife's
    // vector switch while this window lives.
    InstallOldPaintingChoicesHook([window = QPointer<MainWindow>(this)] {
        OldPaintingWindowChoices choices;
        if (!window) return choices;
        choices.brushes309 = window->brushes_.brushes309;
        choices.brushes312 = window->brushes_.brushes312;
        choices.paletteKnifeVector = window->options_.paletteKnifeVector;
        return choices;
    });
    g_window = this;
    DebugLog(QStringLiteral("<<< FormCreate done"));
}

MainWindow::~MainWindow() {
    lifetime_->TearDown();
    if (g_window == this) g_window = nullptr;
    delete host_;
    host_ = nullptr;
}

void MainWindow::BuildColumns() {
    auto* column = new QVBoxLayout(frame_->plate);
    column->setContentsMargins(5, 0, 5, 5);
    column->setSpacing(0);
    // The title strip with the progress laid over it, and the main bar.
    title_ = new TitleBar(frame_->plate);
    progress_ = new ProgressDisplay(*title_, run_);
    column->addWidget(title_);
    mainBar_ = new MainBar(frame_->plate);
    connect(mainBar_->closeButton, &QToolButton::clicked, this, [this] { close(); });
    connect(mainBar_, &MainBar::closeRightClicked, this, [this] { lifetime_->FullReset(); });
    column->addWidget(mainBar_);

    // Three columns: tools and categories, the workspace, preview and parameters.
    auto* row = new QHBoxLayout();
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    column->addLayout(row, 1);
    left_ = new LeftPanel(frame_->plate);
    row->addWidget(left_);
    categories_ = new CategoryLists(left_->content);
    left_->AddCategories(categories_);
    workspace_ = new WorkspaceArea(frame_->plate);
    row->addWidget(workspace_, 1);
    connect(workspace_, &WorkspaceArea::hostResized, this, [this] { gallery_->Reposition(); });
    gallery_ = new GalleryStrip(this, workspace_->host, pictures_, prompts_);
    right_ = new RightPanel(frame_->plate);
    row->addWidget(right_);
    BuildRightPanel();
}

void MainWindow::BuildRightPanel() {
    QWidget* content = right_->content;
    preview_ = new PreviewBox(content, run_, pictures_, selection_);
    right_->AddBox(preview_);
    paramPanel_ = new ParameterPanel(content, this, right_, selection_, options_, prompts_);
    right_->AddBox(paramPanel_);
    // Shown for the brush-based effects.
    brushBox_ = new BrushToolBox(content, brushes_, selection_);
    right_->AddBox(brushBox_);
    // The LUT, tile and palette boxes, each for its effect.
    lutBox_ = new LutToolBox(content);
    right_->AddBox(lutBox_);
    tileBox_ = new TileToolBox(content);
    right_->AddBox(tileBox_);
    paletteBox_ = new PaletteToolBox(content, colours_, run_, prompts_);
    right_->AddBox(paletteBox_);
    right_->AddStretch();
}

void MainWindow::WirePictureSide() {
    stage_ = new PictureStage(pictures_, run_, *workspace_, *mainBar_, prompts_);
    InstallVectorResult(this, TheVectorResult(), vector_, *pictures_.history, run_);
    stage_->SetVectorResult(&vector_);
    opening_ = new PictureOpening(this, *stage_, run_, prompts_, vector_);
    saving_ = new PictureSaving(this, pictures_, options_, vector_, prompts_);
    // "Save current image" of the pause dialog: the save flow, while the run waits.
    effectRuns_->saveCurrentImage = [this] { saving_->Save(); };
    CanvasBox* canvas = workspace_->canvas;
    // The preview pane and the effect side follow the pictures.
    connect(stage_, &PictureStage::previewFollows, this, [this] { preview_->Follow(); });
    connect(stage_, &PictureStage::previewRestarts, this, [this](int inset) { preview_->ShowNewPicture(inset); });
    connect(stage_, &PictureStage::sourceChanged, this, [this] { effectRuns_->SourceChanged(); });
    // Opening: the open button, the drop zone's link, drops, the default picture;
    // saving, the clipboard, undo and redo.
    // The script editor steps out of the way of the open dialog.
    connect(mainBar_->openButton, &QToolButton::clicked, this, [this] {
        commands_->CloseScriptEditorForDialog();
        opening_->OpenButton();
    });
    connect(left_->defaultImageButton, &QPushButton::clicked, opening_, &PictureOpening::OpenDefaultPicture);
    connect(workspace_, &WorkspaceArea::browseClicked, this, [this] {
        commands_->CloseScriptEditorForDialog();
        opening_->OpenDialog();
    });
    connect(workspace_, &WorkspaceArea::fileDropped, opening_, &PictureOpening::Load);
    connect(workspace_, &WorkspaceArea::thumbnailDropped, gallery_, &GalleryStrip::DropDragged);
    workspace_->thumbnailDragged = [this] { return gallery_->Dragging(); };
    connect(gallery_, &GalleryStrip::pictureDropped, opening_, &PictureOpening::OpenPicture);
    connect(mainBar_->saveButton, &QToolButton::clicked, saving_, &PictureSaving::Save);
    connect(mainBar_->copyButton, &QToolButton::clicked, saving_, &PictureSaving::Copy);
    connect(mainBar_->pasteButton, &QToolButton::clicked, opening_, &PictureOpening::Paste);
    connect(mainBar_->undoButton, &QToolButton::clicked, stage_, &PictureStage::Undo);
    connect(mainBar_->redoButton, &QToolButton::clicked, stage_, &PictureStage::Redo);
    // The hidden developer button: the history's size in the toast.
    connect(mainBar_->memoryUsageButton, &QPushButton::clicked, this, [this] {
        const double megabytes = double(pictures_.history->MemoryUsedBytes()) / 1024.0 / 1024.0;
        mainBar_->toastLabel->setText(QString::asprintf("History uses %.2f MB", megabytes));
    });
    stage_->ShowHistorySteps();

    // The zoom buttons and the split view; display copies: none while an effect runs;
    // sharp-copy builds are background work that a window close waits for.
    canvas->ZoomLabelChanged = [this](const QString& text) { mainBar_->zoomLabel->setText(text); };
    CanvasCopies& copies = canvas->Copies();
    copies.EffectRunning = [this] { return run_.IsEffectRunning(); };
    copies.BackgroundWorkerStarted = [this] { run_.BeginBackgroundWorker(); };
    copies.BackgroundWorkerEnded = [this] { run_.EndBackgroundWorker(); };
    // Above 100 % the result owning the vector result is drawn from its vectors.
    auto* vectorView = new CanvasVectorView(*canvas, TheVectorResult());
    vectorView->BackgroundWorkRunning = [this] { return run_.IsBackgroundWorkRunning(); };
    vectorView->CloseRequested = [this] { return run_.closeRequested || run_.destroying.load(); };
    canvas->ResultLayer = [vectorView](QPainter& p, const QRectF& target, const SharedPicture& result) {
        return vectorView->Draw(p, target, result);
    };
    // Zoom out / in: a click is one step; a held button zooms continuously.
    for (auto [button, direction] : {std::pair{mainBar_->zoomOutButton, -1}, std::pair{mainBar_->zoomInButton, +1}}) {
        connect(button, &QToolButton::pressed, canvas, [canvas, d = direction] { canvas->ZoomButtonPressed(d); });
        connect(button, &QToolButton::released, canvas, [canvas, d = direction] { canvas->ZoomButtonReleased(d); });
        connect(button, &QToolButton::clicked, canvas, [canvas, d = direction] { canvas->ZoomButtonClicked(d); });
    }
    // 100 %: a click; a right-button press fits instead.
    connect(mainBar_->zoomFullButton, &QToolButton::clicked, canvas, &CanvasBox::FullSizeAndCenter);
    connect(mainBar_, &MainBar::zoomFullRightPressed, canvas, &CanvasBox::CalculateBestFitAndCenter);
    connect(mainBar_->splitViewButton, &QToolButton::clicked, stage_, &PictureStage::ToggleSplitView);
    stage_->ShowSplitViewHint();
    // The split-view bar follows the canvas, which repaints on every split change.
    canvas->installEventFilter(this);
    // A double click on the canvas: the result alone over the whole screen.
    canvas->FullScreenRequested = [this] {
        if (pictures_.result) ShowFullScreenView(pictures_.result, this, RunFullScreen);
    };
}

void MainWindow::WirePictureTools() {
    crop_ = new CropCommand(*stage_, run_);
    connect(crop_, &CropCommand::galleryStripShown, gallery_->strip, &QWidget::setVisible);
    fineRotation_ = new FineRotationTool(this, *stage_, run_, vector_);
    geometry_ = new PictureGeometry(this, *stage_, *fineRotation_, run_, prompts_, vector_);
    connect(fineRotation_, &FineRotationTool::turnRequested, geometry_, &PictureGeometry::Turn);
    connect(geometry_, &PictureGeometry::resizeEnded, sidePanels_, &SidePanelHost::CloseLater);
    connect(left_, &LeftPanel::toolClicked, this, [this](int tool) {
        // The picture tools and the side panels put the script editor aside.
        commands_->CloseScriptEditorForDialog();
        switch (tool) {
            case LeftPanel::Crop: crop_->Toggle(); break;
            case LeftPanel::Resize: commands_->Resize(); break;
            case LeftPanel::Rotation: fineRotation_->Toggle(); break;
            case LeftPanel::Text: text_->Toggle(); break;
            case LeftPanel::Texture: commands_->AddTexture(); break;
            case LeftPanel::Frame: commands_->AddFrame(); break;
            default: break;
        }
    });
}

void MainWindow::WireManualBrush() {
    manualBrush_ = new ManualBrushWindow(
        {*workspace_->canvas, *stage_, pictures_, run_, *host_, [this] { return selection_.selectedEffectNumber; },
         [this] {
             const Parameters* p = selection_.params.Find(selection_.selectedEffectNumber);
             return p ? p->Values() : EffectParams{};
         }});
    host_->manualBrushOpen = [this] { return manualBrush_ && manualBrush_->IsOpen(); };
    manualBrush_->scriptEditorAside = [this] { commands_->CloseScriptEditorForDialog(); };
    sidePanels_->AddFloatingTool(manualBrush_);
    workspace_->canvas->View().ManualBrushUpdatePan = [this] { manualBrush_->UpdatePan(); };
    stage_->historyRestored = [this] { manualBrush_->HistoryRestored(pictures_.history->LastRestoredEraserMask()); };
    connect(left_->manualBrushButton, &QPushButton::clicked, this, [this] {
        if (!pictures_.result || selection_.selectedEffectNumber == -1) return;
        // The gallery strip makes room for the brush's panel first.
        if (gallery_->Expanded()) gallery_->Toggle();
        manualBrush_->Open();
    });
    // The brush import: "Load custom brushes" in the brush box.
    brushImport_ = new BrushImport(this, {brushes_, selection_, prompts_});
    brushImport_->chooseFiles = [this](const QString& title, const QString& filter) {
        // "description|*.a;*.b|..." as Qt's "description (*.a *.b);;...".
        const QStringList parts = filter.split(QLatin1Char('|'));
        QStringList qtFilters;
        for (int i = 0; i + 1 < parts.size(); i += 2)
            qtFilters << parts[i] + QStringLiteral(" (") + QString(parts[i + 1]).replace(QLatin1Char(';'), QLatin1Char(' ')) +
                             QLatin1Char(')');
        return QFileDialog::getOpenFileNames(this, title, QString(), qtFilters.join(QStringLiteral(";;")));
    };
    // Other programs' brush files go through the picker; the palette knife's tips then
    // through the optimizer, once the picker has closed.
    brushImport_->showPicker = [this](const QStringList& files) {
        commands_->ShowBrushPicker(files, [this](const BrushList& tips) {
            sidePanels_->AfterClose([this, tips] { brushImport_->ApplyLoaded(tips); });
        });
    };
    brushImport_->showOptimizer = [this](std::vector<std::vector<uint8_t>> masks) {
        commands_->ShowBrushOptimizer(masks, [this](const OPBrushList& stamps) { brushImport_->OptimizerDone(stamps); });
    };
    brushImport_->brushesChanged = [this] {
        brushBox_->ShowButtons();
        effectRuns_->previewTimer->start();
    };
    connect(brushBox_->loadButton, &QPushButton::clicked, this, [this] { brushImport_->LoadClicked(); });
}

void MainWindow::WireEffectSide() {
    selection_.params.InitializeParameters();
    paramPanel_->Wire();
    categories_->Wire();
    chooser_ = new EffectChooser(this, selection_, *categories_, *paramPanel_, *effectRuns_, colours_, prompts_);
    paramFiles_ = new ParameterFiles(this, selection_, *paramPanel_, *chooser_, prompts_);
    paramFiles_->loaded = [this] { effectRuns_->ArmPreviewTimer(); };
    connect(categories_, &CategoryLists::itemClicked, chooser_, &EffectChooser::Pick);
    connect(categories_, &CategoryLists::opened, this, [this](int k) {
        // The opened category's header comes to the top of the left panel.
        left_->ScrollToLater(categories_->pills[size_t(k)],
                             [this, k] { return !run_.destroying.load() && categories_->IsOpen(k); });
    });
    connect(paramPanel_, &ParameterPanel::changed, effectRuns_, &EffectRunControl::ArmPreviewTimer);
    connect(paramPanel_, &ParameterPanel::previewRequested, effectRuns_, &EffectRunControl::RequestPreview);
    connect(paramPanel_, &ParameterPanel::loadClicked, paramFiles_, &ParameterFiles::LoadClick);
    connect(paramPanel_, &ParameterPanel::saveClicked, paramFiles_, &ParameterFiles::SaveClick);
    effectRuns_->Wire();
    progress_->Wire();
    connect(progress_, &ProgressDisplay::pauseClicked, effectRuns_, &EffectRunControl::PauseClick);
    connect(brushBox_, &BrushToolBox::brushesReset, effectRuns_, [this] { effectRuns_->previewTimer->start(); });
    chooser_->effectShown = [this](int effect) {
        lutBox_->ShowFor(effect);
        tileBox_->ShowFor(effect);
        paletteBox_->ShowFor(effect);
    };
    connect(lutBox_, &LutToolBox::selectClicked, this, [this] { commands_->SelectLut(); });
    connect(tileBox_, &TileToolBox::selectClicked, this, [this] { commands_->SelectTiles(); });
    connect(paletteBox_, &PaletteToolBox::referenceLoaded, effectRuns_, &EffectRunControl::ArmPreviewTimer);
    colours_.paletteChanged = [this] { paletteBox_->Refresh(); };

    // One-shot commands: the main bar's clear-canvas button and the keys.
    quickCommands_ = new QuickPictureCommands(this, pictures_, run_, *stage_, *effectRuns_, *paramPanel_->applyButton,
                                              prompts_);
    quickCommands_->closeMenu = [this] { commands_->CloseMenu(); };
    connect(mainBar_->clearCanvasButton, &QToolButton::clicked, quickCommands_, &QuickPictureCommands::BlankCanvas);
    quickCommands_->AddKeys();

    // A full reset puts the factory parameters back and shows the painting effect.
    connect(this, &MainWindow::FullResetDone, chooser_, &EffectChooser::Reset);
    chooser_->Show(categories_->lists[2], selection_.selectedEffectNumber - 300);
}

void MainWindow::WireDialogs() {
    quickCommands_->askCanvasColour = [this](uint32_t& colour) {
        return ShowCanvasColorWindow(this, prompts_.runModal, colour);
    };
    // The new-version box, centred over the window when shown; other answers are notices.
    updateBox_ = new UpdateBox(this, prompts_, run_);
    connect(updateBox_, &UpdateBox::notice, this,
            [this](const QString& text, bool manual) { ShowFadingNotice(mainBar_->toastLabel, text, manual); });
    // The donation box, centred in the work area when shown; the coffee button steams.
    donationBox_ = new DonationBox(workspace_->host, mainBar_->coffeeButton, prompts_, run_);
    connect(saving_, &PictureSaving::saved, donationBox_, &DonationBox::NoteImageSaved);
    connect(mainBar_->helpButton, &QToolButton::clicked, commands_, &WindowCommands::Help);
    connect(mainBar_->coffeeButton, &QToolButton::clicked, commands_, &WindowCommands::Coffee);
    connect(mainBar_->printButton, &QToolButton::clicked, commands_, &WindowCommands::Print);
}

void MainWindow::WireGallery() {
    // The gallery strip sits at the bottom of the workspace.
    workspace_->PlaceOverlays();
    gallery_->Build();
    connect(&gallery_->Menu(), &GalleryMenu::sourceChosen, stage_, &PictureStage::TakeSource);
    connect(&gallery_->Menu(), &GalleryMenu::resultChosen, stage_, &PictureStage::TakeResultWithVector);
    gallery_->vectStampOf = [this](const SharedPicture& picture) { return vector_.stampOf ? vector_.stampOf(picture) : 0; };
    gallery_->loadSvgRaster = [this](const QString& file) { return vector_.loadSvgFile ? vector_.loadSvgFile(file, true) : nullptr; };
    gallery_->Menu().loadSvgFile = [this](const QString& file) {
        return vector_.loadSvgFile ? vector_.loadSvgFile(file, false) : nullptr;
    };
    pictures_.history->SetOnImageSaved(
        [this](const SharedPicture& display, const SharedPicture& source, bool sourceChange) {
            pictures_.unsavedChanges = true;
            stage_->ShowHistorySteps();
            gallery_->AddSaved(display, source, sourceChange);
        });
    connect(gallery_, &GalleryStrip::toggled, stage_, &PictureStage::Redraw);
    // Blending with the current picture belongs to the combine panel.
    connect(gallery_, &GalleryStrip::blendRequested, this,
            [this](const SharedPicture& picture) { commands_->ShowCombine(picture, gallery_->droppedVectStamp); });
}

void MainWindow::WireTheme() {
    // The window is built in its designed (dark) colours; the light theme maps them.
    connect(title_, &TitleBar::themeSwitchClicked, commands_, &WindowCommands::SwitchTheme);
    connect(title_, &TitleBar::logoClicked, lifetime_, &WindowLifetime::ShowSplash);
    title_->UpdateThemeIcons();
    LoadTheme();
    if (IsLightTheme()) {
        ApplyTheme(true);
    } else {
        ApplyStyle(this);
        RecolorSignature(title_->signature, false);
        title_->UpdateThemeIcons();
    }
}

void MainWindow::ApplyTheme(bool light) {
    SetThemeMode(light ? ThemeMode::tmLight : ThemeMode::tmDark);
    ApplyStyle(this);
    // The window and everything on it, then what the walk does not cover.
    ThemeWalk(this, light);
    workspace_->ApplyTheme(light);
    progress_->ApplyTheme();
    crop_->ApplyTheme(light);
    if (manualBrush_) manualBrush_->ApplyTheme(light);
    // The script editor (walked with the window): its icons' tint, then its own colours.
    if (scriptEditor_) {
        scriptEditor_->Theme().TintIcons(light);
        scriptEditor_->ApplyEditorTheme();
    }
    // Icons whose colour tells a state.
    stage_->ShowHistorySteps();
    paramPanel_->ShowHistorySteps();
    frame_->plate->SetFillColor(ToQColor(ThemeFrameColor(0xF0314158)));
    title_->UpdateThemeIcons();
    title_->Recolor(light);
    preview_->ShowEmpty();
    SaveTheme();
    if (menu_) menu_->Repaint();
    update();
    workspace_->canvas->update();
}

void MainWindow::RefitAfterResize() {
    // With a picture: fit, centre and place the divider; then size and repaint.
    workspace_->canvas->RefitAfterResize();
    gallery_->Reposition();
}

void MainWindow::LayoutWindowButtons() {
    mainBar_->LayOutRightCluster(isMinimized() || isMaximized());
    frame_->LayOutWindowButtons();
}

std::vector<QWidget*> MainWindow::FitButtonList() const {
    static const char* const kButtons[] = {
        "defaultImageButton", "manualBrushButton",  "testBrushButton",    "resetBrushesButton", "selectLutButton",
        "selectPaletteRefButton", "applyButton",    "cancelDonationButton", "cancelUpdateButton", "cancelTextButton",
        "applyTextButton",    "printCancelButton", "startPrintButton"};
    std::vector<QWidget*> found;
    for (const char* name : kButtons)
        if (auto* w = findChild<QWidget*>(QString::fromLatin1(name))) found.push_back(w);
    return found;
}

void MainWindow::FitButtonTexts() {
    for (QWidget* w : FitButtonList()) {
        if (FitButtonCaption) FitButtonCaption(w);
        else FitControl(w);
    }
}

void MainWindow::CleanUpTick() {
    if (run_.destroying) return;
    if (!run_.IsEffectRunning() && !manualBrush_->IsOpen()) progress_->Show(101);
    stage_->KeepOwnPixels();
    ParamIconFader* fader = paramPanel_->iconFader;
    if (fader) fader->Tick();
    if (pictures_.result && fader && fader->Countdown() > 0) stage_->Redraw();
}

void MainWindow::StopKeys() {
    focus_->Unwire();
    delete keyRouter_;  // removes itself from the application
    keyRouter_ = nullptr;
    delete menu_;
    menu_ = nullptr;
}

// ---- Events ---------------------------------------------------------------------

void MainWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!shownOnce_) {
        shownOnce_ = true;
        lifetime_->FirstShow();
    }
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (lifetime_->AcceptClose()) event->accept();
    else event->ignore();
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    frame_->Relayout();
    mainBar_->LayOutRightCluster(isMinimized() || isMaximized());
}

bool MainWindow::event(QEvent* event) {
    // The window's repaint: Qt splits large fills and scaled pictures across the global
    // pool, which the effects keep busy; the paint gets room of its own there.
    if (event->type() == QEvent::UpdateRequest) {
        const MainThreadPaintScope paintRoom;
        return QWidget::event(event);
    }
    return QWidget::event(event);
}

void MainWindow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange) {
        if (isActiveWindow()) lifetime_->Activated();
        else lifetime_->Deactivated();
    } else if (event->type() == QEvent::WindowStateChange) {
        LayoutWindowButtons();
    }
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    // The split-view bar follows the canvas, which repaints on every split change.
    if (workspace_ && watched == workspace_->canvas && event->type() == QEvent::Paint)
        mainBar_->SyncSplitBar(workspace_->canvas->View().SplitView());
    return QWidget::eventFilter(watched, event);
}

void MainWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && run_.IsEffectRunning() &&
        !run_.batchRunning) {
        effectRuns_->escAction->trigger();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace tq
