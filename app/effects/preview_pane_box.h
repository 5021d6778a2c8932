#pragma once
// The preview pane of the main window: the square in the right-hand panel that shows
// one region of the source picture at the pane's own zoom. The user drags the region
// with the left button and zooms it with the wheel or the zoom pill (zoom out, the zoom
// percentage, zoom in) that shows while the pointer is over it. While an effect preview
// runs, the engine's pictures replace the drawn region and a progress ring circles the
// percentage label.
//
// The region rules live in PreviewPane; this widget draws, turns input into the
// model's calls and reports each reaction (`Reacted`) so that the window can bump its
// preview generation, run its timers and copy the zoom and start into its fields.
#include "gfx/image.h"
#include "workspace/preview_pane.h"

#include <QImage>
#include <QWidget>

#include <cstdint>
#include <functional>

class QLabel;
class QGraphicsOpacityEffect;

namespace tq {

class PreviewPaneBox : public QWidget {
    Q_OBJECT
public:
    using Clock = std::function<int64_t()>;  // millisecond tick
    // `clock` defaults to a monotonic millisecond clock.
    explicit PreviewPaneBox(QWidget* parent = nullptr, Clock clock = {});

    PreviewPane& Pane() { return FPane; }
    const PreviewPane& Pane() const { return FPane; }

    // The window's pictures: the result's size bounds the region, the source's pixels
    // are drawn. Nothing is redrawn here.
    void SetPictures(const SharedPicture& result, const SharedPicture& source);
    // A picture was opened: the region starts at half the picture minus `inset` on each
    // axis, at 100 %, clamped into the picture; the pane shows it.
    void ShowNewPicture(int inset);
    // Clamps the region and draws the source picture's region into the whole pane
    // (DrawZoomedPreview). Nothing without a result picture.
    void DrawZoomedPreview();
    // Shows `picture` in the pane as it is (the empty-pane picture, an effect preview).
    void ShowPicture(const QImage& picture);
    // What the pane shows now, pane-sized (before the frame decoration).
    const QImage& Shown() const { return FShown; }

    // The zoom pill's parts.
    QLabel* PercentLabel() const { return FPercent; }
    QWidget* ZoomPill() const { return FPill; }
    QLabel* ZoomInIcon() const { return FZoomIn; }
    QLabel* ZoomOutIcon() const { return FZoomOut; }
    QLabel* ZoomText() const { return FZoomText; }
    double PillOpacity() const;

    // The running preview's percentage (ProgressPercent); the ring shows between 0 and 100.
    std::function<int()> ProgressPercent;

signals:
    // An input on the pane changed the model; the window does the rest of the reaction.
    void Reacted(const tq::PreviewReaction& reaction);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QSize ResultSize() const;
    void Apply(const PreviewReaction& reaction);
    void SetPillOpacity(double opacity);
    const QImage& Decoration();

    PreviewPane FPane;
    Clock FClock;
    SharedPicture FResult, FSource;
    QImage FShown;
    QImage FDecoration;  // inner shadow and rounded corners, cached per size and theme
    bool FDecorationLight = false;
    QLabel* FPercent = nullptr;
    QWidget* FPill = nullptr;
    QGraphicsOpacityEffect* FPillOpacity = nullptr;
    QLabel* FZoomIn = nullptr;
    QLabel* FZoomOut = nullptr;
    QLabel* FZoomText = nullptr;
};

} // namespace tq
