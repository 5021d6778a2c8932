#pragma once
// The fine-rotation window: an angle box (degrees) and a track (tenths of a degree)
// kept in step, Auto-crop, quarter turns, Auto, Cancel and Apply. It holds no
// pictures: the fine-rotation tool does the turning (fine_rotation_tool.h).
#include <QWidget>

#include <functional>

class QCheckBox;
class QDoubleSpinBox;
class QPushButton;
class QSlider;

namespace tq {

class FineRotateWindow : public QWidget {
    Q_OBJECT
public:
    explicit FineRotateWindow(QWidget* parent);

    // Track and box take `trackValue` (tenths, clamped to the track) without
    // reporting a change.
    void SetTrackValue(int trackValue);
    // The angle in force (box or track, whichever the rules say).
    double Angle() const;
    int TrackValue() const;
    bool AutoCrop() const;

    // What the user changed: the track (by the pointer or the keys; the box follows),
    // the box (typing; the track follows), the Auto-crop tick, and the end of a drag
    // or click on the track.
    std::function<void()> TrackChanged;
    std::function<void()> BoxChanged;
    std::function<void()> AutoCropChanged;
    std::function<void()> TrackPointerEnded;

    // ----- The track's pointer (on its hit area; x in hit-area units, screenX the
    // pointer's screen position) -----
    // A left press starts a drag: the thumb follows the pointer.
    void FineRotateTrackMouseDown(double x, double screenX);
    // A move: without the left button the drag ends; with Shift the drag goes over to
    // fine mode (a tenth of a degree per unit of travel) until the release.
    void FineRotateTrackMouseMove(double x, double screenX, bool leftHeld, bool shift);
    // The release: a press that hardly moved steps one tenth toward the click.
    void FineRotateTrackMouseUp(double x, double screenX);
    bool TrackDragging() const { return FFineRotTrackDragging; }
    // Ends a drag without a release (the window closes, the dial takes over).
    void EndTrackDrag() { FFineRotTrackDragging = false; }
    // A re-base: the fine-mode reference starts again from 0 at `screenX`.
    void RestartTrackReference(double screenX) {
        FFineRotTrackStartX = screenX;
        FFineRotTrackStartValue = 0;
    }

    QDoubleSpinBox* FineRotateAngleBox = nullptr;
    QSlider* FineRotateTrack = nullptr;
    QWidget* FineRotateTrackHitArea = nullptr;
    QCheckBox* FineRotateAutoCropCheck = nullptr;
    QPushButton *FineRotateLeftButton = nullptr, *FineRotateRightButton = nullptr, *FineRotateAutoButton = nullptr,
                *FineRotateCancelButton = nullptr, *FineRotateApplyButton = nullptr, *FineRotateCloseBtn = nullptr;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // The track's change: during a drag the value under the pointer goes into the
    // track; the box follows.
    void FineRotateTrackTracking();
    int FineRotTrackValueAtPointer() const;

    bool FSyncing = false;
    bool FFineRotTrackDragging = false, FFineRotFineMode = false;
    double FFineRotTrackStartX = 0, FFineRotTrackLocalX = 0, FFineRotTrackScreenX = 0;
    int FFineRotTrackStartValue = 0;
    bool FMoving = false;
    QPointF FMoveLast;
};

} // namespace tq

#include "gfx/image.h"

class QTimer;

namespace tq {

// The fine-rotation tool's pictures and flags, kept by the main window.
struct FineRotState {
    SharedPicture FFineRotBaseImage, FFineRotBaseSource;    // the unturned pictures
    SharedPicture FFineRotEntryImage, FFineRotEntrySource;  // shown when the window opened
    SharedPicture FFineRotPreviewImage, FFineRotPreviewSource;
    double FFineRotPreviewAngle = 0;
    bool FFineRotPreviewHighQuality = false;
    bool FFineRotPreviewAutoCrop = false;
    SharedPicture FFineRotPrevImage, FFineRotPrevSource;  // produced by the last apply
    double FFineRotAngle = 0;                        // applied angle, relative to the base
    int FFineRotHQGen = 0;
    bool FFineRotHQBusy = false;
    // The canvas shows the display proxies turned by FFineRotLiveAngle.
    bool FFineRotLive = false;
    double FFineRotLiveAngle = 0;
    // Display proxies of the base pictures and the pictures they were made from.
    SharedPicture FFineRotBaseProxy, FFineRotBaseProxyOwner, FFineRotSourceProxy, FFineRotSourceProxyOwner;
    // The base stamp of the vector result belonging to the base picture, else 0.
    int FFineRotBaseVectStamp = 0;
    // The newest stamp in force for the base picture's vector result then (patches
    // above it stay hidden when the state is brought back).
    int FFineRotBaseVectCut = 0;
    // The dial's handle is being dragged on the canvas.
    bool FFineRotCanvasDragging = false;

    // The entry and preview pictures go; no preview is on show.
    void DropPreview() {
        FFineRotEntryImage = FFineRotEntrySource = nullptr;
        FFineRotPreviewImage = FFineRotPreviewSource = nullptr;
        FFineRotPreviewHighQuality = false;
        FFineRotLive = false;
    }
};

} // namespace tq
