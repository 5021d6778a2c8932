#pragma once
// The rules both canvas overlays (the text and the watermark) share: the handles
// beside the frame (rotate, close, apply), hit tests in the overlay's turned frame,
// the corner cursors, the opacity bar, turning by the rotate handle, resizing by a
// corner with the opposite corner kept in place, and the arrow-key step.
//
// Frames are in canvas units unless said otherwise; angles are degrees, turning
// clockwise on screen (y grows downwards). Corners are numbered 1 top-left,
// 2 top-right, 3 bottom-left, 4 bottom-right.
#include <QPointF>
#include <QRectF>
#include <Qt>

namespace tq {

// `p` turned by `angle` degrees about `centre`.
QPointF RotatePointAround(QPointF p, QPointF centre, double angle);

QPointF OverlayRotHandle(const QRectF& r);    // (right + 26, centre y)
QPointF OverlayCloseHandle(const QRectF& r);  // (right - 8, top - 16)
QPointF OverlayApplyHandle(const QRectF& r);  // (right + 16, top - 16)

// Radius of a handle's hit area and of a corner's.
inline constexpr double kOverlayHitRadius = 12.0;

// The pointer, turned back by -angle about the centre of r, lies closer than 12 units
// to the (unturned) handle point.
bool OverlayHandleHit(const QRectF& r, QPointF handle, QPointF pointer, double angle);

// The corner (1..4) within 12 units of the pointer in the frame's unturned space, or 0.
int OverlayCornerAt(const QRectF& r, QPointF pointer, double angle);
// The point of corner 1..4 of r.
QPointF OverlayCorner(const QRectF& r, int corner);
// The corner across from `corner` (1<->4, 2<->3).
int OppositeCorner(int corner);

// The resize cursor of a corner whose direction is `base` (45 for corners 1 and 4,
// 135 for 2 and 3) on an overlay turned by `angle`: k = Round((base + angle) / 45)
// mod 4 made non-negative; 0 horizontal, 1 diagonal "\", 2 vertical, 3 diagonal "/".
Qt::CursorShape OverlayCornerCursor(double base, double angle);
// The base direction of corner 1..4.
double OverlayCornerBase(int corner);

// The opacity bar under (or above) frame r in the overlay's frame, kept inside the
// visible part `view` of the canvas (6-unit margin) as the overlay allows.
QRectF OverlayAlphaBarRect(const QRectF& r, double angle, const QRectF& view);
// The bar's track: inset 9 units left and right, 12 units high about its centre.
QRectF OverlayAlphaTrackRect(const QRectF& bar);
// The opacity at x on the bar: clamp((x - track left) / track width, 0, 1), 1 for a
// track without width.
double OverlayAlphaAt(const QRectF& bar, double x);

// Direction of `p` seen from `centre`, degrees (atan2).
double PointerDirection(QPointF centre, QPointF p);
// The angle while turning: start angle + (direction now - direction at the press),
// brought into (-180, 180]; with Shift in 15-degree steps, else in tenths.
double TurnedAngle(double startAngle, double startDirection, double direction, bool shift);

// The growth of a box dragged by `corner` for a pointer displacement (dx, dy) turned
// back by -angle: corner 1 -(dx + dy) / 2, 2 (dx - dy) / 2, 3 (dy - dx) / 2,
// 4 (dx + dy) / 2.
double CornerGrowth(int corner, QPointF displacement, double angle);

// Where the reference point of a box goes so that its corner `corner` lands on
// `anchorTurned` once the box is turned by `angle` about its centre. `box` is the
// box relative to the reference point (the text's baseline start, the watermark's
// top-left).
QPointF PositionKeepingCorner(const QRectF& box, int corner, QPointF anchorTurned, double angle);

// The arrow-key step in picture pixels at `zoom`: Round(1 / zoom), at least 1; ten
// times that with Shift.
int OverlayNudgeStep(double zoom, bool shift);

} // namespace tq
