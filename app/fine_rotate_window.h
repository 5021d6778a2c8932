#pragma once
// The fine-rotation window: an angle box (degrees) and a track (tenths of a degree)
// kept in step, Auto-crop, quarter turns, Auto, Cancel and Apply. It holds no
// pictures: the main window does the turning (main_window_fine_rotate.cpp).
#include <QWidget>

#include <functional>

class QCheckBox;
class QDoubleSpinBox;
class QPushButton;
class QSlider;

namespace tq {

class TFineRotateWindow : public QWidget {
    Q_OBJECT
public:
    explicit TFineRotateWindow(QWidget* parent);

    // Track and box take `trackValue` (tenths) without reporting a change.
    void SetTrackValue(int trackValue);
    // The angle in force (box or track, whichever the rules say).
    double Angle() const;
    int TrackValue() const;
    bool AutoCrop() const;

    // The angle changed by the user (track, box or Auto-crop).
    std::function<void()> AngleChanged;

    QDoubleSpinBox* FineRotateAngleBox = nullptr;
    QSlider* FineRotateTrack = nullptr;
    QCheckBox* FineRotateAutoCropCheck = nullptr;
    QPushButton *FineRotateLeftButton = nullptr, *FineRotateRightButton = nullptr, *FineRotateAutoButton = nullptr,
                *FineRotateCancelButton = nullptr, *FineRotateApplyButton = nullptr, *FineRotateCloseBtn = nullptr;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool FSyncing = false;
    bool FMoving = false;
    QPointF FMoveLast;
};

} // namespace tq

#include "gfx/image.h"

class QTimer;

namespace tq {

// The fine-rotation tool's pictures and flags, kept by the main window.
struct TFineRotState {
    ISkImage FFineRotBaseImage, FFineRotBaseSource;    // the unturned pictures
    ISkImage FFineRotEntryImage, FFineRotEntrySource;  // shown when the window opened
    ISkImage FFineRotPreviewImage, FFineRotPreviewSource;
    double FFineRotPreviewAngle = 0;
    bool FFineRotPreviewHighQuality = false;
    bool FFineRotPreviewAutoCrop = false;
    ISkImage FFineRotPrevImage, FFineRotPrevSource;  // produced by the last apply
    double FFineRotAngle = 0;                        // applied angle, relative to the base
    int FFineRotHQGen = 0;
    bool FFineRotHQBusy = false;
};

} // namespace tq
