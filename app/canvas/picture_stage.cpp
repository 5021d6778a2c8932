/*
 * Changes the shared result and source pictures and brings the canvas, the preview pane, the
 * history and the bar's buttons into line with them. The methods write `pictures_` first and then
 * hand both pictures to the canvas; `previewFollows` or `previewRestarts` carries the change to
 * the preview pane, `sourceChanged` to the effect side. A history state is stored only once the
 * new pictures are in place, because it is taken from `pictures_`. Stepping through the history
 * runs the other way: the stored pair is fetched, written to `pictures_` and shown.
 */
#include "app/canvas/picture_stage.h"

#include "app/canvas/canvas_box.h"
#include "app/canvas/workspace_area.h"
#include "app/shell/rounded_rect.h"
#include "app/shell/main_bar.h"
#include "app/shell/prompts.h"
#include "engine/effect_run.h"
#include "engine/preview_caches.h"
#include "workflow/run_state.h"
#include "workspace/image_history.h"
#include "workspace/vector_result_hooks.h"
#include "workspace/work_pictures.h"

#include <new>

namespace tq {

// Qt runs slots in the order they were connected, and this connection is the first, so the old
// caches are gone before a direct listener connected later starts on a new preview.
PictureStage::PictureStage(WorkPictures& pictures, const RunState& run, WorkspaceArea& area, MainBar& bar,
                           Prompts& prompts)
    : QObject(&area), pictures_(pictures), run_(run), area_(area), bar_(bar), prompts_(prompts) {
    // What the effects kept for previews of the old source is of no use any more.
    connect(this, &PictureStage::sourceChanged, this, [] { ReleasePreviewCaches(); });
}

CanvasBox& PictureStage::Canvas() { return *area_.canvas; }

void PictureStage::ShowOnCanvas() { area_.canvas->SetPictures(pictures_.result, pictures_.source); }

void PictureStage::Show() {
    ShowOnCanvas();
    emit previewFollows();
}

void PictureStage::Redraw() { area_.canvas->update(); }

void PictureStage::FitAndCenter() { area_.canvas->CalculateBestFitAndCenter(); }

// An empty picture brings the drop zone back. No history state is stored here; a caller that wants
// one follows up with SaveSnapshot, as TextTool::Commit does.
void PictureStage::SetResult(const SharedPicture& picture) {
    pictures_.result = picture;
    area_.dropZone->setVisible(!pictures_.result);
    Show();
}

void PictureStage::SetSource(const SharedPicture& picture) {
    pictures_.source = picture;
    Show();
}

void PictureStage::SaveSnapshot() {
    if (!pictures_.result) return;
    pictures_.SaveState();
    pictures_.unsavedChanges = true;
    ShowHistorySteps();
}

void PictureStage::StepHistory(bool back) {
    if (run_.IsEffectRunning() || !pictures_.history) return;
    // Read before the restored pair overwrites `pictures_`. Without a result the old size counts
    // as 0 x 0, so the restored picture is centred below like one of a new size.
    const int oldW = pictures_.result ? pictures_.result->width() : 0;
    const int oldH = pictures_.result ? pictures_.result->height() : 0;
    SharedPicture display, source;
    const bool restored = back ? pictures_.history->Undo(display, source) : pictures_.history->Redo(display, source);
    bool sourceChanged = false;
    if (restored) {
        // The vector result of the state comes back with it, or none is shown.
        if (vector_) {
            // A stamp of 0 or less means the state had no vector result. Then, or when the recall
            // fails, the present one is released so that it does not stay beside a picture it does
            // not belong to.
            const int stamp = pictures_.history->LastRestoredVectStamp();
            const bool back = stamp > 0 && vector_->recall && vector_->recall(stamp, display);
            if (!back && vector_->release) vector_->release();
        }
        // Has to be compared before `pictures_.source` is overwritten below; the signal itself
        // waits until pictures, view and buttons are up to date.
        sourceChanged = source != pictures_.source;
        pictures_.result = display;
        pictures_.source = source;
        Show();
        CanvasBox& canvas = *area_.canvas;
        // Only a change of size moves the view: undoing a crop from 1000 x 800 to 600 x 400
        // centres the picture, while undoing a step that kept the size leaves the scrolled
        // position alone.
        if (pictures_.result->width() != oldW || pictures_.result->height() != oldH) {
            canvas.View().CenterImageInPaintBox();
            canvas.View().UpdateDivider();
            canvas.SetSplitView(canvas.View().SplitView());
        }
        Redraw();
        pictures_.unsavedChanges = true;
        if (historyRestored) historyRestored();
    }
    ShowHistorySteps();
    // `this->` is needed because the local flag of the same name hides the signal.
    if (sourceChanged) emit this->sourceChanged();
    // A step that was not restored is no error by itself; the message appears only when the
    // history reports a failure.
    if (!restored && pictures_.history->LastStepFailed())
        prompts_.ShowMessage(QStringLiteral("This step of the history could not be restored."));
}

void PictureStage::ShowHistorySteps() {
    const bool canUndo = pictures_.history && pictures_.history->CanUndo();
    const bool canRedo = pictures_.history && pictures_.history->CanRedo();
    bar_.ShowHistorySteps(canUndo, canRedo);
}

// The view is brought up to date before the state is stored, and `sourceChanged` goes out last, so
// its listeners find the new pictures and their history state in place.
void PictureStage::Replace(const SharedPicture& result, const SharedPicture& source) {
    pictures_.result = result;
    pictures_.source = source;
    ShowOnCanvas();
    // The zoom stays; the picture is centred.
    CanvasBox& canvas = *area_.canvas;
    canvas.View().CenterImageInPaintBox();
    canvas.View().UpdateDivider();
    canvas.SetSplitView(canvas.View().SplitView());
    emit previewFollows();
    Redraw();
    pictures_.SaveState();
    pictures_.unsavedChanges = true;
    emit sourceChanged();
}

// A picture already in kPixelFormat is shared as it is, any other is converted by MakeImage.
// Source and result then refer to the same picture.
void PictureStage::InstallNew(const SharedPicture& picture, int previewInset) {
    // The only step that can fail comes first, so a failure changes nothing.
    const SharedPicture installed = picture->format() == kPixelFormat ? picture : MakeImage(*picture);
    if (!installed) throw std::bad_alloc();
    // No effect has been applied to the new picture.
    const EffectParams params = LastEffectParams();
    // Only the effect number is reset, to -1; the five parameters are written back as they were
    // read.
    SetLastEffect(-1, params[0], params[1], params[2], params[3], params[4]);
    area_.dropZone->hide();
    pictures_.source = installed;
    pictures_.result = installed;
    ShowOnCanvas();
    area_.canvas->ShowNewPicture();
    ShowSplitViewHint();
    emit previewRestarts(previewInset);
    pictures_.SaveState();
    pictures_.unsavedChanges = false;
    emit sourceChanged();
}

void PictureStage::TakeSource(const SharedPicture& picture) {
    pictures_.source = picture;
    Show();
    pictures_.SaveState();
    emit sourceChanged();
    if (area_.canvas->View().SplitView()) Redraw();
}

// The source stays, so `sourceChanged` is not emitted.
void PictureStage::TakeResult(const SharedPicture& picture) {
    pictures_.result = picture;
    Show();
    FitAndCenter();
    CanvasBox& canvas = *area_.canvas;
    if (canvas.View().SplitView()) canvas.View().CenterDivider();
    Redraw();
    pictures_.SaveState();
}

// The recall comes first, so the vector result is already there when TakeResult shows the picture
// and stores its state.
void PictureStage::TakeResultWithVector(const SharedPicture& picture, int vectStamp) {
    if (picture && vector_ && vectStamp > 0 && vector_->recall && !vector_->BelongsTo(picture))
        vector_->recall(vectStamp, picture);
    TakeResult(picture);
}

// The pixels stay the same, so neither a history state nor a signal is needed. `borrowed` holds
// the old picture until the vector result has been handed over to the copy. If the copy cannot be
// allocated, the result stays as it is.
void PictureStage::KeepOwnPixels() {
    const SharedPicture borrowed = pictures_.result;
    if (!borrowed || OwnsPixels(borrowed)) return;
    QImage copy = borrowed->copy();
    if (copy.isNull()) return;
    const SharedPicture own = MakeImage(std::move(copy));
    if (!own) return;
    if (vector_ && vector_->handOver) vector_->handOver(borrowed, own);
    pictures_.result = own;
    ShowOnCanvas();
}

// Exchanges the two references without copying pixels and without storing a history state.
void PictureStage::Swap() {
    if (!pictures_.source || !pictures_.result) return;
    std::swap(pictures_.result, pictures_.source);
    ShowOnCanvas();
    Redraw();
    emit sourceChanged();
}

void PictureStage::ToggleSplitView() {
    if (!pictures_.result) return;
    area_.canvas->ToggleSplitView();
    ShowSplitViewHint();
}

void PictureStage::ShowSplitViewHint() { bar_.ShowSplitViewHint(area_.canvas->View().SplitView()); }

} // namespace tq
