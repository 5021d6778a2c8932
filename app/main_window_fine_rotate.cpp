// The fine-rotation tool of the window: opening over the unturned base pictures,
// full-quality previews on a worker after a pause, Auto (straightening), Cancel and
// Apply. Every turn starts from the base, so repeated adjustments never turn an
// already turned picture again.
#include "app/main_window.h"

#include "app/canvas/canvas_box.h"
#include "app/shell/click_filter.h"
#include "app/canvas/fine_rotate_window.h"
#include "app/effects/preview_pane_box.h"
#include "core/debug_log.h"
#include "engine/picture_rotation.h"
#include "engine/skew_detection.h"
#include "workspace/display_proxies.h"
#include "workspace/fine_rotation_rules.h"
#include "workspace/image_history.h"

#include <QCoreApplication>
#include <QCursor>
#include <QMetaObject>
#include <QPointer>
#include <QPushButton>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace tq {

namespace {

// Runs `work` on the pool and `land` with its result on the main thread while the
// window exists.
template <typename Work, typename Land>
void RunThenLand(MainWindow* form, Work work, Land land) {
    // The result is posted to the application object rather than to the window, so the event has a
    // live receiver even when the window is gone; the QPointer is then null and `land` is skipped.
    // Nothing here catches exceptions, so `work` has to deal with its own, as the callables passed
    // in below do.
    QPointer<MainWindow> self(form);
    QThreadPool::globalInstance()->start([self, work = std::move(work), land = std::move(land)]() mutable {
        auto result = work();
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, land = std::move(land), result = std::move(result)]() mutable {
                if (self) land(*self, result);
            },
            Qt::QueuedConnection);
    });
}

// Both handles are set after a successful turn and both are null after a failed one.
struct Turned {
    SharedPicture result, source;
};

Turned TurnBoth(const SharedPicture& base, const SharedPicture& baseSource, double angle, bool crop) {
    Turned t;
    try {
        t.result = RotateImageFine(base, float(angle), false, crop);
        // When result and source are the same picture, one turn serves both and the two handles
        // stay equal, so later identity checks still see one picture.
        t.source = baseSource == base ? t.result : RotateImageFine(baseSource, float(angle), false, crop);
    } catch (...) {
        // If the second turn throws, the first is thrown away too, so a caller does not get a
        // turned result beside a missing source.
        t = {};
    }
    return t;
}

} // namespace

// Sets up the tool's two-stage preview. A change of the angle leads to FineRotatePreview(true),
// which draws proxies at once and starts the refine timer; that timer calls
// FineRotatePreview(false) for the full-quality render. The shared state is created first because
// the callbacks wired below depend on it.
void MainWindow::WireFineRotation() {
    FFineRot = std::make_shared<FineRotState>();
    fineRotateWindow = new FineRotateWindow(this);
    fineRotateWindow->hide();
    fineRotateWindow->move(300, 150);
    FineRotateRefineTimer = new QTimer(this);
    FineRotateRefineTimer->setObjectName(QStringLiteral("FineRotateRefineTimer"));
    FineRotateRefineTimer->setSingleShot(true);
    connect(FineRotateRefineTimer, &QTimer::timeout, this, [this] {
        setCursor(Qt::WaitCursor);
        FineRotatePreview(false);
        unsetCursor();
    });
    // Typed angles wait for a short pause before the live preview follows.
    FineRotateDebounceTimer = new QTimer(this);
    FineRotateDebounceTimer->setObjectName(QStringLiteral("FineRotateDebounceTimer"));
    FineRotateDebounceTimer->setSingleShot(true);
    // Each further change in the box restarts these 40 ms, so quick typing leads to one preview
    // after the last keystroke instead of one for each.
    FineRotateDebounceTimer->setInterval(40);
    connect(FineRotateDebounceTimer, &QTimer::timeout, this, &MainWindow::FineRotateDebounceTimerTimer);
    // A track move needs no pause. Stopping both timers first drops a typed-angle preview still
    // waiting and a refine meant for the previous angle.
    fineRotateWindow->TrackChanged = [this] {
        FineRotStopTimers();
        FineRotatePreview(true);
    };
    fineRotateWindow->BoxChanged = [this] {
        FineRotStopTimers();
        FineRotateDebounceTimer->start();
    };
    // Copies the callback, so this must follow the assignment of TrackChanged. The live preview
    // ignores cropping; the new setting shows when the refine it schedules reads AutoCrop().
    fineRotateWindow->AutoCropChanged = fineRotateWindow->TrackChanged;
    // Letting go of the track replaces the longer wait used during a drag by 200 ms.
    fineRotateWindow->TrackPointerEnded = [this] { ScheduleFineRotRefine(200); };
    connect(fineRotateWindow->FineRotateCancelButton, &QPushButton::clicked, this, &MainWindow::FineRotateCancelButtonClick);
    connect(fineRotateWindow->FineRotateCloseBtn, &QPushButton::clicked, this, &MainWindow::FineRotateCancelButtonClick);
    connect(fineRotateWindow->FineRotateApplyButton, &QPushButton::clicked, this, &MainWindow::FineRotateApplyButtonClick);
    connect(fineRotateWindow->FineRotateAutoButton, &QPushButton::clicked, this, &MainWindow::FineRotateAutoButtonClick);
    connect(fineRotateWindow->FineRotateLeftButton, &QPushButton::clicked, this, &MainWindow::Label7Click);
    connect(fineRotateWindow->FineRotateRightButton, &QPushButton::clicked, this, &MainWindow::Label8Click);
    WireFineRotationCanvas();
}

// Stops what is still waiting, not a render already on the worker; that one is made stale by
// raising FFineRotHQGen.
void MainWindow::FineRotStopTimers() {
    FineRotateDebounceTimer->stop();
    FineRotateRefineTimer->stop();
}

void MainWindow::FineRotateDebounceTimerTimer() {
    FineRotateDebounceTimer->stop();
    FineRotatePreview(true);
}

double MainWindow::CurrentFineRotAngle() const { return fineRotateWindow->Angle(); }

// Records whether the vector result belongs to the base picture: 1 if its owner is that very
// picture, otherwise 0. Apply takes the vector path for a positive stamp, and asks the owner again
// since it may have changed meanwhile.
void MainWindow::CaptureFineRotVectStamp() {
    FineRotState& s = *FFineRot;
    s.FFineRotBaseVectStamp =
        s.FFineRotBaseImage && vector_.owner && vector_.owner() == s.FFineRotBaseImage ? 1 : 0;
}

// Keeps two pairs of pictures apart. The base pair is what turns are computed from; the entry pair
// is what was on show at this moment and what Cancel puts back. With keepAngle the base stays
// unturned while the entry is already turned: after an applied 3.0 degrees, moving to 4.5 turns
// the base by 4.5 and not the applied picture by another 1.5.
void MainWindow::FineRotRebase(bool keepAngle) {
    FineRotState& s = *FFineRot;
    // Right after an apply the base and its angle may go on; otherwise a fresh start.
    if (!keepAngle) {
        s.FFineRotBaseImage = pictures_.result;
        s.FFineRotBaseSource = pictures_.source;
        s.FFineRotAngle = 0;
        CaptureFineRotVectStamp();
    }
    s.DropPreview();
    s.FFineRotEntryImage = pictures_.result;
    s.FFineRotEntrySource = pictures_.source;
    s.FFineRotPreviewAutoCrop = fineRotateWindow->AutoCrop();
    fineRotateWindow->EndTrackDrag();
    // The track counts tenths of a degree, so 2.5 degrees becomes 25. Rounding before the cast
    // keeps a product just below a whole number from losing a step.
    fineRotateWindow->SetTrackValue(int(std::nearbyint(s.FFineRotAngle * 10)));
}

// Compares handles, not pixels: the result is the tool's own if it is the entry picture or the
// last full-quality preview. Any other picture means that something outside the tool replaced it.
bool MainWindow::FineRotShowsOwnPicture() const {
    return pictures_.result && (pictures_.result == FFineRot->FFineRotEntryImage ||
                        (FFineRot->FFineRotPreviewImage && pictures_.result == FFineRot->FFineRotPreviewImage));
}

// The command toggles: a second click while the tool is open acts as Cancel.
void MainWindow::LabelFineRotateClick() {
    if (IsEffectRunning() || !pictures_.result || !pictures_.source) return;
    if (fineRotateWindow->isVisible()) {
        FineRotateCancelButtonClick();
        return;
    }
    const FineRotState& s = *FFineRot;
    // The old base and angle continue only if both pictures are still the pair that
    // FinishFineRotateApply remembered. An edit or undo that changed either one makes the present
    // pictures the new base at angle 0.
    FineRotRebase(pictures_.result == s.FFineRotPrevImage && pictures_.source == s.FFineRotPrevSource);
    fineRotateWindow->show();
    fineRotateWindow->raise();
    RedrawCanvas();
}

// Has to run before the angle is read, because a rebase sets the track back to 0. After it returns
// true the result on show is one of the tool's own pictures; it returns false when a picture is
// missing.
bool MainWindow::FineRotEnsureBase() {
    if (!pictures_.result || !pictures_.source) return false;
    if (!FineRotShowsOwnPicture()) {
        // The pictures changed behind the tool (an undo, a quarter turn): start afresh.
        FineRotRebase(false);
        fineRotateWindow->RestartTrackReference(QCursor::pos().x());
    }
    return true;
}

// A new request replaces the waiting one, so a steady stream of changes keeps pushing the
// full-quality render back until the input rests.
void MainWindow::ScheduleFineRotRefine(int milliseconds) {
    FineRotateRefineTimer->stop();
    FineRotateRefineTimer->setInterval(milliseconds);
    FineRotateRefineTimer->start();
}

// Shows pictures_ on the canvas with the picture's middle held at `centre`, although turning or
// cropping changes its size. Callers read the centre before they swap the pictures, since the
// screen rectangle follows the picture on show.
void MainWindow::KeepFineRotCentre(QPointF centre) {
    SkPaintBox1->SetPictures(pictures_.result, pictures_.source);
    CanvasView& view = SkPaintBox1->View();
    const double zoom = view.FZoomFactor;
    // The offset is the top left corner: for an 800 by 600 picture at zoom 0.5 and a centre of
    // (500, 400) it is (500 - 200, 400 - 150) = (300, 250).
    view.FPanOffset = centre - QPointF(pictures_.result->width() * zoom / 2, pictures_.result->height() * zoom / 2);
    view.UpdateDivider();
    SkPaintBox1->SetSplitView(view.SplitView());
    Image1->SetPictures(pictures_.result, pictures_.source);
    SyncPreviewFields();
    RedrawCanvas();
}

// Puts the entry pictures back so that another turn can work on them without the unapplied fine
// angle, and returns that angle for FineRotResumeAfterTurn. Raising the generation keeps a render
// in progress from landing over them.
double MainWindow::FineRotSetAsideForTurn() {
    FineRotState& s = *FFineRot;
    FineRotStopTimers();
    ++s.FFineRotHQGen;
    s.FFineRotLive = false;
    // Just the part beyond the applied angle is returned, because the entry picture already
    // contains the rest: with 3.0 applied and 4.5 on the track, 1.5 is kept.
    const double keep = CurrentFineRotAngle() - s.FFineRotAngle;
    if (s.FFineRotEntryImage) {
        pictures_.result = s.FFineRotEntryImage;
        if (s.FFineRotEntrySource) pictures_.source = s.FFineRotEntrySource;
    }
    return keep;
}

// If the pictures were replaced in between, FineRotEnsureBase makes them the new base at angle 0,
// and the kept angle is then laid on top: 1.5 degrees sets the track to 15. A remainder that
// rounds to 0 needs no preview.
void MainWindow::FineRotResumeAfterTurn(double keepAngle) {
    if (!FineRotEnsureBase()) return;
    const int value = int(std::nearbyint(keepAngle * 10));
    if (value == 0) return;
    fineRotateWindow->SetTrackValue(value);
    FineRotatePreview(true);
}

// The fast form stays on the main thread: it prepares the proxies, marks the live angle for
// DrawFineRotLive and schedules the slow form. The slow form turns the real base pictures on a
// worker and makes them the pictures on show if they are still wanted when they land.
void MainWindow::FineRotatePreview(bool fast) {
    FineRotateRefineTimer->stop();
    FineRotState& s = *FFineRot;
    if (!FineRotEnsureBase() || !s.FFineRotBaseImage) return;
    const double angle = CurrentFineRotAngle();
    if (fast) {
        // The display proxies, rebuilt only for another base picture.
        const int longEdge = ProxyLongEdge(SkPaintBox1->width(), SkPaintBox1->height());
        if (s.FFineRotBaseProxyOwner != s.FFineRotBaseImage) {
            s.FFineRotBaseProxy = MakeProxyImage(s.FFineRotBaseImage, longEdge);
            s.FFineRotBaseProxyOwner = s.FFineRotBaseImage;
        }
        if (s.FFineRotBaseSource && s.FFineRotSourceProxyOwner != s.FFineRotBaseSource) {
            // Relies on the base proxy having been refreshed just above, so that a source
            // identical to the base can share it.
            s.FFineRotSourceProxy = s.FFineRotBaseSource == s.FFineRotBaseImage
                                        ? s.FFineRotBaseProxy
                                        : MakeProxyImage(s.FFineRotBaseSource, longEdge);
            s.FFineRotSourceProxyOwner = s.FFineRotBaseSource;
        }
        s.FFineRotLive = true;
        s.FFineRotLiveAngle = angle;
        RedrawCanvas();
        // The wait is longer while a pointer drag is going on, as short rests within a drag would
        // otherwise start costly renders.
        ScheduleFineRotRefine(fineRotateWindow->TrackDragging() || s.FFineRotCanvasDragging ? 300 : 200);
        return;
    }
    // One full-quality render runs at a time. A request that meets a busy worker tries again after
    // 100 ms and reads the angle afresh then, so the newest angle is rendered and not a queue of
    // old ones.
    if (s.FFineRotHQBusy) {
        ScheduleFineRotRefine(100);
        return;
    }
    s.FFineRotHQBusy = true;
    // The render carries this number; closing the tool or setting it aside raises the counter, and
    // the result then no longer matches.
    const int generation = ++s.FFineRotHQGen;
    const SharedPicture base = s.FFineRotBaseImage, baseSource = s.FFineRotBaseSource;
    const bool crop = fineRotateWindow->AutoCrop();
    BeginBackgroundWorker();
    RunThenLand(
        this, [=] { return TurnBoth(base, baseSource, angle, crop); },
        [=](MainWindow& form, const Turned& turned) {
            FineRotState& st = *form.FFineRot;
            // Cleared for stale and failed renders as well; otherwise each later refine would go
            // on rescheduling itself.
            st.FFineRotHQBusy = false;
            // A render is shown only if nothing it was made from has changed: same generation,
            // same base pair, tool still open, and no live preview at another angle. One made for
            // 2.0 degrees that lands while the live preview stands at 2.1 is dropped, and the live
            // picture stays until the next refine.
            const bool current = turned.result && turned.source && generation == st.FFineRotHQGen &&
                                 form.fineRotateWindow->isVisible() && base == st.FFineRotBaseImage &&
                                 baseSource == st.FFineRotBaseSource && !form.run_.destroying.load() &&
                                 (!st.FFineRotLive || std::abs(angle - st.FFineRotLiveAngle) < 0.0001);
            if (current) {
                const QPointF centre = form.SkPaintBox1->View().ImageScreenRect().center();
                // Result and preview get the same handle, which is how FineRotShowsOwnPicture
                // recognises it; without that the next preview would take the turned picture as a
                // new base.
                form.pictures_.result = st.FFineRotPreviewImage = turned.result;
                form.pictures_.source = st.FFineRotPreviewSource = turned.source;
                st.FFineRotPreviewAngle = angle;
                st.FFineRotPreviewHighQuality = true;
                st.FFineRotPreviewAutoCrop = crop;
                // From here DrawFineRotLive declines, so the turned proxies no longer stand in for
                // the finished picture.
                st.FFineRotLive = false;
                form.KeepFineRotCentre(centre);
            }
            form.EndBackgroundWorker();
        });
}

void MainWindow::FineRotateAutoButtonClick() {
    if (!FineRotEnsureBase()) return;
    FineRotStopTimers();
    setCursor(Qt::WaitCursor);
    // The skew is measured on the unturned base, so the outcome is a whole angle for the track and
    // not an addition to the current one. It runs on the main thread, under the wait cursor.
    const float skew = DetectSkewAngle(FFineRot->FFineRotBaseImage);
    unsetCursor();
    // The track gets the opposite of the skew in tenths: a skew of 1.26 gives -12.6, rounded to
    // -13, which is -1.3 degrees.
    fineRotateWindow->SetTrackValue(int(std::nearbyint(-skew * 10.0)));
    FineRotatePreview(true);
}

// The window closes: drags and timers stop, a preview still rendering is not shown.
void MainWindow::FineRotClose() {
    fineRotateWindow->EndTrackDrag();
    FineRotStopTimers();
    fineRotateWindow->hide();
    FFineRot->FFineRotCanvasDragging = false;
    // FFineRotHQBusy is left alone here; the landing of the outdated render clears it.
    ++FFineRot->FFineRotHQGen;
    RedrawCanvas();
}

void MainWindow::FineRotateCancelButtonClick() {
    FineRotClose();
    FineRotState& s = *FFineRot;
    // If something else has replaced the result, that picture stays, since putting the entry back
    // would undo a change the tool did not make.
    if (FineRotShowsOwnPicture() && s.FFineRotEntryImage) {
        const QPointF centre = SkPaintBox1->View().ImageScreenRect().center();
        pictures_.result = s.FFineRotEntryImage;
        if (s.FFineRotEntrySource) pictures_.source = s.FFineRotEntrySource;
        KeepFineRotCentre(centre);
        SourceImageChanged();
    }
    // Comes after the check above, which still needs the preview handle to recognise the tool's
    // picture.
    s.DropPreview();
}

void MainWindow::FineRotateApplyButtonClick() {
    FineRotClose();
    FineRotState& s = *FFineRot;
    if (!s.FFineRotBaseImage || !FineRotShowsOwnPicture()) {
        s.DropPreview();
        return;
    }
    const QPointF centre = SkPaintBox1->View().ImageScreenRect().center();
    const double angle = CurrentFineRotAngle();
    const bool crop = fineRotateWindow->AutoCrop();
    // The finished preview can stand in for a new render only if it is on show and was made with
    // the same angle and crop setting. A preview at 2.0 with the angle now at 2.1 does not
    // qualify, and the base is turned again.
    const bool reuse = s.FFineRotPreviewHighQuality && std::abs(s.FFineRotPreviewAngle - angle) < 0.0001 &&
                       s.FFineRotPreviewAutoCrop == crop && s.FFineRotPreviewImage && s.FFineRotPreviewSource &&
                       pictures_.result == s.FFineRotPreviewImage;
    // Copies for the asynchronous steps below, which may finish after the shared state has moved
    // on to another base.
    const SharedPicture base = s.FFineRotBaseImage, baseSource = s.FFineRotBaseSource;
    const SharedPicture previewImage = reuse ? s.FFineRotPreviewImage : nullptr;
    const SharedPicture previewSource = reuse ? s.FFineRotPreviewSource : nullptr;
    setCursor(Qt::WaitCursor);
    DebugLog(QStringLiteral("FineRot.Apply: angle=%1 cached=%2 vectStamp=%3")
                 .arg(angle, 0, 'f', 2)
                 .arg(reuse ? QStringLiteral("True") : QStringLiteral("False"))
                 .arg(s.FFineRotBaseVectStamp));
    // The raster path: the preview on show, or both pictures turned on a worker.
    auto raster = [this, centre, angle, crop, base, baseSource, previewImage, previewSource] {
        if (previewImage) {
            FinishFineRotateApply(centre, angle, previewImage, previewSource);
            return;
        }
        RunThenLand(
            this, [=] { return TurnBoth(base, baseSource, angle, crop); },
            [=](MainWindow& form, const Turned& turned) {
                form.FinishFineRotateApply(centre, angle, turned.result, turned.source);
            });
    };
    // The vector path: the vector result that belongs to the base is turned and drawn
    // again as the new result; the source is the raster source turned.
    if (s.FFineRotBaseVectStamp > 0 && vector_.rotateAsync && vector_.owner &&
        vector_.owner() == base) {
        QPointer<MainWindow> self(this);
        vector_.rotateAsync(
            base, angle, crop, [self, raster, centre, angle, crop, baseSource, previewSource](const SharedPicture& rendered) {
                // Must precede the other steps, because `raster` holds the plain window pointer
                // and may not be called once the window is gone.
                if (!self) return;
                DebugLog(QStringLiteral("FineRot.Apply: vector render landed (%1)")
                             .arg(rendered ? QStringLiteral("True") : QStringLiteral("False")));
                // Without a vector picture the raster path takes over, with the reusable preview
                // if there was one.
                if (!rendered) {
                    raster();
                    return;
                }
                // The preview spares a turn for the source alone; the result comes from the vector
                // render, as the preview's result is turned pixels.
                if (previewSource) {
                    self->FinishFineRotateApply(centre, angle, rendered, previewSource);
                    return;
                }
                RunThenLand(
                    self.data(),
                    [=] {
                        try {
                            return RotateImageFine(baseSource, float(angle), false, crop);
                        } catch (...) {
                            return SharedPicture();
                        }
                    },
                    [=](MainWindow& form, const SharedPicture& source) {
                        form.FinishFineRotateApply(centre, angle, rendered, source);
                    });
            });
        return;
    }
    DebugLog(QStringLiteral("FineRot.Apply: raster path"));
    raster();
}

// The common end of the raster and vector paths, on the main thread. The base pair is left
// untouched, so a reopened tool can go on from the unturned pictures.
void MainWindow::FinishFineRotateApply(QPointF oldCentre, double angle, const SharedPicture& newImage,
                                   const SharedPicture& newSource) {
    // Comes before the early return so that the wait cursor set by Apply is removed in either
    // case.
    unsetCursor();
    DebugLog(QStringLiteral("FineRot.Apply: finish img=%1 src=%2")
                 .arg(newImage ? QStringLiteral("True") : QStringLiteral("False"))
                 .arg(newSource ? QStringLiteral("True") : QStringLiteral("False")));
    if (run_.destroying.load()) return;
    FineRotState& s = *FFineRot;
    if (newImage) pictures_.result = newImage;
    if (newSource) pictures_.source = newSource;
    s.DropPreview();
    s.FFineRotAngle = angle;
    // Remembered after the swap: LabelFineRotateClick compares the pictures on show with this pair
    // to decide whether the base and FFineRotAngle still hold.
    s.FFineRotPrevImage = pictures_.result;
    s.FFineRotPrevSource = pictures_.source;
    KeepFineRotCentre(oldCentre);
    pictures_.history->Save(pictures_.result, pictures_.source);
    pictures_.unsavedChanges = true;
    SourceImageChanged();
}

} // namespace tq
