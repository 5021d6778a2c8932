#pragma once
// The manual brush's panel over the canvas: it catches the pointer over the whole
// canvas (showing nothing itself, so the picture stays visible), paints each stroke
// into a picture-sized mask with the stroke model, shows the stroke being painted in
// magenta and the brush ring under the pointer, and carries a small draggable block
// with the Size, Softness and Opacity sliders, the "Smart eraser" switch and a close
// button. It never changes the picture: a finished stroke is handed to `strokeEnded`.
// Right and middle presses and the wheel go on to the canvas beneath; Ctrl-drag pans.
#include "brushes/brush_stroke_model.h"

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>

class QGraphicsOpacityEffect;
class QLabel;
class QPropertyAnimation;
class QPushButton;
class QSlider;
class QTimer;

namespace tq {

class CanvasBox;

class ManualBrushPanel : public QWidget {
public:
    // Over `canvas` (its child, filling it).
    explicit ManualBrushPanel(CanvasBox& canvas);

    // Takes the picture's size and where the canvas shows it (a new size drops what
    // is painted and not applied); `controls` places the control block (a point at
    // the origin or above-left of it: the default place).
    void Initialize(QSize picture, QPoint controls);
    // The canvas's zoom or pan changed.
    void UpdatePan();
    // Ends the applying state and clears the mask.
    void ResetMask() { model_.ResetMask(); update(); }

    SharedPicture MaskImage() const { return model_.FrozenMask(); }
    QRectF MaskBounds() const { return model_.MaskBounds(); }
    bool Applying() const { return model_.Applying(); }
    bool Eraser() const { return model_.Tip().eraser; }
    float Opacity() const;
    // Slider values as the window remembers them (size, softness 0..100, opacity 0..100).
    void SetSliders(int size, int softness, int opacity);
    int SizeValue() const;
    int SoftnessValue() const;
    int OpacityValue() const;
    QPoint ControlsPos() const;
    void ToggleEraser();
    // Its colours for the light or the dark theme (the theme walk leaves it alone).
    void ApplyTheme(bool light);
    // The control block's opacity: 0.8 at rest, 1.0 while the pointer is over it.
    double ControlsOpacity() const;

    BrushStrokeModel& Model() { return model_; }
    QWidget* Controls() const { return controls_; }
    QPushButton* CloseButton() const { return closeButton_; }
    QPushButton* EraserSwitch() const { return eraserSwitch_; }
    QWidget* EraserThumb() const { return eraserThumb_; }

    // A stroke ended and is handed over; the close button was clicked.
    std::function<void()> strokeEnded;
    std::function<void()> closeRequested;
    // Milliseconds for the Ctrl rule (tests set their own clock).
    std::function<uint32_t()> clock;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SyncWithView();
    void RebuildStamp();
    void RepositionControls();
    QRectF PictureRect() const;
    void ShowCloseButton(bool hovered);

    CanvasBox& canvas_;
    BrushStrokeModel model_;
    QWidget* controls_ = nullptr;
    QSlider* size_ = nullptr;
    QSlider* softness_ = nullptr;
    QSlider* opacity_ = nullptr;
    QPushButton* eraserSwitch_ = nullptr;
    QWidget* eraserThumb_ = nullptr;
    QPushButton* closeButton_ = nullptr;
    QGraphicsOpacityEffect* controlsOpacity_ = nullptr;
    QPointer<QPropertyAnimation> thumbSlide_;
    bool light_ = false;
    bool closeHovered_ = false;
    QTimer* cursorTimer_ = nullptr;
    QPoint controlsPos_;
    QPointF mouse_;
    bool mouseIn_ = false;
    bool ctrlHeld_ = false;
    bool ctrlPanning_ = false;
    QPointF panLast_;
    bool dragging_ = false;
    QPoint dragStartPos_, dragStartMouse_;
};

} // namespace tq
