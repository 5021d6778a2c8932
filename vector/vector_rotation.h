#pragma once
// Turning the pending vector result by any angle into a new frame: points about the
// old centre onto the new one, patch boxes and masks, and the backdrop made a region
// when the new frame shows area outside the old picture. Angles in degrees, positive
// clockwise on the screen (y down).
#include "vector/vector_records.h"

#include <QByteArray>
#include <QRect>

namespace tq {

class PendingVectorResult;

// One turn from a W x H result into an NW x NH frame, in single precision.
struct VectorRotation {
    float cosA = 1, sinA = 0;
    float CX = 0, CY = 0;    // old centre
    float NCX = 0, NCY = 0;  // new centre
};
VectorRotation MakeVectorRotation(int width, int height, int newWidth, int newHeight, float angleDeg);

// The turn of p + (ax, ay), minus (bx, by).
VecPoint RotateVectorPoint(const VectorRotation& r, VecPoint p, float ax, float ay, float bx, float by);
// A fresh list (fresh loops and segments) with every point and gradient point turned.
RegionList RotateVectorRegions(const RegionList& regions, const VectorRotation& r, float ax, float ay, float bx,
                               float by);
// The smallest integer box holding the rectangle's four turned corners (each side at least 1).
QRect RotatedPatchBounds(float left, float top, float right, float bottom, const VectorRotation& r);
// The patch's mask turned into `box` (coverage outside the turned mask 0), as mask
// text; empty when the mask cannot be decoded, drawn or encoded.
QByteArray RotatePatchMask(const VectorPatch& patch, const QRect& box, const VectorRotation& r, float angleDeg);
// A corner of the new frame, turned back into the old picture, lies more than half a
// pixel outside it.
bool FrameLeavesPicture(const VectorRotation& r, int width, int height, int newWidth, int newHeight);

// Turns the pending data in place into a newWidth x newHeight frame. False, changing
// nothing, when a patch is empty or its mask cannot be turned. Takes no stamp.
bool RotateVectorResult(PendingVectorResult& result, int newWidth, int newHeight, float angleDeg);

} // namespace tq
