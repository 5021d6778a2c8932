// Whole-picture geometry: quarter turns of both pictures and resizing both to a chosen
// size (the work on a pool thread, counted as background work; a landing for pictures
// that were replaced meanwhile is dropped).
#include "app/canvas/picture_geometry.h"

#include "app/canvas/fine_rotation_tool.h"
#include "app/canvas/picture_stage.h"
#include "app/shell/prompts.h"
#include "core/translation.h"
#include "engine/picture_rotation.h"
#include "workflow/run_state.h"
#include "workspace/vector_result_hooks.h"
#include "workspace/work_pictures.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QThreadPool>
#include <QWidget>

#include <limits>

namespace tq {

namespace {

// True when a w x h picture of 32-bit pixels can be made here at all.
bool PictureSizeFits(int64_t w, int64_t h) {
    // The arguments are 64-bit so that a large product is compared instead of wrapping in int:
    // 23170 x 23170 needs 2,147,395,600 bytes and fits, 23171 x 23171 needs 2,147,580,964 and is
    // refused.
    return w > 0 && h > 0 && w * h * 4 <= int64_t(std::numeric_limits<int>::max());
}

QString SizeText(int w, int h) { return QStringLiteral("%1 x %2").arg(w).arg(h); }

} // namespace

PictureGeometry::PictureGeometry(QWidget* window, PictureStage& stage, FineRotationTool& fineRotation, RunState& run,
                                 Prompts& prompts, const VectorResultHooks& vector)
    : QObject(window), window_(window), stage_(stage), pictures_(stage.Pictures()), fineRotation_(fineRotation), run_(run),
      prompts_(prompts), vector_(vector) {}

// ---------------------------------------------------------------------------------
// Quarter turns

void PictureGeometry::TurnLeft() { Turn(false); }

void PictureGeometry::TurnRight() { Turn(true); }

// Captures both pictures, gets a turned vector picture if the hook is set, and installs the pair
// in landed. The hook may answer later, so turnPending blocks a second turn until landed clears
// it.
void PictureGeometry::Turn(bool clockwise) {
    if (!pictures_.result || !pictures_.source || turnPending) return;
    // With the rotation window open the turn applies to the pictures as they were when
    // it opened, and the fine angle set so far is kept for the turned pictures.
    const bool inWindow = fineRotation_.IsOpen() && fineRotation_.EnsureBase();
    // SetAsideForTurn has to run before the pictures are read below, since the turn must start
    // from what it leaves in pictures_. The angle it returns travels with landed and goes back in
    // after the turn.
    double keepAngle = 0;
    if (inWindow) keepAngle = fineRotation_.SetAsideForTurn();
    const SharedPicture result = pictures_.result, source = pictures_.source;
    const int angle = clockwise ? 90 : -90;
    window_->setCursor(Qt::WaitCursor);
    turnPending = true;
    QPointer<PictureGeometry> self(this);
    // Runs once the hook answers, or at once without a hook. The pending flag and the cursor are
    // reset before any other early return, so a failed turn does not block the next one.
    auto landed = [self, result, source, clockwise, inWindow, keepAngle](const SharedPicture& vectorPicture) {
        if (!self) return;
        PictureGeometry& geometry = *self;
        geometry.turnPending = false;
        geometry.window_->unsetCursor();
        if (geometry.run_.destroying.load()) return;
        const SharedPicture newSource = RotateImageQuarter(source, clockwise);
        // A null vectorPicture means there is no vector version to use, so the result's pixels are
        // turned like the source's.
        const SharedPicture newResult = vectorPicture ? vectorPicture : RotateImageQuarter(result, clockwise);
        if (!newSource || !newResult) {
            // Height and width are swapped because the message names the turned size: a 1200 x 800
            // source is reported as 800 x 1200.
            geometry.prompts_.ShowPlainMessage(Translate(QStringLiteral("Image too large for available memory: ")) +
                                               SizeText(source->height(), source->width()));
            return;
        }
        geometry.stage_.Replace(newResult, newSource);
        // The rotation window may have been closed while the hook was working, so it is asked
        // again.
        if (inWindow && geometry.fineRotation_.IsOpen()) geometry.fineRotation_.ResumeAfterTurn(keepAngle);
    };
    if (vector_.rotateAsync)
        vector_.rotateAsync(result, angle, false, landed);
    else
        landed(nullptr);
}

// ---------------------------------------------------------------------------------
// Resize

void PictureGeometry::Resize(int newWidth, int newHeight) {
    // Even a resize that does nothing emits resizeEnded, because the resize panel waits for it to
    // go away.
    if (newWidth <= 0 || newHeight <= 0 || !pictures_.source || !pictures_.result) {
        emit resizeEnded();
        return;
    }
    // Checked before anything is allocated.
    if (!PictureSizeFits(newWidth, newHeight)) {
        prompts_.ShowPlainMessage(Translate(QStringLiteral("Image too large for available memory: ")) +
                         SizeText(newWidth, newHeight));
        emit resizeEnded();
        return;
    }
    window_->setCursor(Qt::WaitCursor);
    const SharedPicture result = pictures_.result, source = pictures_.source;
    QPointer<PictureGeometry> self(this);
    // Second stage, on the answer of the vector hook or directly with null. The source is
    // resampled in the job either way; a vector picture only replaces the resampling of the
    // result.
    auto resample = [self, result, source, newWidth, newHeight](const SharedPicture& vectorPicture) {
        if (!self) return;
        self->run_.BeginBackgroundWorker();
        auto job = [self, result, source, vectorPicture, newWidth, newHeight] {
            SharedPicture newSource, newResult;
            try {
                newSource = ResizedImage(source, newWidth, newHeight);
                // When result and source are one shared picture they stay one after the resize,
                // which also saves a second resampling.
                newResult = vectorPicture ? vectorPicture
                                          : (result == source ? newSource : ResizedImage(result, newWidth, newHeight));
            } catch (...) {
                // An exception must not leave the pool job. Both pictures become null, and
                // FinishResize reports that as a failure.
                newSource = newResult = nullptr;
            }
            // Posted to the application object because this one may be gone by then. The queued
            // call brings the landing to the main thread, where self is tested and the window may
            // be touched.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self, result, source, newResult, newSource] {
                    if (!self) return;
                    self->FinishResize(newResult, newSource, result, source);
                    self->run_.EndBackgroundWorker();
                },
                Qt::QueuedConnection);
        };
        if (self->runResizeJob)
            self->runResizeJob(std::move(job));
        else
            QThreadPool::globalInstance()->start(std::move(job));
    };
    if (vector_.resizeAsync)
        vector_.resizeAsync(result, newWidth, newHeight, resample);
    else
        resample(nullptr);
}

// Main-thread end of a resize. The cursor is reset first, whatever the outcome; while the program
// is closing nothing further happens.
void PictureGeometry::FinishResize(const SharedPicture& newImage, const SharedPicture& newSource, const SharedPicture& fromImage,
                               const SharedPicture& fromSource) {
    window_->unsetCursor();
    if (run_.destroying.load()) return;
    // Emitted before the checks below, so the panel also goes when the new pictures are dropped or
    // missing.
    emit resizeEnded();
    // Pictures replaced meanwhile: this resize no longer applies.
    if (pictures_.result != fromImage || pictures_.source != fromSource) return;
    if (!newImage || !newSource) {
        prompts_.ShowPlainMessage(Translate(QStringLiteral("Image too large for available memory: ")) +
                         SizeText(fromSource->width(), fromSource->height()));
        return;
    }
    stage_.Replace(newImage, newSource);
}

} // namespace tq
