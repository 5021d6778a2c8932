/*
 * Sets up a layer's shared state and evaluates single items, noting in each who ran it, at which
 * commit count, and whether its stroke was kept.
 */
#include "effects/classic/speculation_run.h"

#include "effects/classic/painter.h"
#include "effects/classic/stroke_evaluation.h"

namespace tq::classic {

// Tiles are 8 pixels wide, rounded up: a width of 17 needs 3.
SpeculationRun::SpeculationRun(int32_t items, int32_t w, int32_t h, int32_t slotCount, const SpeculationHooks* hooks)
    : Capacity(items), Items(new SpeculationItem[size_t(items)]), TilesW((w + 7) >> 3),
      LastW(size_t(TilesW) * size_t((h + 7) >> 3), -1), Busy(new std::atomic<int32_t>[size_t(slotCount)]),
      Hooks(hooks) {
    for (int32_t s = 0; s < slotCount; ++s) Busy[size_t(s)].store(0);
}

void SpeculationRun::Paint(Painter& s, int32_t who, int32_t i) {
    SpeculationItem& it = Items[size_t(i)];
    // A shadow painter's counters restart so that they describe this item alone; the main
    // painter's keep adding up.
    if (who >= 0) s.NTried = 0, s.NLaid = 0, s.NSkipped = 0, s.NBox = 0;
    ++s.TileN;
    s.NRd = 0;
    it.Failed = false;
    // Read before the evaluation starts, so commits made during it count as newer than C0.
    it.C0 = NLaid.load(std::memory_order_acquire);
    it.Who = who;
    it.Kept = false;
    if (Hooks && Hooks->OnPaint) Hooks->OnPaint(i);
    if (who >= 0 && Hooks && Hooks->OnWorkerPaint) Hooks->OnWorkerPaint(i);
    it.Kept = StrokeEvaluation(s).RunStroke(it.Call);
}

} // namespace tq::classic
