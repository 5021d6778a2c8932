// Opening pictures in the main window: the open button, shortcut and "Browse files"
// link with the open dialog, files dropped on the drop zone or the canvas, the
// "Default Image" button and the file named on the command line. Every way ends in
// LoadLargeImage (files, decoded off the main thread) or InstallNewPicture (the
// built-in picture).
#include "app/main_window.h"

#include "app/gallery/gallery_strip.h"

#include "app/canvas/canvas_box.h"
#include "app/effects/preview_pane_box.h"
#include "core/debug_log.h"
#include "core/picture_repository.h"
#include "core/theme_colors.h"
#include "core/translation.h"
#include "engine/effect_run.h"
#include "workspace/drop_filter.h"
#include "workspace/image_history.h"
#include "workspace/picture_files.h"

#include "app/shell/svg_icon.h"

#include <QAction>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QLabel>
#include <QMetaObject>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QThreadPool>
#include <QToolButton>

#include <exception>
#include <memory>
#include <new>

namespace tq {

void MainWindow::WireOpenCommands() {
    connect(mainBar_->openButton, &QToolButton::clicked, this, &MainWindow::SpeedButton1Click);
    OpenAction = new QAction(Translate(QStringLiteral("Open")), this);
    OpenAction->setObjectName(QStringLiteral("OpenAction"));
    OpenAction->setShortcut(QKeySequence::Open);
    OpenAction->setShortcutContext(Qt::WindowShortcut);
    connect(OpenAction, &QAction::triggered, this, &MainWindow::OpenLabelClick);
    addAction(OpenAction);
    connect(left_->defaultImageButton, &QPushButton::clicked, this, &MainWindow::DefaultImageButtonClick);
    if (auto* browse = DropZoneRect->findChild<QLabel*>(QStringLiteral("BrowseLabel"))) browse->installEventFilter(this);
    // Files are dropped on the drop zone or on the canvas, with or without a picture.
    for (QWidget* target : {static_cast<QWidget*>(DropZoneRect), static_cast<QWidget*>(SkPaintBox1)}) {
        target->setAcceptDrops(true);
        target->installEventFilter(this);
    }
}

bool MainWindow::HandleOpenEvent(QObject* watched, QEvent* event) {
    const QEvent::Type t = event->type();
    if (watched->objectName() == QLatin1String("BrowseLabel")) {
        if (t == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            OpenLabelClick();
            return true;
        }
        return false;
    }
    if (watched != DropZoneRect && watched != SkPaintBox1) return false;
    if (watched == DropZoneRect && (t == QEvent::Enter || t == QEvent::Leave)) {
        // Hover: the dashed stroke and the icon light up.
        const uint32_t colour = ThemeColor(t == QEvent::Enter ? 0xFF999999 : 0xFF4B5563);
        DropZoneRect->SetStrokeColor(ToQColor(colour));
        if (auto* icon = DropZoneRect->findChild<QLabel*>(QStringLiteral("DropZoneIcon")))
            icon->setPixmap(SvgIconPixmap(QStringLiteral("image"), colour, 48));
        return false;
    }
    if (t == QEvent::DragEnter || t == QEvent::DragMove) {
        auto* e = static_cast<QDragMoveEvent*>(event);
        if (AcceptsDrag(DraggedFileNames(e->mimeData()), gallery_->Dragging())) {
            e->setDropAction(Qt::CopyAction);
            e->accept();
        } else {
            e->ignore();
        }
        return true;
    }
    if (t == QEvent::Drop) {
        auto* e = static_cast<QDropEvent*>(event);
        if (gallery_->Dragging()) {
            e->setDropAction(Qt::CopyAction);
            e->accept();
            gallery_->DropDragged();
            return true;
        }
        // Only the first acceptable file that exists opens; the others are ignored.
        const QString file = PictureToOpenFromDrop(DraggedFileNames(e->mimeData()));
        if (file.isEmpty()) {
            e->ignore();
            return true;
        }
        e->setDropAction(Qt::CopyAction);
        e->accept();
        LoadLargeImage(file);
        return true;
    }
    return false;
}

void MainWindow::SpeedButton1Click() {
    if (IsEffectRunning()) return;
    LoadImageFile();
}

void MainWindow::OpenLabelClick() { LoadImageFile(); }

void MainWindow::LoadImageFile() {
    try {
        const QString title = Translate(QStringLiteral("Select image file"));
        const QString filter = OpenDialogFilter();
        const QString chosen =
            prompts_.OpenFile(title, filter);
        if (!chosen.isEmpty()) LoadLargeImage(chosen);
    } catch (const std::exception& e) {
        prompts_.ShowPlainMessage(Translate(QStringLiteral("Error loading image: ")) + QString::fromUtf8(e.what()));
    }
}

void MainWindow::LoadLargeImage(const QString& fileName) {
    DebugLog(QStringLiteral("LoadLargeImage: ") + fileName);
    const uint64_t load = ++FLoadGeneration;
    FLoadPending = true;
    setCursor(Qt::WaitCursor);
    // The decoding touches nothing of the window; its result comes back by a queued
    // call, guarded by the window's pointer and the load number.
    QPointer<MainWindow> window(this);
    QThreadPool::globalInstance()->start([window, load, fileName] {
        auto decoded = std::make_shared<DecodedPicture>(DecodeImageFileChecked(fileName));
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [window, load, fileName, decoded] {
                if (window) window->FinishLoadLargeImage(load, fileName, *decoded);
            },
            Qt::QueuedConnection);
    });
}

void MainWindow::DropPendingLoad() {
    ++FLoadGeneration;
    if (!FLoadPending) return;
    FLoadPending = false;
    unsetCursor();
}

void MainWindow::FinishLoadLargeImage(uint64_t load, const QString& fileName, const DecodedPicture& decoded) {
    // A newer load was started meanwhile, or the window is closing: this one is dropped.
    if (load != FLoadGeneration || run_.destroying.load()) return;
    FLoadPending = false;
    unsetCursor();
    bool installed = false;
    try {
        if (!decoded.image || decoded.image->isNull()) {
            // Nothing changes: the picture, its file name and the view stay as they were.
            prompts_.ShowPlainMessage(OpenFailureMessage(fileName, decoded.failure));
        } else {
            // The name is in place before the history's save, which names the gallery's
            // source thumbnail after it; a failed install puts the old name back.
            const QString previousName = pictures_.sourceFileName;
            pictures_.sourceFileName = fileName;
            try {
                InstallNewPicture(decoded.image, 100);
            } catch (...) {
                pictures_.sourceFileName = previousName;
                throw;
            }
            installed = true;
        }
    } catch (const std::exception& e) {
        prompts_.ShowPlainMessage(Translate(QStringLiteral("Error loading image: ")) + QString::fromUtf8(e.what()));
    }
    emit PictureLoadLanded(fileName, installed);
}

void MainWindow::DefaultImageButtonClick() {
    if (IsEffectRunning()) return;
    const std::shared_ptr<PictureRepository> repository = Repository();
    const SharedPicture picture = repository ? repository->DefaultImage.Get() : nullptr;
    if (!picture || picture->isNull()) {
        prompts_.ShowPlainMessage(QStringLiteral("Failed to create Skia image from DefaultImage.Bitmap"));
        return;
    }
    DropPendingLoad();
    pictures_.sourceFileName.clear();
    InstallNewPicture(picture, 110);
    SkPaintBox1->CalculateBestFitAndCenter();
}

void MainWindow::InstallNewPicture(const SharedPicture& picture, int previewInset) {
    // The only step that can fail comes first, so a failure changes nothing.
    const SharedPicture installed = picture->format() == kPixelFormat ? picture : MakeImage(*picture);
    if (!installed) throw std::bad_alloc();
    // No effect has been applied to the new picture.
    const EffectParams params = LastEffectParams();
    SetLastEffect(-1, params[0], params[1], params[2], params[3], params[4]);
    DropZoneRect->hide();
    pictures_.source = installed;
    pictures_.result = installed;
    SkPaintBox1->SetPictures(pictures_.result, pictures_.source);
    SkPaintBox1->ShowNewPicture();
    UpdateSplitViewHint();
    // The preview pane: its region around the picture's middle, at 100 %.
    Image1->SetPictures(pictures_.result, pictures_.source);
    Image1->ShowNewPicture(previewInset);
    SyncPreviewFields();
    pictures_.history->Save(pictures_.result, pictures_.source);
    pictures_.unsavedChanges = false;
    SourceImageChanged();
}

} // namespace tq
