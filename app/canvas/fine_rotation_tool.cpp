// The fine-rotation tool: opening over the unturned base pictures, full-quality
// previews on a worker after a pause, Auto (straightening), Cancel and Apply. Every
// turn starts from the base, so repeated adjustments never turn an already turned
// picture again.
#include "app/canvas/fine_rotation_tool.h"

#include "app/canvas/canvas_box.h"
#include "app/canvas/fine_rotate_window.h"
#include "app/canvas/fine_rotation_dial.h"
#include "app/canvas/picture_stage.h"
#include "core/debug_log.h"
#include "engine/picture_rotation.h"
#include "engine/skew_detection.h"
#include "workflow/run_state.h"
#include "workspace/display_proxies.h"
#include "workspace/fine_rotation_rules.h"
#include "workspace/vector_result_hooks.h"
#include "workspace/work_pictures.h"

#include <QCoreApplication>
#include <QCursor>
#include <QMetaObject>
#include <QPointer>
#include <QPushButton>
#include <QThreadPool>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace tq {

namespace {

// Runs `work` on the pool and `land` with its result on the main thread while the
// tool exists.
template <typename Work, typename Land>
void RunThenLand(FineRotationTool* tool, Work work, Land land) {
    // The pointer is tested on the main thread just before landing. The call is posted to the
    // application object, not to the tool, because the tool may be gone by the time the worker
    // finishes.
    QPointer<FineRotationTool> self(tool);
    QThreadPool::globalInstance()->start([self, work = std::move(work), land = std::move(land)]() mutable {
        // Nothing here catches an exception, so the work passed in has to deal with its own, as
        // TurnBoth does.
        auto result = work();
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, land = std::move(land), result = std::move(result)]() mutable {
                if (self) land(*self, result);
            },
            Qt::QueuedConnection);
    });
}

// Both pictures are set, or both are null after a turn that threw.
struct Turned {
    SharedPicture result, source;
};

Turned TurnBoth(const SharedPicture& base, const SharedPicture& baseSource, double angle, bool crop) {
    Turned t;
    try {
        t.result = RotateImageFine(base, float(angle), false, crop);
        // When source and result are the same picture, it is turned once and shared, so the two
        // stay the same object after the turn.
        t.source = baseSource == base ? t.result : RotateImageFine(baseSource, float(angle), false, crop);
    } catch (...) {
        // A failure in the second turn also discards the first, so a turned result is not paired
        // with a missing source.
        t = {};
    }
    return t;
}

} // namespace

FineRotationTool::FineRotationTool(QWidget* window, PictureStage& stage, RunState& run,
                                   const VectorResultHooks& vector)
    : QObject(window), window_(window), stage_(stage), pictures_(stage.Pictures()), run_(run), vector_(vector),
      canvas_(&stage.Canvas()) {
    state = std::make_shared<FineRotState>();
    rotateWindow = new FineRotateWindow(window);
    rotateWindow->hide();
    rotateWindow->move(300, 150);
    refineTimer = new QTimer(this);
    refineTimer->setObjectName(QStringLiteral("refineTimer"));
    refineTimer->setSingleShot(true);
    // The second stage of a preview: once no new change has come in for the set interval, the
    // full-quality turn starts.
    connect(refineTimer, &QTimer::timeout, this, [this] {
        window_->setCursor(Qt::WaitCursor);
        Preview(false);
        window_->unsetCursor();
    });
    // Typed angles wait for a short pause before the live preview follows.
    debounceTimer = new QTimer(this);
    debounceTimer->setObjectName(QStringLiteral("debounceTimer"));
    debounceTimer->setSingleShot(true);
    debounceTimer->setInterval(40);
    connect(debounceTimer, &QTimer::timeout, this, &FineRotationTool::DebounceTick);
    // The track previews at once. Stopping the timers also drops a typed angle still waiting,
    // which would otherwise cause a second preview.
    rotateWindow->TrackChanged = [this] {
        StopTimers();
        Preview(true);
    };
    // Each keystroke restarts the 40 ms wait, so typing several digits quickly leads to one
    // preview.
    rotateWindow->BoxChanged = [this] {
        StopTimers();
        debounceTimer->start();
    };
    // This copies the handler, so TrackChanged has to be assigned before this line.
    rotateWindow->AutoCropChanged = rotateWindow->TrackChanged;
    rotateWindow->TrackPointerEnded = [this] { ScheduleRefine(200); };
    connect(rotateWindow->FineRotateCancelButton, &QPushButton::clicked, this, &FineRotationTool::Cancel);
    connect(rotateWindow->FineRotateCloseBtn, &QPushButton::clicked, this, &FineRotationTool::Cancel);
    connect(rotateWindow->FineRotateApplyButton, &QPushButton::clicked, this, &FineRotationTool::Apply);
    connect(rotateWindow->FineRotateAutoButton, &QPushButton::clicked, this, &FineRotationTool::Auto);
    // The quarter turn itself is left to the receiver of the signal; SetAsideForTurn and
    // ResumeAfterTurn carry the fine angle across it.
    connect(rotateWindow->FineRotateLeftButton, &QPushButton::clicked, this, [this] { emit turnRequested(false); });
    connect(rotateWindow->FineRotateRightButton, &QPushButton::clicked, this, [this] { emit turnRequested(true); });
    // Created last, because its canvas layers and pointer handling read state and rotateWindow.
    dial_ = new FineRotationDial(*this);
}

bool FineRotationTool::IsOpen() const { return rotateWindow->isVisible(); }

void FineRotationTool::StopTimers() {
    debounceTimer->stop();
    refineTimer->stop();
}

void FineRotationTool::DebounceTick() {
    debounceTimer->stop();
    Preview(true);
}

double FineRotationTool::CurrentAngle() const { return rotateWindow->Angle(); }

void FineRotationTool::CaptureVectorStamp() {
    FineRotState& s = *state;
    // Zero means that the base has no vector result, and Apply then takes the raster path.
    s.FFineRotBaseVectStamp = s.FFineRotBaseVectCut = 0;
    // Without the stamps hook there is just a yes or no, stored as 1 or 0, which is enough for
    // Apply's test for a stamp above zero.
    if (vector_.stampsOf) vector_.stampsOf(s.FFineRotBaseImage, s.FFineRotBaseVectStamp, s.FFineRotBaseVectCut);
    else s.FFineRotBaseVectStamp = vector_.BelongsTo(s.FFineRotBaseImage) ? 1 : 0;
}

// With keepAngle the old unturned base stays in force. After an applied 3.2 degrees the track
// starts at 32, and moving it to 40 turns the base by 4.0 instead of turning the result by another
// 0.8.
void FineRotationTool::Rebase(bool keepAngle) {
    FineRotState& s = *state;
    // Right after an apply the base and its angle may go on; otherwise a fresh start.
    if (!keepAngle) {
        s.FFineRotBaseImage = pictures_.result;
        s.FFineRotBaseSource = pictures_.source;
        s.FFineRotAngle = 0;
        CaptureVectorStamp();
    }
    // DropPreview also clears the entry pictures, so it has to run before they are set below.
    s.DropPreview();
    s.FFineRotEntryImage = pictures_.result;
    s.FFineRotEntrySource = pictures_.source;
    s.FFineRotPreviewAutoCrop = rotateWindow->AutoCrop();
    rotateWindow->EndTrackDrag();
    rotateWindow->SetTrackValue(int(std::nearbyint(s.FFineRotAngle * 10)));
}

// Compares picture identity, not content: true while the result on show is the entry picture or
// the tool's own preview. False means that something else replaced the picture.
bool FineRotationTool::ShowsOwnPicture() const {
    return pictures_.result && (pictures_.result == state->FFineRotEntryImage ||
                        (state->FFineRotPreviewImage && pictures_.result == state->FFineRotPreviewImage));
}

void FineRotationTool::Toggle() {
    if (run_.IsEffectRunning() || !pictures_.result || !pictures_.source) return;
    if (rotateWindow->isVisible()) {
        Cancel();
        return;
    }
    const FineRotState& s = *state;
    // The angle goes on just when both pictures are still the very objects that the last apply put
    // in place. After an undo or another effect at least one differs, and the current pictures
    // become the new base at angle 0.
    Rebase(pictures_.result == s.FFineRotPrevImage && pictures_.source == s.FFineRotPrevSource);
    rotateWindow->show();
    rotateWindow->raise();
    stage_.Redraw();
}

// Has to run before a method relies on the base or reads the angle, since a rebase here puts the
// track back to 0.
bool FineRotationTool::EnsureBase() {
    if (!pictures_.result || !pictures_.source) return false;
    if (!ShowsOwnPicture()) {
        // The pictures changed behind the tool (an undo, a quarter turn): start afresh.
        Rebase(false);
        rotateWindow->RestartTrackReference(QCursor::pos().x());
    }
    return true;
}

// Restarting means that the latest request sets the time, whatever wait was pending before.
void FineRotationTool::ScheduleRefine(int milliseconds) {
    refineTimer->stop();
    refineTimer->setInterval(milliseconds);
    refineTimer->start();
}

// Swaps in the current pictures and pans so that the new result's centre lies at `centre`, since a
// turn can change the picture's size. At zoom 0.5, an 800 x 600 picture centred on (500, 400) gets
// the pan offset (300, 250). Callers read the centre before calling, while the canvas still has
// the old picture.
void FineRotationTool::KeepCentre(QPointF centre) {
    canvas_->SetPictures(pictures_.result, pictures_.source);
    CanvasView& view = canvas_->View();
    const double zoom = view.FZoomFactor;
    view.FPanOffset = centre - QPointF(pictures_.result->width() * zoom / 2, pictures_.result->height() * zoom / 2);
    view.UpdateDivider();
    canvas_->SetSplitView(view.SplitView());
    stage_.ShowInPreview();
    stage_.Redraw();
}

double FineRotationTool::SetAsideForTurn() {
    FineRotState& s = *state;
    StopTimers();
    // A full-quality render still under way fails the generation check when it lands, so it cannot
    // overwrite the pictures about to be turned.
    ++s.FFineRotHQGen;
    s.FFineRotLive = false;
    // The entry picture already contains the applied angle, so just the difference is carried
    // over. With 3.2 degrees applied and the box at 5.0, this returns 1.8, and ResumeAfterTurn
    // sets the track to 18 on the new base.
    const double keep = CurrentAngle() - s.FFineRotAngle;
    // The quarter turn has to work on the entry pictures; a preview on show would bring its fine
    // turn into the new base.
    if (s.FFineRotEntryImage) {
        pictures_.result = s.FFineRotEntryImage;
        if (s.FFineRotEntrySource) pictures_.source = s.FFineRotEntrySource;
    }
    return keep;
}

void FineRotationTool::ResumeAfterTurn(double keepAngle) {
    // The quarter turn left a picture that the tool does not know, so this rebases on it and sets
    // the track to 0 before the kept angle goes in.
    if (!EnsureBase()) return;
    const int value = int(std::nearbyint(keepAngle * 10));
    if (value == 0) return;
    rotateWindow->SetTrackValue(value);
    Preview(true);
}

// Works in two stages. The fast one has the canvas draw the turned proxies and schedules the slow
// one, which turns the full base pictures on a worker and puts them on show when they land.
void FineRotationTool::Preview(bool fast) {
    refineTimer->stop();
    FineRotState& s = *state;
    if (!EnsureBase() || !s.FFineRotBaseImage) return;
    // Read after EnsureBase, which may just have reset the track.
    const double angle = CurrentAngle();
    if (fast) {
        // The display proxies, rebuilt only for another base picture.
        const int longEdge = ProxyLongEdge(canvas_->width(), canvas_->height());
        // The owner remembers which base the proxy was made from, so a drag reuses the proxy and a
        // rebase onto another picture replaces it.
        if (s.FFineRotBaseProxyOwner != s.FFineRotBaseImage) {
            s.FFineRotBaseProxy = MakeProxyImage(s.FFineRotBaseImage, longEdge);
            s.FFineRotBaseProxyOwner = s.FFineRotBaseImage;
        }
        if (s.FFineRotBaseSource && s.FFineRotSourceProxyOwner != s.FFineRotBaseSource) {
            s.FFineRotSourceProxy = s.FFineRotBaseSource == s.FFineRotBaseImage
                                        ? s.FFineRotBaseProxy
                                        : MakeProxyImage(s.FFineRotBaseSource, longEdge);
            s.FFineRotSourceProxyOwner = s.FFineRotBaseSource;
        }
        s.FFineRotLive = true;
        s.FFineRotLiveAngle = angle;
        stage_.Redraw();
        // The wait is longer during a drag, so that short pauses of the hand do not start an
        // expensive render.
        ScheduleRefine(rotateWindow->TrackDragging() || s.FFineRotCanvasDragging ? 300 : 200);
        return;
    }
    // One full-quality render runs at a time. A request that arrives meanwhile tries again after
    // 100 ms and then reads the angle in force at that moment.
    if (s.FFineRotHQBusy) {
        ScheduleRefine(100);
        return;
    }
    s.FFineRotHQBusy = true;
    const int generation = ++s.FFineRotHQGen;
    // These copies keep the base pictures alive for the worker and allow the check on landing that
    // the base is still the same.
    const SharedPicture base = s.FFineRotBaseImage, baseSource = s.FFineRotBaseSource;
    const bool crop = rotateWindow->AutoCrop();
    run_.BeginBackgroundWorker();
    RunThenLand(
        this, [=] { return TurnBoth(base, baseSource, angle, crop); },
        [=](FineRotationTool& form, const Turned& turned) {
            FineRotState& st = *form.state;
            // Cleared before the result is judged, so that an outdated or failed render also lets
            // the next one start.
            st.FFineRotHQBusy = false;
            // Closing the window, a quarter turn and a rebase each make the result outdated. Fast
            // previews do not raise the generation, so the live angle is compared as well: a
            // render begun at 3.2 degrees is dropped if the track has moved on to 3.5, and the
            // refine timer of that move starts another.
            const bool current = turned.result && turned.source && generation == st.FFineRotHQGen &&
                                 form.rotateWindow->isVisible() && base == st.FFineRotBaseImage &&
                                 baseSource == st.FFineRotBaseSource && !form.run_.destroying.load() &&
                                 (!st.FFineRotLive || std::abs(angle - st.FFineRotLiveAngle) < 0.0001);
            if (current) {
                const QPointF centre = form.canvas_->View().ImageScreenRect().center();
                // The preview is stored in the state and put on show as the same object, which is
                // how ShowsOwnPicture recognises it later.
                form.pictures_.result = st.FFineRotPreviewImage = turned.result;
                form.pictures_.source = st.FFineRotPreviewSource = turned.source;
                st.FFineRotPreviewAngle = angle;
                st.FFineRotPreviewHighQuality = true;
                st.FFineRotPreviewAutoCrop = crop;
                // The canvas now draws the real pictures again in place of the turned proxies.
                st.FFineRotLive = false;
                form.KeepCentre(centre);
            }
            // Pairs with BeginBackgroundWorker above, and is also reached when the result is not
            // used.
            form.run_.EndBackgroundWorker();
        });
}

void FineRotationTool::Auto() {
    if (!EnsureBase()) return;
    StopTimers();
    window_->setCursor(Qt::WaitCursor);
    // The skew is measured on the unturned base, so the outcome is a full angle that replaces the
    // current one: a skew of 1.3 sets the track to -13. Detection runs on the calling thread,
    // hence the wait cursor.
    const float skew = DetectSkewAngle(state->FFineRotBaseImage);
    window_->unsetCursor();
    rotateWindow->SetTrackValue(int(std::nearbyint(-skew * 10.0)));
    Preview(true);
}

// The window closes: drags and timers stop, a preview still rendering is not shown.
void FineRotationTool::Close() {
    rotateWindow->EndTrackDrag();
    StopTimers();
    rotateWindow->hide();
    state->FFineRotCanvasDragging = false;
    // Unlike the visibility check alone, this also rejects the old render if the window is open
    // again by the time it lands.
    ++state->FFineRotHQGen;
    stage_.Redraw();
}

void FineRotationTool::Cancel() {
    Close();
    FineRotState& s = *state;
    // If something else has replaced the picture meanwhile, that picture stays and just the tool's
    // own preview state is dropped.
    if (ShowsOwnPicture() && s.FFineRotEntryImage) {
        const QPointF centre = canvas_->View().ImageScreenRect().center();
        pictures_.result = s.FFineRotEntryImage;
        if (s.FFineRotEntrySource) pictures_.source = s.FFineRotEntrySource;
        KeepCentre(centre);
        stage_.AnnounceSourceChange();
    }
    // The base, the applied angle and the last applied pictures survive this, so cancelling a
    // second adjustment leaves the first open to be continued from the same base.
    s.DropPreview();
}

void FineRotationTool::Apply() {
    // Closing first stops the timers and outdates a running render, so no preview can land on top
    // of the applied result. The hidden window still supplies the angle and the Auto-crop tick.
    Close();
    FineRotState& s = *state;
    if (!s.FFineRotBaseImage || !ShowsOwnPicture()) {
        s.DropPreview();
        return;
    }
    const QPointF centre = canvas_->View().ImageScreenRect().center();
    const double angle = CurrentAngle();
    const bool crop = rotateWindow->AutoCrop();
    // The preview can stand as the final picture if it was made at this angle (to within 0.0001
    // degrees) with the same crop setting and is still the picture on show. Otherwise the base is
    // turned again.
    const bool reuse = s.FFineRotPreviewHighQuality && std::abs(s.FFineRotPreviewAngle - angle) < 0.0001 &&
                       s.FFineRotPreviewAutoCrop == crop && s.FFineRotPreviewImage && s.FFineRotPreviewSource &&
                       pictures_.result == s.FFineRotPreviewImage;
    const SharedPicture base = s.FFineRotBaseImage, baseSource = s.FFineRotBaseSource;
    const SharedPicture previewImage = reuse ? s.FFineRotPreviewImage : nullptr;
    const SharedPicture previewSource = reuse ? s.FFineRotPreviewSource : nullptr;
    window_->setCursor(Qt::WaitCursor);
    DebugLog(QStringLiteral("FineRot.Apply: angle=%1 cached=%2 vectStamp=%3")
                 .arg(angle, 0, 'f', 2)
                 .arg(reuse ? QStringLiteral("True") : QStringLiteral("False"))
                 .arg(s.FFineRotBaseVectStamp));
    // The raster path: the preview on show, or both pictures turned on a worker.
    auto raster = [this, centre, angle, crop, base, baseSource, previewImage, previewSource] {
        if (previewImage) {
            FinishApply(centre, angle, previewImage, previewSource);
            return;
        }
        RunThenLand(
            this, [=] { return TurnBoth(base, baseSource, angle, crop); },
            [=](FineRotationTool& form, const Turned& turned) {
                form.FinishApply(centre, angle, turned.result, turned.source);
            });
    };
    // The vector path: the vector result that belongs to the base is turned and drawn
    // again as the new result; the source is the raster source turned.
    // The base's vector state is brought back first (another state may be pending now).
    const bool vectorBase = s.FFineRotBaseVectStamp > 0 && vector_.rotateAsync &&
                            (vector_.restoreFor ? vector_.restoreFor(s.FFineRotBaseVectStamp, s.FFineRotBaseVectCut, base)
                                                : vector_.BelongsTo(base));
    // The order of the tests matters: restoreFor changes the vector state, so it is called just
    // when there is a stamp and a way to rotate.
    if (vectorBase) {
        QPointer<FineRotationTool> self(this);
        vector_.rotateAsync(
            base, angle, crop, [self, raster, centre, angle, crop, baseSource, previewSource](const SharedPicture& rendered) {
                // Has to come before raster is called, since raster holds a plain pointer to the
                // tool.
                if (!self) return;
                DebugLog(QStringLiteral("FineRot.Apply: vector render landed (%1)")
                             .arg(rendered ? QStringLiteral("True") : QStringLiteral("False")));
                // Without a rendered picture the apply still goes through, by the raster path.
                if (!rendered) {
                    raster();
                    return;
                }
                // The source of a matching preview is already turned, so only without one does the
                // worker have to turn it.
                if (previewSource) {
                    self->FinishApply(centre, angle, rendered, previewSource);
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
                    [=](FineRotationTool& form, const SharedPicture& source) {
                        form.FinishApply(centre, angle, rendered, source);
                    });
            });
        return;
    }
    DebugLog(QStringLiteral("FineRot.Apply: raster path"));
    raster();
}

// The raster and the vector path both end here, on the main thread. A null picture leaves the
// current one in place.
void FineRotationTool::FinishApply(QPointF oldCentre, double angle, const SharedPicture& newImage,
                                   const SharedPicture& newSource) {
    // Ends the wait cursor set in Apply, and does so before the early return so that it is reset
    // in that case too.
    window_->unsetCursor();
    DebugLog(QStringLiteral("FineRot.Apply: finish img=%1 src=%2")
                 .arg(newImage ? QStringLiteral("True") : QStringLiteral("False"))
                 .arg(newSource ? QStringLiteral("True") : QStringLiteral("False")));
    if (run_.destroying.load()) return;
    FineRotState& s = *state;
    if (newImage) pictures_.result = newImage;
    if (newSource) pictures_.source = newSource;
    s.DropPreview();
    // The base stays unturned and just its angle is recorded; together with the two pictures noted
    // below, this lets Toggle continue from the same base.
    s.FFineRotAngle = angle;
    s.FFineRotPrevImage = pictures_.result;
    s.FFineRotPrevSource = pictures_.source;
    KeepCentre(oldCentre);
    pictures_.SaveState();
    pictures_.unsavedChanges = true;
    stage_.AnnounceSourceChange();
}

} // namespace tq
