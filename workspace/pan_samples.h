#pragma once
// The pointer movements of a pan and the glide they leave: a ring of the last 64 pan
// steps, the release velocity taken from it, and the eased glide distance. Times are
// milliseconds of a monotonic clock; velocities are canvas units per millisecond.
#include <QPointF>

#include <array>
#include <optional>

namespace tq {

// The release velocity looks back at most this far (milliseconds).
constexpr double kPanVelocityWindowMs = 350.0;
// Glides slower than this (units/ms) do not start; faster ones are cut to the maximum.
constexpr double kPanGlideMinSpeed = 0.05;
constexpr double kPanGlideMaxSpeed = 1.5;
// A glide lasts one second.
constexpr double kPanGlideMs = 1000.0;

class PanSamples {
public:
    static constexpr int kSize = 64;

    // Empties the ring and forgets the last step's time.
    void ResetPanSamples();
    // Marks the time a pan starts (the press), so the first step has an interval.
    void MarkPress(double nowMs) { FPanMoveTick = nowMs; }
    // Appends one step with the time since the previous step or the press (none is
    // written before a press or step was marked); the oldest of 64 is overwritten.
    void RecordPanSample(QPointF delta, double nowMs);
    // The fastest average velocity over the windows that end at `nowMs` (the release)
    // and reach back at most 350 ms, the rest before the release counting in each;
    // the newest step is always taken. Zero when the pointer rested over 350 ms.
    QPointF PanReleaseVelocity(double nowMs) const;

private:
    struct Entry {
        QPointF d;
        double dt = 0;
        bool used = false;
    };
    std::array<Entry, kSize> FSamples{};
    int FPanSampleNext = 0;
    std::optional<double> FPanMoveTick;
};

// The glide's start velocity for a release velocity: none below 0.05 units/ms,
// otherwise at most 1.5 units/ms in the same direction.
std::optional<QPointF> GlideStartVelocity(QPointF releaseVelocity);

// Distance the glide has covered `elapsedMs` after its start with start velocity v0:
// a cubic ease-out, v0 × 1000 × (1 − (1 − t)³) / 3 with t = elapsed / 1000 (at most 1).
QPointF GlideDistance(QPointF v0, double elapsedMs);

} // namespace tq
