// The picture side of the main window: its parts made in their order and connected to
// the main bar, the preview pane, the effect side, the gallery and the side panels.
#include "app/main_window.h"

#include "app/canvas/canvas_box.h"
#include "app/canvas/crop_command.h"
#include "app/canvas/fine_rotation_tool.h"
#include "app/canvas/picture_geometry.h"
#include "app/canvas/picture_opening.h"
#include "app/canvas/picture_saving.h"
#include "app/canvas/picture_stage.h"
#include "app/canvas/text_tool.h"
#include "app/canvas/workspace_area.h"
#include "app/dialogs/full_screen_view.h"
#include "app/effects/preview_pane_box.h"
#include "app/gallery/gallery_menu.h"
#include "app/gallery/gallery_strip.h"
#include "app/panels/side_panel_host.h"

#include "core/translation.h"

#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

namespace tq {

void MainWindow::WireCanvasCommands() {
    stage_ = new PictureStage(pictures_, run_, *workspace_, *mainBar_);
    opening_ = new PictureOpening(this, *stage_, run_, prompts_, vector_);
    saving_ = new PictureSaving(this, pictures_, options_, vector_, prompts_);
    CanvasBox* canvas = workspace_->canvas;
    // The preview pane and the effect side follow the pictures.
    connect(stage_, &PictureStage::previewFollows, this, [this] {
        Image1->SetPictures(pictures_.result, pictures_.source);
        SyncPreviewFields();
    });
    connect(stage_, &PictureStage::previewRestarts, this, [this](int inset) {
        Image1->SetPictures(pictures_.result, pictures_.source);
        Image1->ShowNewPicture(inset);
        SyncPreviewFields();
    });
    connect(stage_, &PictureStage::sourceChanged, this, &MainWindow::SourceImageChanged);
    // Opening: the open button, the shortcut, the drop zone's link, drops, the default
    // picture; saving, the clipboard, undo and redo.
    connect(mainBar_->openButton, &QToolButton::clicked, opening_, &PictureOpening::OpenButton);
    OpenAction = new QAction(Translate(QStringLiteral("Open")), this);
    OpenAction->setObjectName(QStringLiteral("openAction"));
    OpenAction->setShortcut(QKeySequence::Open);
    OpenAction->setShortcutContext(Qt::WindowShortcut);
    connect(OpenAction, &QAction::triggered, opening_, &PictureOpening::OpenDialog);
    addAction(OpenAction);
    connect(left_->defaultImageButton, &QPushButton::clicked, opening_, &PictureOpening::OpenDefaultPicture);
    connect(workspace_, &WorkspaceArea::browseClicked, opening_, &PictureOpening::OpenDialog);
    connect(workspace_, &WorkspaceArea::fileDropped, opening_, &PictureOpening::Load);
    connect(workspace_, &WorkspaceArea::thumbnailDropped, gallery_, &GalleryStrip::DropDragged);
    workspace_->thumbnailDragged = [this] { return gallery_->Dragging(); };
    connect(gallery_, &GalleryStrip::pictureDropped, opening_, &PictureOpening::OpenPicture);
    connect(mainBar_->saveButton, &QToolButton::clicked, saving_, &PictureSaving::Save);
    connect(mainBar_->copyButton, &QToolButton::clicked, saving_, &PictureSaving::Copy);
    connect(mainBar_->pasteButton, &QToolButton::clicked, opening_, &PictureOpening::Paste);
    connect(mainBar_->undoButton, &QToolButton::clicked, stage_, &PictureStage::Undo);
    connect(mainBar_->redoButton, &QToolButton::clicked, stage_, &PictureStage::Redo);
    stage_->ShowHistorySteps();

    // The zoom buttons and the split view; display copies: none while an effect runs;
    // sharp-copy builds are background work that a window close waits for.
    canvas->ZoomLabelChanged = [this](const QString& text) { mainBar_->zoomLabel->setText(text); };
    CanvasCopies& copies = canvas->Copies();
    copies.EffectRunning = [this] { return IsEffectRunning(); };
    copies.BackgroundWorkerStarted = [this] { run_.BeginBackgroundWorker(); };
    copies.BackgroundWorkerEnded = [this] { run_.EndBackgroundWorker(); };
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
}

} // namespace tq
