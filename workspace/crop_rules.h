#pragma once
// The rules of the crop tool, in canvas units (the picture lies at the pan offset,
// `zoom` canvas units per picture pixel): the first frame, the crop rectangle in
// picture pixels, the size text, where the toolbar and the size pill go, edge drags
// and the pointer's cursor over the frame.
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <Qt>

#include <optional>

namespace tq {

// The frame the tool opens with: the picture's canvas rectangle one unit inside on
// every side, each value rounded (halves to even).
QRectF InitialCropSelection(const QRectF& pictureRect);

// The selection in picture pixels, not yet clipped: left = Trunc((x - pan x) / zoom),
// top likewise, width and height Trunc(size / zoom).
QRect CropRectInPicture(const QRectF& selection, QPointF pan, double zoom);

// The pill's text: the selection's size in picture pixels, "640 x 480" (truncated).
QString CropSizeText(QSizeF selection, double zoom);

// The toolbar's top-left: centred over the selection, 6 units above it; when that is
// above 16, at (top + 6) - |top - 6| instead.
QPointF CropToolbarPos(const QRectF& selection, QSizeF toolbar);

// The pill's top-left (pill of `pill` size): centred under the selection, 6 below it;
// inside the selection's bottom edge when it would reach below `canvasHeight`.
QPointF SizePillPos(const QRectF& selection, QSizeF pill, double canvasHeight);

enum class CropEdge { Top, Bottom, Left, Right };
// The selection with `edge` moved to the pointer coordinate `at` (y for top and
// bottom, x for left and right); none when the selection would get less than 20
// units high (top, bottom) or wide (left, right).
std::optional<QRectF> DragCropEdge(const QRectF& selection, CropEdge edge, double at);

// The cursor over the selection at `local` (relative to its top-left): a diagonal
// resize cursor within 10 units of a corner, the move cursor inside, else none.
std::optional<Qt::CursorShape> CropCursorAt(QPointF local, QSizeF size);

// The corner within 10 units of `local` (0 top-left, 1 top-right, 2 bottom-left,
// 3 bottom-right), or -1.
int CropCornerAt(QPointF local, QSizeF size);

} // namespace tq
