// The fine-rotation tool's angle rules.
#include "workspace/fine_rotation_rules.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tq {

namespace {

// Halves go to the even number under the default rounding mode: 2.5 gives 2, 3.5 gives 4.
int RoundEven(double v) { return int(std::nearbyint(v)); }
int ClampTrack(int v) { return std::clamp(v, kFineRotTrackMin, kFineRotTrackMax); }

} // namespace

double CurrentFineRotAngle(double boxValue, int trackValue) {
    // The box can hold finer steps than the track. Box 12.34 with track 123 agrees in tenths and
    // stays 12.34; once the track moves to 130, the angle is 13.0.
    if (RoundEven(boxValue * 10) != trackValue) return trackValue / 10.0;
    return boxValue;
}

int FineRotTrackValueAt(double localX, double width, double thumb) {
    // The thumb's centre travels only width - thumb; the minimum of 1 avoids dividing by zero when
    // the thumb fills the track. Width 220, thumb 20 and pointer 60 give t = 50 / 200 = 0.25, so
    // -900.
    const double usable = std::max(1.0, width - thumb);
    const double t = std::clamp((localX - thumb / 2) / usable, 0.0, 1.0);
    return ClampTrack(RoundEven(kFineRotTrackMin + t * (kFineRotTrackMax - kFineRotTrackMin)));
}

int FineRotTrackValueFine(int startValue, double startX, double x) {
    return ClampTrack(startValue + RoundEven(x - startX));
}

int StepFineRotateTrack(int value, double x, double width, double thumb) {
    const double span = kFineRotTrackMax - kFineRotTrackMin;
    // The inverse of FineRotTrackValueAt: value 0 on width 220 with thumb 20 is centred at 110. A
    // click exactly there steps up.
    const double thumbCentre = std::max(0.0, width - thumb) * (value - kFineRotTrackMin) / span + thumb / 2;
    return ClampTrack(x < thumbCentre ? value - 1 : value + 1);
}

std::optional<FineRotDial> FineRotDialGeometry(const QRectF& pictureRect, QSizeF paintBox, double sceneScale) {
    // A scale that is not positive counts as 1. An 800 x 600 box then gives min(573, 276) = 276,
    // while a box side of 120 gives 36 and no dial.
    const double s = sceneScale > 0 ? sceneScale : 1.0;
    const double radius = std::min(573 / s, std::min(paintBox.width(), paintBox.height()) / 2 - 24);
    if (radius < 40) return std::nullopt;
    return FineRotDial{pictureRect.center(), radius};
}

QPointF FineRotDialHandle(const FineRotDial& dial, int trackValue) {
    const double theta = trackValue / 10.0 * std::numbers::pi / 180;
    // With y pointing down, a growing angle turns clockwise: value 900 puts the handle straight
    // below the centre.
    return dial.centre + dial.radius * QPointF(std::cos(theta), std::sin(theta));
}

bool FineRotDialHit(const FineRotDial& dial, int trackValue, QPointF p) {
    const QPointF d = p - FineRotDialHandle(dial, trackValue);
    return d.x() * d.x() + d.y() * d.y() <= 18.0 * 18.0;
}

int FineRotDialValueAt(const FineRotDial& dial, QPointF p) {
    // atan2 yields -180 to 180 degrees, which matches the track's range; the sign changes where
    // the pointer crosses the line left of the centre.
    const double angle = std::atan2(p.y() - dial.centre.y(), p.x() - dial.centre.x()) * 180 / std::numbers::pi;
    return ClampTrack(RoundEven(angle * 10));
}

} // namespace tq
