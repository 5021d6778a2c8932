#pragma once
// The interactive effect run: a live preview of the visible crop or a full run on the
// whole picture, each on a worker thread, handed back to the main window.
#include "engine/effect_host.h"

#include <atomic>
#include <mutex>

namespace tq {

// Main thread only; returns at once.
void ProcessEffect(int effectNumber, int p1, int p2, int p3, int p4, int p5, bool preview);

void SetLastEffect(int effectNumber, int p1, int p2, int p3, int p4, int p5);
int LastEffectNumber();
EffectParams LastEffectParams();

// The picture extent a preview crops for a display of `display` pixels at `zoom`
// (above 0): each side Round(display side / zoom).
QSize PreviewCropExtent(QSize display, double zoom);

// Called just before the routine: a full run waits (at most 3000 ms) for previews
// inside their routines; then the calling thread's run generator is seeded (the
// fixed seed when configured, else the next state of the process generator) and
// installed for the thread until the next PrepareEffectRun or EndEffectRun.
void PrepareEffectRun(bool preview);
void EndEffectRun();

// Number of previews inside their routine.
extern std::atomic<int> RunningPreviewCount;
// Cleared at the start of every full run; set by effects that put a first picture on screen.
extern std::atomic<bool> RunDisplayStarted;

std::recursive_mutex& EffectRunLock();
// Sets EffectsClosing: full runs that have not started their routine keep the picture as is.
void AbortProcessing();
bool EffectsClosing();

// A full run has taken the running state and not yet installed or dropped its
// result. An effect ends its progress (the "done" 101) from inside its routine, before
// the texture is laid over and the result installed: while this holds, that end of
// progress must not end the running state; the run ends it itself after the install.
bool FullRunResultPending();

// Engine workers still running (for a bounded join at shutdown).
int ActiveEffectWorkers();
// Waits until no worker runs or `timeoutMs` passed, serving main-thread hand-overs
// meanwhile when called on the main thread. Returns true when none runs.
bool WaitForEffectWorkers(int timeoutMs);

// The preview-wait clock (milliseconds); tests may replace it.
void SetPreviewWaitClockForTesting(qint64 (*clock)(), void (*sleep1ms)());

} // namespace tq
