#pragma once
// The engine's start: called once by every program entry (the windowed program, the
// headless mode, the benchmarks) before any effect runs.
namespace tq {

// Sizes the default thread pool: at most EffectThreadCount() workers, clamped to
// 1..12, under the thread limit in force (automatic until the settings are applied).
void StartEngine();

} // namespace tq
