/*
 * Keeps recent pan steps in a ring and turns them into a release velocity, which
 * GlideStartVelocity filters and GlideDistance turns into an eased path. A press or an earlier
 * step must have set the time before a step can be stored.
 */
#include "workspace/pan_samples.h"

#include <algorithm>
#include <cmath>

namespace tq {

void PanSamples::ResetPanSamples() {
    FSamples = {};
    FPanSampleNext = 0;
    FPanMoveTick.reset();
}

void PanSamples::RecordPanSample(QPointF delta, double nowMs) {
    if (FPanMoveTick) {
        FSamples[FPanSampleNext] = Entry{delta, nowMs - *FPanMoveTick, true};
        FPanSampleNext = (FPanSampleNext + 1) % kSize;
    }
    FPanMoveTick = nowMs;
}

QPointF PanSamples::PanReleaseVelocity(double nowMs) const {
    QPointF v(0, 0);
    if (!FPanMoveTick) return v;
    double age = nowMs - *FPanMoveTick;
    if (age > kPanVelocityWindowMs) return v;
    QPointF sum(0, 0);
    int taken = 0;
    for (int i = 1; i <= kSize; ++i) {
        // Walks back from the newest entry; adding kSize keeps the index from going negative.
        const Entry& e = FSamples[(FPanSampleNext - i + kSize) % kSize];
        if (!e.used) break;
        if (taken > 0 && age + e.dt > kPanVelocityWindowMs) break;
        sum += e.d;
        age += e.dt;
        ++taken;
        // Guards the division when step and release share one time. With a rest of 10 ms, a step
        // of 20 units in 10 ms gives 1 unit/ms; an earlier 40 units in 10 ms raises it to 60 / 30
        // = 2, which wins.
        if (age > 0) {
            const QPointF candidate = sum / age;
            if (QPointF::dotProduct(candidate, candidate) > QPointF::dotProduct(v, v)) v = candidate;
        }
    }
    return v;
}

std::optional<QPointF> GlideStartVelocity(QPointF v) {
    const double speed = std::hypot(v.x(), v.y());
    if (speed < kPanGlideMinSpeed) return std::nullopt;
    if (speed > kPanGlideMaxSpeed) v *= kPanGlideMaxSpeed / speed;
    return v;
}

// The speed is v0 times (1 - t) squared, so the glide starts at exactly v0 and ends at rest. A v0
// of 1.5 covers 437.5 units by 500 ms and 500 in all.
QPointF GlideDistance(QPointF v0, double elapsedMs) {
    const double t = std::clamp(elapsedMs / kPanGlideMs, 0.0, 1.0);
    const double u = 1.0 - t;
    return v0 * (kPanGlideMs * (1.0 - u * u * u) / 3.0);
}

} // namespace tq
