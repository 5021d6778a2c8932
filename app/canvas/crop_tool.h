#pragma once
// The crop tool's controls over the canvas: the selection frame (dragged inside to
// move it, by its corners to resize it) with four edge handles, the translucent
// overlay over it, the toolbar with cancel and apply, and the size pill. The frame
// is kept in canvas units (paint-box units); the controls follow it and the view.
// What apply and cancel do is the window's (Applied, Cancelled).
#include <QObject>
#include <QRectF>

#include <array>
#include <functional>

class QLabel;
class QToolButton;
class QWidget;

namespace tq {

class CanvasBox;

class CropTool : public QObject {
    Q_OBJECT
public:
    explicit CropTool(CanvasBox* canvas);

    // The overlay's visibility is the tool's open state.
    bool IsOpen() const;
    // Shows every control around `selection` (canvas units).
    void Open(const QRectF& selection);
    // Hides every control.
    void Close();

    QRectF Selection() const { return FSelection; }
    void SetSelection(const QRectF& selection);
    // Places the controls again (after the view scrolled or the picture moved).
    void Relayout();

    std::function<void()> Applied, Cancelled;

    QWidget* selectionFrame = nullptr;
    QWidget* Overlay = nullptr;
    QWidget* CropToolbar = nullptr;
    QToolButton *applyButton = nullptr, *cancelButton = nullptr;
    QLabel* FSizePill = nullptr;
    // TopPoint, BottomPoint, LeftPoint, RightPoint.
    std::array<QWidget*, 4> EdgePoints{};

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Canvas units <-> the canvas widget's own coordinates.
    QPointF ToCanvas(QWidget* from, QPointF local) const;
    QRectF ToWidget(const QRectF& canvasRect) const;
    void UpdateMidpointPositions();
    void UpdateCropToolbarPosition();
    void UpdateSizePill(bool show);

    CanvasBox* FCanvas;
    QRectF FSelection;
    // A drag of the frame: where it started (canvas units), the frame then, and the
    // corner held (-1: the whole frame moves).
    bool FDragging = false;
    QPointF FDragStart;
    QRectF FDragFrom;
    int FDragCorner = -1;
};

} // namespace tq
