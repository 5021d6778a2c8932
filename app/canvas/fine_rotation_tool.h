#pragma once
// The fine-rotation tool ("Rotation" in the tools, or F): a small window with the angle
// box and a track (tenths of a degree), a dial around the picture on the canvas, a live
// preview from the display proxies followed by a full-quality one, Auto (the tilt of a
// scan or a horizon), auto-crop, Cancel and Apply (one history state). Reopened right
// after an apply it starts from the unturned picture with the applied angle.
#include "gfx/image.h"

#include <QObject>
#include <QPointF>

#include <memory>

class QTimer;
class QWidget;

namespace tq {

class CanvasBox;
class FineRotateWindow;
class FineRotationDial;
class PictureStage;
struct FineRotState;
struct RunState;
struct VectorResultHooks;
struct WorkPictures;

class FineRotationTool : public QObject {
    Q_OBJECT
public:
    FineRotationTool(QWidget* window, PictureStage& stage, RunState& run, const VectorResultHooks& vector);

    // The tools' "Rotation": opens the window (a second click cancels); nothing while an
    // effect runs or without pictures.
    void Toggle();
    bool IsOpen() const;
    void Auto();
    void Cancel();
    void Apply();
    // Fast: the live preview (the display proxies turned on the canvas), with the
    // full-quality one scheduled; otherwise the full-quality preview on a worker.
    void Preview(bool fast = false);
    // The typed angle's pause is over: a fast preview.
    void DebounceTick();
    void StopTimers();
    // The full-quality preview `milliseconds` from now.
    void ScheduleRefine(int milliseconds);
    // Re-bases on the shown pictures when they are not the tool's own; false without
    // pictures.
    bool EnsureBase();
    bool ShowsOwnPicture() const;
    // A quarter turn with the window open: timers stop, a preview in flight is dropped,
    // the entry pictures come back to be turned; returns the fine angle to keep (the
    // angle in force less the last applied one). After the turn the window goes on over
    // the turned pictures at that angle.
    double SetAsideForTurn();
    void ResumeAfterTurn(double keepAngle);
    // The angle in force.
    double CurrentAngle() const;

    WorkPictures& Pictures() { return pictures_; }
    CanvasBox& Canvas() { return *canvas_; }
    FineRotationDial& Dial() { return *dial_; }

    std::shared_ptr<FineRotState> state;
    FineRotateWindow* rotateWindow = nullptr;
    QTimer* refineTimer = nullptr;
    QTimer* debounceTimer = nullptr;

signals:
    // The window's turn buttons: a quarter turn of both pictures.
    void turnRequested(bool clockwise);

private:
    // Notes whether the pending vector result belongs to the base picture.
    void CaptureVectorStamp();
    // The shown pictures become the entry pictures with no preview, the track and box
    // take the base's angle; unless `keepAngle`, they also become the base at angle 0.
    void Rebase(bool keepAngle);
    // Hides the window: drags and timers stop, a preview still rendering is dropped.
    void Close();
    // The shown picture's centre goes to `centre` (zoom kept).
    void KeepCentre(QPointF centre);
    void FinishApply(QPointF oldCentre, double angle, const SharedPicture& newImage, const SharedPicture& newSource);

    QWidget* window_;
    PictureStage& stage_;
    WorkPictures& pictures_;
    RunState& run_;
    const VectorResultHooks& vector_;
    CanvasBox* canvas_;
    FineRotationDial* dial_ = nullptr;
};

} // namespace tq
