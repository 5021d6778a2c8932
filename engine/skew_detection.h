#pragma once
// Measures how far the content of a photograph is turned away from the upright,
// from its long nearly horizontal and nearly vertical straight edges.
#include "gfx/image.h"

#include <vector>

namespace tq {

// One straight segment of a family (near-vertical or near-horizontal).
struct Seg {
    float Dev;     // degrees off the family's axis, positive when turned clockwise
    float Pos;     // centre relative to the picture centre across the axis, pixels
    float Weight;  // length in pixels
};

// Robust fit of one family: Dev as a straight line over Pos, with outliers damped;
// Angle is the line's value at the picture centre (Pos = 0). False when there is no
// segment or no positive total weight.
bool FitSegments(const Seg* segments, int count, float& angle, float& weight, float& spread);
inline bool FitSegments(const std::vector<Seg>& segments, float& angle, float& weight, float& spread) {
    return FitSegments(segments.data(), static_cast<int>(segments.size()), angle, weight, spread);
}

// The skew of the picture's content in degrees, positive when turned clockwise on
// the screen: RotateImageFine by the negated value straightens it. 0 when the
// picture is straight or no reliable measurement is possible.
float DetectSkewAngle(const SharedPicture& image);

} // namespace tq
