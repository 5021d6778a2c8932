#pragma once
// The pulse of the text window's colour bar: each tick moves the bar's opacity 0.02
// towards its target; at 1 the target turns to 0, at 0 back to 1, so the bar fades
// in and out in halves of 50 ticks.
namespace tq {

struct CaretPulse {
    static constexpr int kIntervalMs = 50;
    static constexpr float kStep = 0.02f;

    float opacity = 0.0f;   // the bar's opacity, 0..1
    float FOpacityTarget = 1.0f;

    // A fresh start: rising from an invisible bar.
    void Start() {
        opacity = 0.0f;
        FOpacityTarget = 1.0f;
    }
    // One tick of the timer.
    void Tick();
};

} // namespace tq
