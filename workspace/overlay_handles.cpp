/*
 * Does the geometry for a frame that can be turned about its centre. Hit tests don't turn the
 * frame: they turn the pointer back by the frame's angle with RotatePointAround and compare it
 * with the upright corners and handles, so these must be passed in unturned. A resize uses the
 * same idea: CornerGrowth reads the drag in the frame's own axes, and PositionKeepingCorner then
 * finds where the resized box must go. The functions keep no state, so the caller holds the start
 * angle, start direction and anchor of a drag.
 */
#include "workspace/overlay_handles.h"

#include <QLineF>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tq {

namespace {
// Radians per degree: multiply to feed sin and cos, divide to bring an atan2 result back to
// degrees.
constexpr double kDegree = std::numbers::pi / 180.0;
}

// With y growing downwards a positive angle turns clockwise: (10, 0) about the origin by 90
// becomes (0, 10), which is below it.
QPointF RotatePointAround(QPointF p, QPointF centre, double angle) {
    const double c = std::cos(angle * kDegree), s = std::sin(angle * kDegree);
    const QPointF d = p - centre;
    return centre + QPointF(d.x() * c - d.y() * s, d.x() * s + d.y() * c);
}

QPointF OverlayRotHandle(const QRectF& r) { return {r.right() + 26, r.center().y()}; }
QPointF OverlayCloseHandle(const QRectF& r) { return {r.right() - 8, r.top() - 16}; }
QPointF OverlayApplyHandle(const QRectF& r) { return {r.right() + 16, r.top() - 16}; }

bool OverlayHandleHit(const QRectF& r, QPointF handle, QPointF pointer, double angle) {
    const QPointF q = RotatePointAround(pointer, r.center(), -angle);
    return QLineF(q, handle).length() < kOverlayHitRadius;
}

QPointF OverlayCorner(const QRectF& r, int corner) {
    switch (corner) {
        case 1: return r.topLeft();
        case 2: return r.topRight();
        case 3: return r.bottomLeft();
        default: return r.bottomRight();
    }
}

// The numbering makes opposite corners add up to 5, so renumbering the corners breaks this.
int OppositeCorner(int corner) { return 5 - corner; }

// Corners are tried in ascending order, so on a frame so small that hit circles overlap the lowest
// number wins, not the nearest corner.
int OverlayCornerAt(const QRectF& r, QPointF pointer, double angle) {
    const QPointF q = RotatePointAround(pointer, r.center(), -angle);
    for (int corner = 1; corner <= 4; ++corner)
        if (QLineF(q, OverlayCorner(r, corner)).length() < kOverlayHitRadius) return corner;
    return 0;
}

double OverlayCornerBase(int corner) { return corner == 1 || corner == 4 ? 45.0 : 135.0; }

Qt::CursorShape OverlayCornerCursor(double base, double angle) {
    // Resize cursors look the same after half a turn, hence four steps of 45 degrees. Base 45 at
    // angle -170 gives -125 / 45, rounded to -3; C++ keeps the sign in %, so 4 is added and k is
    // 1.
    int k = int(std::nearbyint((base + angle) / 45.0)) % 4;
    if (k < 0) k += 4;
    switch (k) {
        case 0: return Qt::SizeHorCursor;
        case 1: return Qt::SizeFDiagCursor;
        case 2: return Qt::SizeVerCursor;
        default: return Qt::SizeBDiagCursor;
    }
}

QRectF OverlayAlphaBarRect(const QRectF& r, double angle, const QRectF& view) {
    const double w = std::clamp(r.width(), 190.0, 300.0);
    const double h = 30.0;
    double left = r.center().x() - w / 2;
    double top = r.bottom() + 10;
    if (angle == 0) {
        // The right limit is applied before the left one, so in a view too narrow for the bar the
        // left margin wins.
        left = std::min(left, view.right() - 6 - w);
        left = std::max(left, view.left() + 6);
        // Without room below, the bar goes above the frame: 40 is its height of 30 plus the same
        // gap of 10.
        if (top + h > view.bottom() - 6) top = r.top() - 40;
        top = std::max(top, view.top() + 6);
    } else {
        // For a turned frame the bar's centre is tested where it appears on screen: 25 is the gap
        // of 10 plus half the height, and 21 below is that half plus the margin of 6. The result
        // itself stays in unturned coordinates.
        const QPointF centre = RotatePointAround(QPointF(r.center().x(), r.bottom() + 25), r.center(), angle);
        if (centre.y() > view.bottom() - 21) top = r.top() - 40;
    }
    return {left, top, w, h};
}

QRectF OverlayAlphaTrackRect(const QRectF& bar) {
    const double cy = bar.center().y();
    return QRectF(QPointF(bar.left() + 9, cy - 6), QPointF(bar.right() - 9, cy + 6));
}

double OverlayAlphaAt(const QRectF& bar, double x) {
    const QRectF track = OverlayAlphaTrackRect(bar);
    if (track.width() <= 0) return 1.0;
    return std::clamp((x - track.left()) / track.width(), 0.0, 1.0);
}

double PointerDirection(QPointF centre, QPointF p) {
    return std::atan2(p.y() - centre.y(), p.x() - centre.x()) / kDegree;
}

// Wrapping also absorbs the jump of atan2 at 180 degrees: a pointer going from direction 179 to
// -179 gives -358, which becomes a turn of 2.
double TurnedAngle(double startAngle, double startDirection, double direction, bool shift) {
    double a = startAngle + (direction - startDirection);
    while (a > 180) a -= 360;
    while (a <= -180) a += 360;
    a = shift ? std::nearbyint(a / 15) * 15 : std::nearbyint(a * 10) / 10;
    // Rounding may land on -180, which is the same turn as 180.
    return a <= -180 ? a + 360 : a;
}

// Averages the outward movement along both axes, so a positive result means a larger box: corner 1
// dragged by (-10, -6) on an unturned box gives 8.
double CornerGrowth(int corner, QPointF displacement, double angle) {
    const QPointF d = RotatePointAround(displacement, QPointF(0, 0), -angle);
    switch (corner) {
        case 1: return -(d.x() + d.y()) / 2;
        case 2: return (d.x() - d.y()) / 2;
        case 3: return (d.y() - d.x()) / 2;
        default: return (d.x() + d.y()) / 2;
    }
}

// Resizing moves the centre the box turns about, so the position must be worked out again from the
// new box. For a 100 x 50 box at (0, 0) turned by 90, corner 1 lands on (75, -25); an anchor at
// (30, 40) then gives (-45, 65).
QPointF PositionKeepingCorner(const QRectF& box, int corner, QPointF anchorTurned, double angle) {
    // The corner's place relative to the reference point once the box is turned about
    // its centre; the reference point is the anchor minus that.
    const QPointF turned = RotatePointAround(OverlayCorner(box, corner), box.center(), angle);
    return anchorTurned - turned;
}

// The zoom is a divisor and must be above 0. At 0.25 the step is 4, or 40 with Shift; at 3 the
// quotient rounds to 0 and is raised to 1.
int OverlayNudgeStep(double zoom, bool shift) {
    const int step = std::max(1, int(std::nearbyint(1.0 / zoom)));
    return shift ? step * 10 : step;
}

} // namespace tq
