#pragma once
// Seams and observers of the speculative stroke workers, for tests and benchmarks.
#include <cstdint>
#include <functional>

namespace tq::classic {

// What one speculative layer did.
struct SpeculationLayerStats {
    float Rad = 0;
    bool TopUp = false;
    int32_t Seeds = 0;
    int32_t Workers = 0;
    int64_t Ahead = 0;  // stroke items evaluated by a worker
    int64_t Again = 0;  // worker results discarded and evaluated again
    int64_t Back = 0;   // rewinds of the issue point
    int32_t SeedsLeft = 0;  // seeds left to the sequential loop (the item array ran out)
    double Seconds = 0;     // wall time of the speculative part
    double MainCpu = 0;     // processor seconds of the layer's thread meanwhile
    double WorkerCpu = 0;   // processor seconds of the workers (their waiting included)
};

// Seams and observers for tests and benchmarks. Installed process-wide; read once at
// the start of each speculative layer.
struct SpeculationHooks {
    // Commit an item only when every issued item is evaluated (or no worker has a
    // free shadow), so that results overlapping a commit are certainly stale.
    bool HoldCommits = false;
    // Item array length in place of 2 x seeds + 4096 (when above 0).
    int32_t ItemRoom = 0;
    // Asked by a worker that has claimed item `item`: false makes it pass the item
    // over, leaving it to the layer's thread (called on the worker's thread).
    std::function<bool(int32_t item)> MayClaim;
    // Called inside a worker's evaluation of item `item` (an exception from it is a
    // failed evaluation).
    std::function<void(int32_t item)> OnWorkerPaint;
    // Called on the evaluating thread (a worker's or the layer's) for every
    // evaluation of an item.
    std::function<void(int32_t item)> OnPaint;
    // Called on the layer's thread for every cancelled item never evaluated.
    std::function<void(int32_t item)> OnDeadSkipped;
    // Called on the layer's thread at the end of every speculative layer.
    std::function<void(const SpeculationLayerStats&)> OnLayer;
};

// Installs `hooks` (nullptr removes them); the caller keeps them alive meanwhile.
void SetSpeculationHooks(const SpeculationHooks* hooks);
// The hooks installed now, or nullptr.
const SpeculationHooks* InstalledSpeculationHooks();

} // namespace tq::classic
