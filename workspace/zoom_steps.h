#pragma once
// The zoom factor's own rules, apart from any view: its limits and the snap to 100 %,
// the discrete steps that grow with quick repetition, the wheel's notches and the
// continuous zoom of a held button. Ticks are milliseconds of a monotonic clock.
#include <QString>

namespace tq {

constexpr double kMinZoom = 0.1;
constexpr double kMaxZoom = 10.0;
// Steps closer together than this (milliseconds) belong to one streak.
constexpr double kZoomStreakMs = 700.0;
// Wheel units of one notch; one zoom step per notch.
constexpr int kWheelNotch = 120;

// The zoom within 0.1..10; within half a percent of 100 % it is exactly 1.
double ClampZoom(double target);

// "112%": the zoom in whole percent (halves to even) followed by "%".
QString ZoomLabelText(double zoom);

// Discrete zoom steps. Every step counts (a wheel event of two notches is two steps):
// the first step of a streak multiplies by 1.12, the second by 1.15, the third by
// 1.18 and every further one by 1.20 (or divides, outward). A change of direction or
// more than 700 ms since the previous step starts a new streak.
class ZoomStreak {
public:
    // The zoom after one step from `zoom` in `direction` (+1 in, otherwise out) at `nowMs`.
    double NextZoomLevel(double zoom, int direction, double nowMs);
    int Streak() const { return FZoomInputStreak; }

private:
    double FZoomInputLastTick = 0;
    bool FHasLastTick = false;
    int FZoomInputStreak = 0;
    int FZoomInputDirection = 0;
};

// Vertical wheel deltas add up; each full 120 units in one direction is one step.
// The rest is kept for the next event, so a fine-grained wheel or a touchpad zooms
// once per 120 units however the units arrive. An event without vertical delta does
// nothing.
class WheelNotches {
public:
    // The number of steps this delta completes: positive in, negative out.
    int Add(int verticalDelta);
    int Pending() const { return FPending; }
    void Reset() { FPending = 0; }

private:
    int FPending = 0;
};

// Held zoom button: the factor of one continuous step after `dtSeconds` since the
// previous one (clamped to 0..0.25 s): e^(0.9 dt), about 2.46 per second of holding.
double ContinuousZoomFactor(double dtSeconds);

} // namespace tq
