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
#include "effects/classic/painter.h"
#include "effects/classic/speculation_run.h"
#include "effects/classic/speculation_hooks.h"
#include "effects/classic/stroke_call.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace tq::classic {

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
    void WaitEvaluated(const SpeculationItem& item) const;

    Painter& p_;
    const std::vector<SeedPoint>& seeds_;
    float rad_;
    bool topUp_;
    int32_t workers_;
    const SpeculationHooks* hooks_;
    SpeculationRun* run_ = nullptr;
};

} // namespace tq::classic
