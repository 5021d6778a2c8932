#pragma once
// Speculative stroke evaluation for one layer of small strokes. The layer's thread
// issues the strokes of the coming seeds in their sequential order as items; worker
// threads evaluate them ahead of time on shadow painters that share the canvas; the
// layer's thread commits the items strictly in issue order. Before a worker's result
// is committed, the canvas tiles its evaluation read are checked against the strokes
// committed since it began; a stale result is evaluated again on the main painter.
// A seed whose need a pending stroke could change is issued with a marker that
// re-takes the decision at commit time; when it changes, everything issued after it
// is cancelled and issuing restarts at that seed with the generator restored. The
// picture is therefore the sequential one for any number of workers and any timing.
//
// Ordering: an item's fields are written before the atomic increment of the item
// count publishes it; a worker's evaluation is visible to the commit that sees its
// state 2; the commit counter is raised (release) after a stroke's pixels and tile
// marks are written, and an evaluation reads it (acquire) before it reads the canvas.
#include "effects/classic/cp_random.h"
#include "effects/classic/painter.h"
#include "effects/classic/stroke_call.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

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

// One item of the issued sequence: a seed marker or a stroke.
struct SpecItem {
    bool IsSeed = false;
    bool Need = false;               // marker: the seed needed paint when issued
    std::atomic<bool> Dead{false};   // cancelled by a rewind
    int32_t SX = 0, SY = 0, SK = 0;  // marker: seed pixel and index
    CPRandom SRnd;                   // marker: the layer generator before the seed
    StrokeCall Call;                 // stroke
    int32_t MX0 = 0, MY0 = 0, MX1 = 0, MY1 = 0;  // stroke: influence box, inclusive
    std::atomic<int32_t> State{0};  // 0 free, 1 being evaluated, 2 evaluated, 3 cancelled unevaluated
    int32_t Who = 0;                // shadow slot that evaluated it, or -1
    int32_t C0 = 0;                 // commit count when the evaluation began / the marker was issued
    bool Kept = false;
    bool Failed = false;  // the worker's evaluation raised an exception
};

// The shared state of one speculative layer.
class SpecRun {
public:
    SpecRun(int32_t items, int32_t w, int32_t h, int32_t slotCount, const SpeculationHooks* hooks);
    SpecRun(const SpecRun&) = delete;
    SpecRun& operator=(const SpecRun&) = delete;

    // Evaluates item i on painter s; who: the shadow slot, or -1 for the main painter.
    void Paint(Painter& s, int32_t who, int32_t i);

    const int32_t Capacity;
    std::unique_ptr<SpecItem[]> Items;
    const int32_t TilesW;
    std::vector<int32_t> LastW;  // per tile: number of the last commit that wrote it, -1 none
    std::atomic<int32_t> NItems{0}, NLaid{0}, Claim{0}, Quit{0};
    std::unique_ptr<std::atomic<int32_t>[]> Busy;  // per shadow slot
    const SpeculationHooks* Hooks;
};

// The worker threads of one run; its destructor tells them to quit and joins them,
// so leaving the layer by an exception leaves nothing running.
class SpecWorkers {
public:
    SpecWorkers(SpecRun& run, std::vector<Painter*> shadows, int32_t count);
    ~SpecWorkers();
    SpecWorkers(const SpecWorkers&) = delete;
    SpecWorkers& operator=(const SpecWorkers&) = delete;

private:
    void Execute(int32_t idx);

    SpecRun& run_;
    std::vector<Painter*> shadows_;
    std::vector<std::thread> threads_;
};

// The issue/commit loop of one speculative layer on the painter's thread.
class StrokeSpeculation {
public:
    // The number of workers a layer of radius `rad` gets: the team's size less one
    // when the painter has a team, is no analysis painter, the radius is at most 12
    // and the layer does not hatch; 0 when it runs sequentially.
    static int32_t WorkersFor(const Painter& p, float rad, bool topUpOnly);

    StrokeSpeculation(Painter& p, const std::vector<SeedPoint>& seeds, float rad, bool topUpOnly, int32_t workers);

    // Runs the layer from seed 0; seedStrokes(x, y) prepares the strokes of a seed
    // that needs paint and hands each to IssueStroke. Returns the index of the first
    // seed not painted (the end, unless the item array ran out).
    int32_t Run(const std::function<void(int32_t x, int32_t y)>& seedStrokes);
    // Issues one prepared stroke as an item.
    void IssueStroke(const StrokeCall& c);

private:
    bool PendingCovers(int32_t from, int32_t x, int32_t y) const;
    int32_t CommitItem(int32_t c);
    void HoldForWorkers(int32_t c) const;
    void WaitEvaluated(const SpecItem& item) const;

    Painter& p_;
    const std::vector<SeedPoint>& seeds_;
    float rad_;
    bool topUp_;
    int32_t workers_;
    const SpeculationHooks* hooks_;
    SpecRun* run_ = nullptr;
};

} // namespace tq::classic
