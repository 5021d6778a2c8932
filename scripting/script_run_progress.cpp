/*
 * Turns step numbers and effect percentages into one bar value; BeginStep sets the base that
 * StepFraction then raises.
 */
#include "scripting/script_run_progress.h"

#include <algorithm>

namespace tq {

void ScriptRunProgress::BeginStep(int step, int total) {
    step_ = step;
    total_ = total;
    // Assigned without comparison, so a new step may also lower the bar.
    if (total > 0) shown_ = std::clamp(float(step - 1) / float(total) * 100.0f, 0.0f, 100.0f);
}

bool ScriptRunProgress::StepFraction(float percent) {
    if (total_ < 1 || step_ < 1 || !(percent >= 0 && percent <= 100)) return false;
    const float per = 100.0f / float(total_);
    // In step 2 of 4, 50 percent gives 12.5 + 25 = 37.5.
    const float value = percent / 100.0f * per + per * float(step_ - 1);
    if (!(value > shown_)) return false;
    shown_ = std::min(value, 100.0f);
    return true;
}

void ScriptRunProgress::Clear() {
    step_ = total_ = 0;
    shown_ = 0;
}

} // namespace tq
