#pragma once
// The canvas of the main window: shows the result picture where the
// view puts it, in split view the source picture left of the divider with the divider
// bar, and the source picture alone while the right button is held. It turns wheel,
// button and pointer input into the view's zoom, pan, glide, recentring and divider
// drag, and runs the view's timers.
//
// The widget fills the scroll box's viewport, so it is the visible part of the paint
// box: a point p of the widget is the paint-box point p + ViewportPos().
//
// Which pixels it draws comes from its display copies (canvas_copies.h): the zoom
// proxies during a zoom gesture, the sharp copies at rest.
#include "app/canvas/canvas_copies.h"
#include "app/canvas/canvas_pointer_tool.h"
#include "gfx/image.h"
#include "workspace/canvas_view.h"

#include <QColor>
#include <QWidget>

#include <array>
#include <functional>

class QPainter;
class QTimer;

namespace tq {

class CanvasBox : public QWidget {
    Q_OBJECT
    // The workspace colour behind the picture (the theme walk recolours it).
    Q_PROPERTY(QColor fillColor READ FillColor WRITE SetFillColor)
public:
    explicit CanvasBox(QWidget* parent = nullptr, CanvasView::Clock clock = {});

    CanvasView& View() { return FView; }
    const CanvasView& View() const { return FView; }

    // The pictures shown (nil: none). The view keeps its layout; a picture of another
    // size shows centred until something lays the view out again.
    void SetPictures(const SharedPicture& result, const SharedPicture& source);
    const SharedPicture& ResultPicture() const { return FResult; }
    const SharedPicture& SourcePicture() const { return FSource; }

    QColor FillColor() const { return FFill; }
    void SetFillColor(const QColor& c) {
        FFill = c;
        update();
    }

    // ----- Commands of the window -----
    void ZoomIn();
    void ZoomOut();
    // 100 % and centred; fit and centred.
    void FullSizeAndCenter();
    void CalculateBestFitAndCenter();
    // A new picture was installed: 100 % and centred, split view off.
    void ShowNewPicture();
    // No picture: 100 %, no pan, split view off (the window's full reset).
    void Clear();
    // The split-view command; true when split view is on afterwards.
    bool ToggleSplitView();
    void SetSplitView(bool on);
    // The refit after a window resize.
    void RefitAfterResize();
    // Held zoom buttons (direction +1 in, −1 out): press, release, click.
    void ZoomButtonPressed(int direction);
    void ZoomButtonReleased(int direction);
    void ZoomButtonClicked(int direction);
    // The window lost the focus: the pan, its glide and held zoom buttons end.
    void EndPointerWork();
    // Stops every timer (window teardown).
    void StopTimers();
    // The window is going away: the display copies are released and builds still
    // running store nothing when they land.
    void CloseCopies() { FCopies->Close(); }

    // The zoom proxies and sharp copies (the window sets their hooks).
    CanvasCopies& Copies() { return *FCopies; }
    const CanvasCopies& Copies() const { return *FCopies; }
    // What the last paint pass drew for the result picture (the picture itself, its
    // zoom proxy or its sharp copy); nil before the first pass with a picture.
    const SharedPicture& DrawnResult() const { return FDrawnResult; }

    // The divider bar (child of the canvas).
    QWidget* SplitterBar() const { return FSplitterBar; }
    // True while the right button shows the source picture alone.
    bool RightPreview() const { return FRightPreview; }

    // ----- Pointer input -----
    // A press goes, first match wins: middle button recentres; the tools in slot order
    // (fine-rotation dial, text overlay, watermark); with a result picture the left
    // button pans and the right button shows the source alone until its release.
    // A move: hover over the dial, the tools' drags, hover over the overlays (which only
    // changes the cursor, so a pan pauses there), the divider drag, the pan. A release
    // ends the dial's drag alone, or else every drag. The tool is not owned; the one
    // installing it removes it (nullptr) before it goes away.
    void SetPointerTool(CanvasToolSlot slot, ICanvasPointerTool* tool) { FTools[size_t(slot)] = tool; }
    ICanvasPointerTool* PointerTool(CanvasToolSlot slot) const { return FTools[size_t(slot)]; }
    // A double click with a result picture, unless a tool keeps it: the full-screen
    // view of the result (nothing while unset). The pan its press started ends after.
    std::function<void()> FullScreenRequested;

    // Layers of a tool window open over the canvas (both painted in canvas units):
    // a live view drawn instead of the pictures (true when it drew), and guides drawn
    // over the pictures within `dest`, the paint box's clipped rectangle.
    std::function<bool(QPainter& p)> LiveLayer;
    std::function<void(QPainter& p, const QRectF& dest)> GuideLayer;
    // Draws the result picture another way into `target` (the vector view); false to
    // draw the picture itself.
    std::function<bool(QPainter& p, const QRectF& target, const SharedPicture& result)> ResultLayer;

    // The zoom percentage changed (text as "112%").
    std::function<void(const QString& text)> ZoomLabelChanged;

    // The view's timers, named as the window's: gesture end (60 ms), repaint limit
    // (16 ms), pan glide (15 ms), held zoom buttons (250 ms, then 24 ms).
    QTimer* FZoomDebounceTimer = nullptr;
    QTimer* FZoomCoalesceTimer = nullptr;
    QTimer* FPanInertiaTimer = nullptr;
    QTimer* ZoomInTimer = nullptr;
    QTimer* ZoomOutTimer = nullptr;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Paint-box point of a widget point.
    QPointF ToCanvas(QPointF widgetPoint) const { return FView.ViewportToCanvas(widgetPoint); }
    // Repaint, place the divider bar and pass on the zoom text.
    void ViewChanged();
    void PlaceSplitterBar();
    void PassZoomLabel();
    // Stops the timers whose run the view has ended.
    void SyncTimers();
    void StartGlideIfRunning();
    QTimer* RepeatTimer(int direction) const { return direction > 0 ? ZoomInTimer : ZoomOutTimer; }
    QTimer* MakeTimer(const char* name, int intervalMs);
    // The press rules, shared by a press and the second press of a double click.
    void PointerPressed(Qt::MouseButton button, QPointF p);

    CanvasView FView;
    SharedPicture FResult, FSource;
    CanvasCopies* FCopies = nullptr;
    SharedPicture FDrawnResult;
    QColor FFill;
    QWidget* FSplitterBar = nullptr;
    bool FRightPreview = false;
    std::array<ICanvasPointerTool*, kCanvasToolSlotCount> FTools{};
    QString FShownZoomLabel;
};

} // namespace tq
