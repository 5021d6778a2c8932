/*
 * Computes zoom factors from clicks, wheel units and held time. The streak and the wheel remainder
 * carry over between calls; the other functions keep no state.
 */
#include "workspace/zoom_steps.h"

#include "gfx/rounding.h"

#include <algorithm>
#include <cmath>

namespace tq {

double ClampZoom(double target) {
    double z = std::max(kMinZoom, std::min(kMaxZoom, target));
    if (z > 0.995 && z < 1.005) z = 1.0;
    return z;
}

QString ZoomLabelText(double zoom) {
    return QString::number(RoundHalfEven(zoom * 100.0)) + QStringLiteral("%");
}

double ZoomStreak::NextZoomLevel(double zoom, int direction, double nowMs) {
    const int dir = direction > 0 ? 1 : -1;
    if (!FHasLastTick || dir != FZoomInputDirection || nowMs - FZoomInputLastTick > kZoomStreakMs)
        FZoomInputStreak = 1;
    else
        ++FZoomInputStreak;
    FZoomInputDirection = dir;
    FZoomInputLastTick = nowMs;
    FHasLastTick = true;
    static constexpr double kSteps[] = {0.12, 0.15, 0.18, 0.20};
    const double s = kSteps[std::min(FZoomInputStreak, 4) - 1];
    // Dividing outward makes a first step out undo a first step in exactly, apart from rounding.
    return dir > 0 ? zoom * (1.0 + s) : zoom / (1.0 + s);
}

int WheelNotches::Add(int verticalDelta) {
    // Deltas 100 and 50 give 0 and 1 steps, leaving 30; then -300 gives -2, leaving -30.
    FPending += verticalDelta;
    const int steps = FPending / kWheelNotch;  // toward zero: the rest keeps its sign
    FPending -= steps * kWheelNotch;
    return steps;
}

double ContinuousZoomFactor(double dtSeconds) {
    return std::exp(0.9 * std::clamp(dtSeconds, 0.0, 0.25));
}

} // namespace tq
