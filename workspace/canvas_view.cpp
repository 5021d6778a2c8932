// The canvas view's geometry: where the picture lies, the paint-box size, fitting,
// 100 % and centring.
#include "workspace/canvas_view.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace tq {

namespace {

double SteadyMs() {
    using namespace std::chrono;
    // The clock's epoch is arbitrary, so only differences between two readings mean anything.
    // Changes to the system time do not disturb them.
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

CanvasView::CanvasView(QSizeF viewportSize, Clock clock)
    : FClock(clock ? std::move(clock) : Clock(SteadyMs)),
      FViewportSize(viewportSize),
      FPaintBoxSize(viewportSize) {
    FDividerX = viewportSize.width() / 2.0;
}

// Pan, zoom and the laid-out size stay untouched. A new picture of the same size thus keeps its
// place, while one of another size is shown centred until the next layout.
void CanvasView::SetPictures(std::optional<QSize> result, std::optional<QSize> source) {
    FResultSize = result;
    FSourceSize = source;
}

QRectF CanvasView::ImageScreenRect() const {
    if (!FResultSize) return QRectF();
    const double w = FResultSize->width() * FZoomFactor;
    const double h = FResultSize->height() * FZoomFactor;
    // FPanOffset is valid only for the size it was laid out for. Otherwise, with an 800 x 600
    // viewport at (0, 0), a 400 x 200 picture at zoom 1 appears at (200, 200).
    if (FLayoutImgW != FResultSize->width() || FLayoutImgH != FResultSize->height()) {
        // Laid out for another picture size: shown centred in the visible area.
        return QRectF((FViewportSize.width() - w) / 2.0 + FViewportPos.x(),
                      (FViewportSize.height() - h) / 2.0 + FViewportPos.y(), w, h);
    }
    return QRectF(FPanOffset.x(), FPanOffset.y(), w, h);
}

QPointF CanvasView::ImageOrigin() const {
    return FResultSize ? ImageScreenRect().topLeft() : FPanOffset;
}

QRectF CanvasView::SourceScreenRect() const {
    const QRectF r = ImageScreenRect();
    if (!FSourceSize) return r;
    QRectF s(0, 0, FSourceSize->width() * FZoomFactor, FSourceSize->height() * FZoomFactor);
    // Sharing the centre makes pictures of different sizes overlap evenly: a 200 x 100 source over
    // a 400 x 200 result at (0, 0), zoom 1, starts at (100, 50).
    s.moveCenter(r.center());
    return s;
}

QPointF CanvasView::PictureToCanvas(QPointF p) const { return ImageOrigin() + p * FZoomFactor; }

QPointF CanvasView::CanvasToPicture(QPointF c) const { return (c - ImageOrigin()) / FZoomFactor; }

void CanvasView::UpdatePaintBoxSize() {
    if (!FResultSize) return;
    const double zw = std::floor(FResultSize->width() * FZoomFactor);
    const double zh = std::floor(FResultSize->height() * FZoomFactor);
    FPaintBoxSize = QSizeF(std::max(zw, FViewportSize.width()), std::max(zh, FViewportSize.height()));
    // A picture zoomed to 1500 wide in an 800 wide viewport allows scroll positions 0 to 700. For
    // a narrower picture the inner max keeps the upper bound at 0, as std::clamp needs bounds in
    // order.
    FViewportPos.setX(std::clamp(FViewportPos.x(), 0.0, std::max(0.0, zw - FViewportSize.width())));
    FViewportPos.setY(std::clamp(FViewportPos.y(), 0.0, std::max(0.0, zh - FViewportSize.height())));
}

void CanvasView::MaterialiseLayout() {
    if (!FResultSize) return;
    // This must come before the two size fields are set: once they match the picture,
    // ImageScreenRect returns the old FPanOffset instead of the centred place.
    FPanOffset = ImageScreenRect().topLeft();
    FLayoutImgW = FResultSize->width();
    FLayoutImgH = FResultSize->height();
}

void CanvasView::RedrawCanvas() {
    if (Repaint) Repaint();
    if (ManualBrushUpdatePan) ManualBrushUpdatePan();
}

void CanvasView::CalculateBestFitAndCenter() {
    if (!FResultSize) return;
    const double w = FResultSize->width();
    const double h = FResultSize->height();
    if (w <= 0 || h <= 0) return;
    // The smaller ratio lets both sides fit: 1600 x 900 in 800 x 600 gives min(0.5, 0.667) = 0.5,
    // and the pan offset below becomes (0, 75).
    const double z = std::clamp(std::min(FViewportSize.width() / w, FViewportSize.height() / h),
                                kMinZoom, kMaxZoom);
    FPanOffset = QPointF((FViewportSize.width() - w * z) / 2.0, (FViewportSize.height() - h * z) / 2.0);
    FZoomFactor = z;
    FLayoutImgW = FResultSize->width();
    FLayoutImgH = FResultSize->height();
    // Comes after the new zoom is stored, because the paint box is sized from FZoomFactor.
    UpdatePaintBoxSize();
    ZoomLabel = ZoomLabelText(z);
    RedrawCanvas();
}

void CanvasView::FullSizeAndCenter() {
    if (!FResultSize) return;
    const double w = FResultSize->width();
    const double h = FResultSize->height();
    FPanOffset = QPointF((FViewportSize.width() - w) / 2.0, (FViewportSize.height() - h) / 2.0);
    FZoomFactor = 1.0;
    FLayoutImgW = FResultSize->width();
    FLayoutImgH = FResultSize->height();
    UpdatePaintBoxSize();
    ZoomLabel = ZoomLabelText(1.0);
    // The manual-brush panel follows too: it lies over the canvas and maps its strokes
    // with this view's zoom and pan.
    RedrawCanvas();
}

void CanvasView::CenterImageInPaintBox() {
    if (!FResultSize) return;
    // Relies on FPaintBoxSize being current for this zoom. A side larger than the viewport then
    // gets an offset of about 0, a smaller one is centred.
    FPanOffset = QPointF((FPaintBoxSize.width() - FResultSize->width() * FZoomFactor) / 2.0,
                         (FPaintBoxSize.height() - FResultSize->height() * FZoomFactor) / 2.0);
    FLayoutImgW = FResultSize->width();
    FLayoutImgH = FResultSize->height();
    RedrawCanvas();
}

// The fit reads the stored viewport size, so SetViewportSize has to be called first. Without a
// picture only the repaint has an effect.
void CanvasView::RefitAfterResize() {
    if (FResultSize) {
        CalculateBestFitAndCenter();
        UpdateDivider();
    }
    UpdatePaintBoxSize();
    if (Repaint) Repaint();
}

} // namespace tq
