// The crop tool's rules.
#include "workspace/crop_rules.h"

#include <cmath>

namespace tq {

namespace {

double RoundEven(double v) { return std::nearbyint(v); }  // default rounding: halves to even

} // namespace

// The four values are rounded separately, each half to the even number. A picture at (10.5, 20)
// sized 300 x 200 gives left 11.5 -> 12, top 21, width 298 and height 198.
QRectF InitialCropSelection(const QRectF& pictureRect) {
    return QRectF(RoundEven(pictureRect.left() + 1), RoundEven(pictureRect.top() + 1), RoundEven(pictureRect.width() - 2),
                  RoundEven(pictureRect.height() - 2));
}

// `zoom` must not be zero, as it divides every value. Truncation goes toward zero on both sides of
// the picture's edge: x 7 with pan 10 and zoom 2 is -1.5 and gives -1. The width comes from the
// selection's own width, not from a truncated right edge.
QRect CropRectInPicture(const QRectF& selection, QPointF pan, double zoom) {
    const int left = int(std::trunc((selection.x() - pan.x()) / zoom));
    const int top = int(std::trunc((selection.y() - pan.y()) / zoom));
    const int width = int(std::trunc(selection.width() / zoom));
    const int height = int(std::trunc(selection.height() / zoom));
    return QRect(left, top, width, height);
}

QString CropSizeText(QSizeF selection, double zoom) {
    int w, h;
    if (zoom > 0) {
        w = int(std::trunc(selection.width() / zoom));
        h = int(std::trunc(selection.height() / zoom));
    } else {
        // Without a positive zoom there is no scale to divide by, so the canvas size itself is
        // shown, rounded.
        w = int(RoundEven(selection.width()));
        h = int(RoundEven(selection.height()));
    }
    return QStringLiteral("%1 x %2").arg(w).arg(h);
}

QPointF CropToolbarPos(const QRectF& selection, QSizeF toolbar) {
    const double sy = selection.y();
    double y = sy - toolbar.height() - 6;
    // From a selection top of 6 downward this works out to a constant 12; above that it is twice
    // the top. With a toolbar 30 high, top 40 gives 4, which is under 16, so y becomes 46 - 34 =
    // 12; top 3 gives 9 - 3 = 6.
    if (y < 16) y = (sy + 6) - std::abs(sy - 6);
    return QPointF(selection.x() + (selection.width() - toolbar.width()) / 2, y);
}

QPointF SizePillPos(const QRectF& selection, QSizeF pill, double canvasHeight) {
    double y = selection.bottom() + 6;
    if (y + pill.height() > canvasHeight) y = selection.bottom() - pill.height() - 6;
    return QPointF(selection.x() + (selection.width() - pill.width()) / 2, y);
}

std::optional<QRectF> DragCropEdge(const QRectF& selection, CropEdge edge, double at) {
    QRectF r = selection;
    switch (edge) {
        case CropEdge::Top: r.setTop(at); break;
        case CropEdge::Bottom: r.setBottom(at); break;
        case CropEdge::Left: r.setLeft(at); break;
        case CropEdge::Right: r.setRight(at); break;
    }
    const bool vertical = edge == CropEdge::Top || edge == CropEdge::Bottom;
    // Only the dragged dimension is tested. The opposite edge stays put, so an edge pulled past it
    // makes a negative size, which is refused here too. With the bottom at 200, a top of 180 is
    // kept and 185 is not.
    if ((vertical ? r.height() : r.width()) < 20) return std::nullopt;
    return r;
}

int CropCornerAt(QPointF local, QSizeF size) {
    const QPointF corners[] = {{0, 0}, {size.width(), 0}, {0, size.height()}, {size.width(), size.height()}};
    for (int i = 0; i < 4; ++i) {
        const QPointF d = local - corners[i];
        // Squared distances spare the root: (6, 8) gives 36 + 64 = 100 and still hits. In a small
        // frame where corner zones overlap, the lowest index wins.
        if (d.x() * d.x() + d.y() * d.y() <= 100) return i;
    }
    return -1;
}

std::optional<Qt::CursorShape> CropCursorAt(QPointF local, QSizeF size) {
    // Corners come before the inside test, so a point slightly outside the frame can still get a
    // resize cursor.
    switch (CropCornerAt(local, size)) {
        case 0:
        case 3: return Qt::SizeFDiagCursor;
        case 1:
        case 2: return Qt::SizeBDiagCursor;
        default: break;
    }
    if (local.x() >= 0 && local.x() <= size.width() && local.y() >= 0 && local.y() <= size.height())
        return Qt::SizeAllCursor;
    return std::nullopt;
}

} // namespace tq
