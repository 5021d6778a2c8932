#pragma once
// The side panels' typed numbers: read as typed (a point is the decimal separator,
// whatever the box has accepted so far) and held in their ranges, so that no value
// outside them reaches the framing or the texture overlay (a scale of 0 would divide
// by zero).
#include <QString>

namespace tq {

constexpr double kMarginMin = 0, kMarginMax = 2500;
constexpr double kStrengthMin = 0, kStrengthMax = 100;
constexpr double kTextureScaleMin = 0.1, kTextureScaleMax = 10;

// `text` read with the point as decimal separator; `fallback` when it is no number.
double TypedNumber(const QString& text, double fallback);
double HeldMargin(double value);
double HeldStrength(double value);
double HeldTextureScale(double value);

} // namespace tq
