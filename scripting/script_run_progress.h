#pragma once
// The progress a script run shows: each step takes an equal share of the bar; within a
// step the running effect's percentage moves the bar forward only.
namespace tq {

class ScriptRunProgress {
public:
    // Step `step` (from 1) of `total` begins: the bar shows the steps before it.
    void BeginStep(int step, int total);
    // The running effect's percentage (0..100) within the current step; true when the
    // bar moved (never back, and not before a step began).
    bool StepFraction(float percent);
    void Clear();

    float Shown() const { return shown_; }  // 0..100
    int Step() const { return step_; }
    int Total() const { return total_; }

private:
    int step_ = 0, total_ = 0;
    float shown_ = 0;
};

} // namespace tq
