#pragma once
// The window's run state, shared with the effect engine and the workers: the effect
// (or frame operation) that runs, the preview generation, the cancel flag, the
// progress, the background jobs a close waits for, scripts and batches. Workers read
// and write the atomic fields; the others belong to the main thread.
#include <atomic>
#include <cstdint>
#include <functional>

namespace tq {

struct RunState {
    std::atomic<int> currentEffectNumber{-1};  // -1 when idle
    std::atomic<int> previewGeneration{0};
    std::atomic<bool> cancel{false};
    bool closeRequested = false;               // a close waits for the work to end
    std::atomic<int> progressPercent{0};
    std::atomic<int> backgroundWorkers{0};
    std::atomic<bool> scriptRunning{false};
    std::atomic<bool> batchRunning{false};
    std::atomic<bool> destroying{false};       // the window is being torn down
    // The number of the latest run that took the running state.
    std::atomic<uint64_t> runSerial{0};
    // Told after a counted background job ended (the window closes if it waited).
    std::function<void()> workEnded;

    bool IsEffectRunning() const { return currentEffectNumber.load() != -1; }
    // An effect, a script or a counted background job.
    bool IsBackgroundWorkRunning() const {
        return IsEffectRunning() || scriptRunning.load() || backgroundWorkers.load() > 0;
    }
    // Any of those or a batch.
    bool IsAnyWorkRunning() const { return IsBackgroundWorkRunning() || batchRunning.load(); }
    // A run taking the running state gets a new serial: messages of earlier runs that
    // arrive late are told apart by it.
    void SetCurrentEffectNumber(int number) {
        if (number != -1 && currentEffectNumber.load() == -1) ++runSerial;
        currentEffectNumber = number;
    }
    void BeginBackgroundWorker() { ++backgroundWorkers; }
    void EndBackgroundWorker() {
        if (backgroundWorkers.load() > 0) --backgroundWorkers;
        if (workEnded) workEnded();
    }
};

} // namespace tq
