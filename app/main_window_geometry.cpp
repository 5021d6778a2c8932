// Whole-picture geometry commands of the window: quarter turns of both pictures and
// resizing both to a chosen size (the work on a pool thread, counted as background
// work; a landing for pictures that were replaced meanwhile is dropped).
#include "app/main_window.h"
#include "app/panels/side_panel_host.h"

#include "app/canvas/canvas_box.h"
#include "app/canvas/fine_rotate_window.h"
#include "app/effects/preview_pane_box.h"
#include "core/translation.h"
#include "engine/picture_rotation.h"
#include "workspace/image_history.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QThreadPool>

#include <limits>

namespace tq {

namespace {

// True when a w x h picture of 32-bit pixels can be made here at all.
bool PictureSizeFits(int64_t w, int64_t h) {
    // The limit is 2,147,483,647 bytes at four bytes a pixel: 23170 x 23170 needs 2,147,395,600
    // and passes, 23171 x 23171 needs 2,147,580,964 and is refused.
    return w > 0 && h > 0 && w * h * 4 <= int64_t(std::numeric_limits<int>::max());
}

QString SizeText(int w, int h) { return QStringLiteral("%1 x %2").arg(w).arg(h); }

} // namespace

// The common end of a quarter turn and a resize. The canvas gets the new pair before its view is
// centred, so that the centring works with the new size.
void MainWindow::ReplacePictures(const SharedPicture& result, const SharedPicture& source) {
    pictures_.result = result;
    pictures_.source = source;
    SkPaintBox1->SetPictures(pictures_.result, pictures_.source);
    // The zoom stays; the picture is centred.
    SkPaintBox1->View().CenterImageInPaintBox();
    SkPaintBox1->View().UpdateDivider();
    SkPaintBox1->SetSplitView(SkPaintBox1->View().SplitView());
    Image1->SetPictures(pictures_.result, pictures_.source);
    SyncPreviewFields();
    RedrawCanvas();
    // Saved once both members are replaced, so the entry pairs the new result with its own new
    // source.
    pictures_.history->Save(pictures_.result, pictures_.source);
    pictures_.unsavedChanges = true;
    SourceImageChanged();
}

// ---------------------------------------------------------------------------------
// Quarter turns

void MainWindow::Label7Click() { RotateQuarter(false); }

void MainWindow::Label8Click() { RotateQuarter(true); }

// Turns result and source together. With vector_.rotateAsync set, landed runs when that calls back
// and may receive a finished result; without it landed runs at once with null. FQuarterTurnPending
// refuses another turn until this one has landed.
void MainWindow::RotateQuarter(bool clockwise) {
    if (!pictures_.result || !pictures_.source || FQuarterTurnPending) return;
    // With the rotation window open the turn applies to the pictures as they were when
    // it opened, and the fine angle set so far is kept for the turned pictures.
    const bool inWindow = fineRotateWindow->isVisible() && FineRotEnsureBase();
    double keepAngle = 0;
    // Comes before the pair is copied on the next line, so the turn works on what this call leaves
    // in pictures_.
    if (inWindow) keepAngle = FineRotSetAsideForTurn();
    const SharedPicture result = pictures_.result, source = pictures_.source;
    const int angle = clockwise ? 90 : -90;
    setCursor(Qt::WaitCursor);
    FQuarterTurnPending = true;
    QPointer<MainWindow> self(this);
    auto landed = [self, result, source, clockwise, inWindow, keepAngle](const SharedPicture& vectorPicture) {
        // The callback can arrive after the window is gone; the QPointer is null then.
        if (!self) return;
        MainWindow& form = *self;
        // Flag and cursor are reset ahead of the returns below, so a failed turn does not block
        // the next one.
        form.FQuarterTurnPending = false;
        form.unsetCursor();
        if (form.run_.destroying.load()) return;
        const SharedPicture newSource = RotateImageQuarter(source, clockwise);
        // Without a vector picture the result is turned the same way as the source.
        const SharedPicture newResult = vectorPicture ? vectorPicture : RotateImageQuarter(result, clockwise);
        if (!newSource || !newResult) {
            // The sides are swapped because the message names the turned size: a 4000 x 3000
            // source is reported as 3000 x 4000.
            form.prompts_.ShowPlainMessage(Translate(QStringLiteral("Image too large for available memory: ")) +
                                  SizeText(source->height(), source->width()));
            return;
        }
        form.ReplacePictures(newResult, newSource);
        // The rotation window may have been closed while the turn was under way, so its visibility
        // is asked again.
        if (inWindow && form.fineRotateWindow->isVisible()) form.FineRotResumeAfterTurn(keepAngle);
    };
    if (vector_.rotateAsync)
        vector_.rotateAsync(result, angle, false, landed);
    else
        landed(nullptr);
}

// ---------------------------------------------------------------------------------
// Resize

void MainWindow::DoResizeImage(int newWidth, int newHeight) {
    // A size or picture that cannot be used changes nothing; the side panel is closed all the
    // same.
    if (newWidth <= 0 || newHeight <= 0 || !pictures_.source || !pictures_.result) {
        sidePanels_->CloseLater();
        return;
    }
    // Checked before anything is allocated.
    if (!PictureSizeFits(newWidth, newHeight)) {
        prompts_.ShowPlainMessage(Translate(QStringLiteral("Image too large for available memory: ")) +
                         SizeText(newWidth, newHeight));
        sidePanels_->CloseLater();
        return;
    }
    setCursor(Qt::WaitCursor);
    const SharedPicture result = pictures_.result, source = pictures_.source;
    QPointer<MainWindow> self(this);
    // Second stage, entered with a finished vector result or with null. It queues the job that
    // resizes whatever is still needed.
    auto resample = [self, result, source, newWidth, newHeight](const SharedPicture& vectorPicture) {
        if (!self) return;
        // Counted before the job is queued and released in the landing below, so the work counts
        // as running for the whole time between.
        self->BeginBackgroundWorker();
        // The job does not use the window itself; self is only handed on to the landing.
        auto job = [self, result, source, vectorPicture, newWidth, newHeight] {
            SharedPicture newSource, newResult;
            try {
                newSource = ResizedImage(source, newWidth, newHeight);
                // When one picture serves as both result and source it is resized once and stays
                // shared.
                newResult = vectorPicture ? vectorPicture
                                          : (result == source ? newSource : ResizedImage(result, newWidth, newHeight));
            } catch (...) {
                // An exception must not leave a pool thread. Two null pictures carry the failure
                // to FinishResizeImage, which shows the message.
                newSource = newResult = nullptr;
            }
            // Posted to the application object, which does not depend on the window still
            // existing; the landing then checks self on the application's thread.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self, result, source, newResult, newSource] {
                    if (!self) return;
                    self->FinishResizeImage(newResult, newSource, result, source);
                    self->EndBackgroundWorker();
                },
                Qt::QueuedConnection);
        };
        if (self->RunResizeJob)
            self->RunResizeJob(std::move(job));
        else
            QThreadPool::globalInstance()->start(std::move(job));
    };
    if (vector_.resizeAsync)
        vector_.resizeAsync(result, newWidth, newHeight, resample);
    else
        resample(nullptr);
}

// fromImage and fromSource are the pair the resize started from. They are compared with the
// current pair before anything is installed or reported.
void MainWindow::FinishResizeImage(const SharedPicture& newImage, const SharedPicture& newSource, const SharedPicture& fromImage,
                               const SharedPicture& fromSource) {
    unsetCursor();
    if (run_.destroying.load()) return;
    sidePanels_->CloseLater();
    // Pictures replaced meanwhile: this resize no longer applies.
    if (pictures_.result != fromImage || pictures_.source != fromSource) return;
    if (!newImage || !newSource) {
        prompts_.ShowPlainMessage(Translate(QStringLiteral("Image too large for available memory: ")) +
                         SizeText(fromSource->width(), fromSource->height()));
        return;
    }
    ReplacePictures(newImage, newSource);
}

} // namespace tq
