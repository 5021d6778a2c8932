#include "workspace/caret_pulse.h"

#include <algorithm>

namespace tq {

void CaretPulse::Tick() {
    const float next = FOpacityTarget > opacity ? opacity + kStep : opacity - kStep;
    opacity = std::clamp(next, 0.0f, 1.0f);
    // The float steps never land exactly on the ends; the last step is clamped onto them.
    if (FOpacityTarget >= 1.0f && opacity >= 1.0f - kStep / 4) {
        opacity = 1.0f;
        FOpacityTarget = 0.0f;
    } else if (FOpacityTarget <= 0.0f && opacity <= kStep / 4) {
        opacity = 0.0f;
        FOpacityTarget = 1.0f;
    }
}

} // namespace tq
