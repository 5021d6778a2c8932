#pragma once
// The angle rules of the fine-rotation tool: its track holds tenths of a degree
// (-1800..1800), its box the angle; the dial on the canvas turns the angle by the
// pointer's direction from the picture's centre. Angles in degrees, clockwise on
// screen positive (y down).
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <optional>

namespace tq {

inline constexpr int kFineRotTrackMin = -1800;
inline constexpr int kFineRotTrackMax = 1800;

// The angle in force: the box's value, unless its tenths differ from the track's
// value; then the track's value / 10.
double CurrentFineRotAngle(double boxValue, int trackValue);

// The track value under the pointer at `localX` on a hit area `width` wide with a
// thumb `thumb` wide (absolute mode), clamped to the track's range.
int FineRotTrackValueAt(double localX, double width, double thumb);
// Fine mode (Shift held): one tenth of a degree per unit of pointer travel.
int FineRotTrackValueFine(int startValue, double startX, double x);
// A click on the track: one unit toward the click from the thumb's centre.
int StepFineRotateTrack(int value, double x, double width, double thumb);

struct FineRotDial {
    QPointF centre;
    double radius = 0;
};
// The dial around the picture's canvas rectangle: radius Min(573 / s, Min(paint box
// sides) / 2 - 24); none below 40.
std::optional<FineRotDial> FineRotDialGeometry(const QRectF& pictureRect, QSizeF paintBox, double sceneScale);
// The handle at the track value's angle on the circle (0 degrees: right of the centre).
QPointF FineRotDialHandle(const FineRotDial& dial, int trackValue);
// Within 18 units of the handle.
bool FineRotDialHit(const FineRotDial& dial, int trackValue, QPointF p);
// The track value of a pointer dragging the handle: its direction from the centre,
// in tenths of a degree, clamped.
int FineRotDialValueAt(const FineRotDial& dial, QPointF p);

} // namespace tq
