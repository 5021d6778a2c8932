#pragma once
// The main window's own frame: the plate behind everything (MainFormRect), the four
// edge strips and the four corner grips that resize the window, the pressed frame
// colour while the title strip or the plate is held, the drawn window buttons (kept
// hidden: the platform's frame is used) and the refit that follows a run of size
// changes.
#include <QObject>
#include <QPointF>
#include <QRectF>

class QTimer;
class QToolButton;
class QWidget;

namespace tq {

class RoundedRect;

// Edge tags of the strips (1-4) and corner grips (5-8).
enum EdgeTag { kTagTop = 1, kTagBottom, kTagLeft, kTagRight, kTagTopLeft, kTagTopRight, kTagBottomLeft, kTagBottomRight };

// The new window bounds (left, top, right, bottom) while an edge or grip with `tag`
// is dragged: start bounds, pointer movement, minimum size and the work area of the
// display that shows the window. The window never goes above the work area and keeps
// at least 200 units reachable horizontally.
QRectF ResizeBoundsFromPointer(int tag, const QRectF& startBounds, QPointF startPoint, QPointF pointNow,
                               QSizeF minimumSize, const QRectF& workArea);
// The cursor of a strip or grip tag (Qt::ArrowCursor for other tags).
Qt::CursorShape CursorForTag(int tag);
// Update rectangles on whole device pixels at a fractional scale; unchanged otherwise.
QRectF DevicePixelRect(const QRectF& r, double scale);

class WindowFrame : public QObject {
    Q_OBJECT
public:
    // Builds the plate and the strips on `window`; the grips come with AddGrips, so
    // that they are made after (and lie above) the window's other parts.
    explicit WindowFrame(QWidget* window);

    void AddGrips();
    // The title strip: pressing it shows the pressed frame colour, like the plate.
    void WatchTitleStrip(QWidget* titleStrip);
    // The window's size changed: plate, strips, grips and drawn buttons follow, and the
    // refit timer (re)starts.
    void Relayout();
    // The strips and grips above the window's other parts, in the designed order.
    void RaiseChrome();
    void RaiseGrips();
    // The strips show unless the window is maximised.
    void ShowStrips(bool show);
    void SetPressed(bool pressed);
    // The drawn window buttons along the top right.
    void LayOutWindowButtons();
    bool Resizing() const { return resizing_; }
    void StopTimers();

    RoundedRect* plate = nullptr;  // MainFormRect
    RoundedRect *topStrip = nullptr, *bottomStrip = nullptr, *leftStrip = nullptr, *rightStrip = nullptr;
    RoundedRect *topLeftGrip = nullptr, *topRightGrip = nullptr, *bottomLeftGrip = nullptr, *bottomRightGrip = nullptr;
    QToolButton *minimizeButton = nullptr, *maximizeButton = nullptr, *closeWindowButton = nullptr;
    QTimer* moveTimer = nullptr;   // runs while the frame is held
    QTimer* refitTimer = nullptr;  // 200 ms after the last size change

signals:
    // The size changes have settled: the canvas refits, the gallery re-anchors.
    void resizeSettled();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    RoundedRect* MakeGrip(int tag);
    bool GripEvent(RoundedRect* grip, QEvent* event);
    bool PressEvent(QObject* watched, QEvent* event);

    QWidget* window_;
    QWidget* titleStrip_ = nullptr;
    bool resizing_ = false;
    RoundedRect* resizeGrip_ = nullptr;
    QPointF startPoint_;
    QRectF startBounds_;
    Qt::CursorShape originalCursor_ = Qt::ArrowCursor;
};

} // namespace tq
