#include "app/canvas/picture_opening.h"

#include "app/canvas/canvas_box.h"
#include "app/canvas/picture_stage.h"
#include "app/canvas/workspace_area.h"
#include "app/shell/rounded_rect.h"
#include "app/shell/prompts.h"
#include "core/debug_log.h"
#include "core/picture_repository.h"
#include "core/translation.h"
#include "engine/effect_run.h"
#include "gfx/side_pool.h"
#include "workflow/run_state.h"
#include "workspace/clipboard_rules.h"
#include "workspace/drop_filter.h"
#include "workspace/picture_files.h"
#include "workspace/vector_result_hooks.h"
#include "workspace/work_pictures.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMetaObject>
#include <QPointer>
#include <QThreadPool>
#include <QWidget>

#include <exception>
#include <memory>

namespace tq {

PictureOpening::PictureOpening(QWidget* window, PictureStage& stage, const RunState& run, Prompts& prompts,
                               const VectorResultHooks& vector)
    : QObject(window), window_(window), stage_(stage), run_(run), prompts_(prompts), vector_(vector) {}

void PictureOpening::OpenButton() {
    if (run_.IsEffectRunning()) return;
    OpenDialog();
}

void PictureOpening::OpenDialog() {
    try {
        const QString chosen = prompts_.OpenFile(Translate(QStringLiteral("Select image file")), OpenDialogFilter());
        if (!chosen.isEmpty()) Load(chosen);
    } catch (const std::exception& e) {
        prompts_.ShowPlainMessage(Translate(QStringLiteral("Error loading image: ")) + QString::fromUtf8(e.what()));
    }
}

void PictureOpening::Load(const QString& fileName) {
    DebugLog(QStringLiteral("LoadLargeImage: ") + fileName);
    const uint64_t load = ++generation_;
    pending_ = true;
    window_->setCursor(Qt::WaitCursor);
    // The decoding touches nothing of the window; its result comes back by a queued
    // call, guarded by the opener's pointer and the load number. It runs on the side
    // pool: on the global pool it would hold a thread the window's paint needs (a
    // batch decodes its next file while the effect runs).
    QPointer<PictureOpening> self(this);
    if (fileName.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive) && vector_.loadSvgFileAsync) {
        // An SVG file goes to the vector importer, which answers on this thread.
        vector_.loadSvgFileAsync(fileName, [self, load, fileName](const SharedPicture& picture, PictureDecodeFailure failure) {
            if (self) self->Finish(load, fileName, DecodedPicture{picture, failure});
        });
        return;
    }
    SidePool()->start([self, load, fileName] {
        auto decoded = std::make_shared<DecodedPicture>(DecodeImageFileChecked(fileName));
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, load, fileName, decoded] {
                if (self) self->Finish(load, fileName, *decoded);
            },
            Qt::QueuedConnection);
    });
}

void PictureOpening::DropPending() {
    ++generation_;
    if (!pending_) return;
    pending_ = false;
    window_->unsetCursor();
}

void PictureOpening::Finish(uint64_t load, const QString& fileName, const DecodedPicture& decoded) {
    // A newer load was started meanwhile, or the window is closing: this one is dropped.
    if (load != generation_ || run_.destroying.load()) return;
    pending_ = false;
    window_->unsetCursor();
    bool installed = false;
    WorkPictures& pictures = stage_.Pictures();
    try {
        if (!decoded.image || decoded.image->isNull()) {
            // Nothing changes: the picture, its file name and the view stay as they were.
            prompts_.ShowPlainMessage(OpenFailureMessage(fileName, decoded.failure));
        } else {
            // The name is in place before the history's save, which names the gallery's
            // source thumbnail after it; a failed install puts the old name back.
            const QString previousName = pictures.sourceFileName;
            pictures.sourceFileName = fileName;
            try {
                stage_.InstallNew(decoded.image, 100);
            } catch (...) {
                pictures.sourceFileName = previousName;
                throw;
            }
            installed = true;
            // A vector result the importer stored stays with the installed picture.
            if (vector_.handOver && pictures.result != decoded.image) vector_.handOver(decoded.image, pictures.result);
        }
    } catch (const std::exception& e) {
        prompts_.ShowPlainMessage(Translate(QStringLiteral("Error loading image: ")) + QString::fromUtf8(e.what()));
    }
    emit landed(fileName, installed);
}

void PictureOpening::OpenDefaultPicture() {
    if (run_.IsEffectRunning()) return;
    const std::shared_ptr<PictureRepository> repository = Repository();
    const SharedPicture picture = repository ? repository->DefaultImage.Get() : nullptr;
    if (!picture || picture->isNull()) {
        prompts_.ShowPlainMessage(QStringLiteral("Failed to create Skia image from DefaultImage.Bitmap"));
        return;
    }
    DropPending();
    stage_.Pictures().sourceFileName.clear();
    stage_.InstallNew(picture, 110);
    stage_.FitAndCenter();
}

void PictureOpening::OpenPicture(const SharedPicture& picture) {
    DropPending();
    stage_.InstallNew(picture, 100);
    stage_.FitAndCenter();
    stage_.Redraw();
    stage_.AnnounceSourceChange();
}

bool PictureOpening::PastedPicture(SharedPicture& image) {
    image = nullptr;
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard) return false;
    const PasteContent content = ReadPasteContent(clipboard->mimeData());
    switch (content.kind) {
        case PasteContent::Kind::Nothing: return false;
        case PasteContent::Kind::SvgText:
            // SVG text never falls through to a picture the clipboard also holds.
            try {
                image = vector_.loadSvgText ? vector_.loadSvgText(content.svgText) : nullptr;
            } catch (const std::exception&) {
                image = nullptr;
            }
            break;
        case PasteContent::Kind::Bitmap: image = PicturesFromPastedBitmap(content.bitmap).source; break;
    }
    if (!image) return false;
    stage_.Area().dropZone->hide();
    return true;
}

void PictureOpening::Paste() {
    if (run_.IsEffectRunning()) return;
    SharedPicture source;
    if (!PastedPicture(source)) return;
    // A paste that left a vector result shows that very picture as the result; any
    // other gives the result a picture of its own, from a second reading.
    SharedPicture result = source;
    if (!vector_.BelongsTo(source)) {
        SharedPicture second;
        if (PastedPicture(second)) result = second;
    }
    DropPending();
    WorkPictures& pictures = stage_.Pictures();
    pictures.sourceFileName.clear();
    const EffectParams params = LastEffectParams();
    SetLastEffect(-1, params[0], params[1], params[2], params[3], params[4]);
    pictures.source = source;
    pictures.result = result;
    CanvasBox& canvas = stage_.Canvas();
    canvas.EndPointerWork();
    stage_.ShowOnCanvas();
    // Fit, then 100 % and centred; split view stays as it was, its divider centred.
    CanvasView& view = canvas.View();
    view.FZoomFactor = 1.0;
    view.FPanOffset = QPointF(0, 0);
    canvas.CalculateBestFitAndCenter();
    canvas.FullSizeAndCenter();
    if (view.SplitView()) view.CenterDivider();
    canvas.SetSplitView(view.SplitView());
    stage_.RestartPreview(100);
    stage_.Redraw();
    pictures.SaveState();
    // A pasted picture counts as unsaved.
    pictures.unsavedChanges = true;
    stage_.AnnounceSourceChange();
}

} // namespace tq
