/*
 * Evaluates a layer's strokes ahead on worker threads and commits them on the calling thread in
 * the order they were issued. Run alternates between issuing seeds and passing the oldest open
 * item to CommitItem. A commit compares the tiles a shadow read with LastW, the number of the last
 * stroke laid on each tile, and paints the stroke again if one changed meanwhile. Where a pending
 * stroke could alter whether a seed needs paint, a marker item records the guess, and a wrong
 * guess rewinds the layer to that seed.
 */
#include "effects/classic/stroke_speculation.h"

#include "effects/classic/layer_painting.h"
#include "effects/classic/speculation_workers.h"
#include "gfx/parallel.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

namespace tq::classic {

namespace {

// Rounds a wait spins before it starts yielding.
constexpr int32_t kSpin = 199;

// The shadows drop their views of the main painter's arrays when the layer ends, so
// that only the main painter holds them.
class ShadowRelease {
public:
    explicit ShadowRelease(std::vector<Painter*> shadows) : shadows_(std::move(shadows)) {}
    ~ShadowRelease() {
        for (Painter* s : shadows_) {
            for (int c = 0; c < 3; ++c)
                s->SceneB[size_t(c)].reset(), s->Ref[size_t(c)].reset(), s->Cv[size_t(c)].reset();
            s->ImpB.reset(), s->Dir.reset(), s->Cov.reset(), s->Hgt.reset(), s->HGv.reset();
            s->Weave.reset(), s->Grain.reset(), s->Pal.reset();
        }
    }
    ShadowRelease(const ShadowRelease&) = delete;
    ShadowRelease& operator=(const ShadowRelease&) = delete;

private:
    std::vector<Painter*> shadows_;
};

// Spins briefly, then yields, until `done`.
template <typename Done>
void SpinWait(Done&& done) {
    for (int32_t k = 0; !done(); ++k) {
        if (k < kSpin) CpuPause();
        else std::this_thread::yield();
    }
}

} // namespace

int32_t StrokeSpeculation::WorkersFor(const Painter& p, float rad, bool topUpOnly) {
    // The negated comparison also turns away a NaN radius. One team member is left out of the
    // count: a team of 8 gives 7 workers and 14 shadow slots.
    if (!p.Team || p.Analysis || !(rad <= 12) || (p.St.Hatch >= 2 && !topUpOnly)) return 0;
    return p.Team->Size() - 1;
}

StrokeSpeculation::StrokeSpeculation(Painter& p, const std::vector<SeedPoint>& seeds, float rad, bool topUpOnly,
                                     int32_t workers)
    : p_(p), seeds_(seeds), rad_(rad), topUp_(topUpOnly), workers_(workers), hooks_(InstalledSpeculationHooks()) {}

// Tells whether an issued stroke from item `from` on could still change pixel (x, y), by the boxes
// IssueStroke computed. Seed markers and dead items lay no paint and are passed over.
bool StrokeSpeculation::PendingCovers(int32_t from, int32_t x, int32_t y) const {
    const int32_t n = run_->NItems.load(std::memory_order_relaxed);
    for (int32_t i = from; i < n; ++i) {
        const SpeculationItem& it = run_->Items[size_t(i)];
        if (it.IsSeed || it.Dead.load(std::memory_order_relaxed)) continue;
        if (it.MX0 <= x && x <= it.MX1 && it.MY0 <= y && y <= it.MY1) return true;
    }
    return false;
}

void StrokeSpeculation::IssueStroke(const StrokeCall& c) {
    const int32_t k = run_->NItems.load(std::memory_order_relaxed);
    SpeculationItem& it = run_->Items[size_t(k)];
    it.Call = c;
    // The reach is one tracing step, half the longest path, the footprint and a margin. With Wf =
    // 4, Wv = 1, MaxLen = 4 and LenMul = 1 it is 1.4 + 8 + 6 + 5 = 20.4, so PX = 100 gives columns
    // 79 to 121.
    const float q = std::max(1.0f, 0.35f * c.Wf) + 0.5f * c.Wf * p_.St.MaxLen * p_.LenMul + 1.5f * c.Wf * c.Wv + 5;
    it.MX0 = static_cast<int32_t>(std::floor(c.PX - q));
    it.MY0 = static_cast<int32_t>(std::floor(c.PY - q));
    it.MX1 = static_cast<int32_t>(std::ceil(c.PX + q));
    it.MY1 = static_cast<int32_t>(std::ceil(c.PY + q));
    // The count rises last and with release order, so a thread that reads it with acquire order
    // also sees the item's fields.
    run_->NItems.fetch_add(1, std::memory_order_release);
}

void StrokeSpeculation::WaitEvaluated(const SpeculationItem& item) const {
    SpinWait([&] { return item.State.load(std::memory_order_acquire) == 2; });
}

// Returns once no item is being evaluated and either none is left to claim or every slot is busy.
// Waiting on in the second case would never end, since the caller's next commit is what frees a
// slot.
void StrokeSpeculation::HoldForWorkers(int32_t c) const {
    const int32_t slotCount = 2 * workers_;
    SpinWait([&] {
        const int32_t n = run_->NItems.load(std::memory_order_relaxed);
        // Free items behind the claim index were passed over by the workers.
        const int32_t claim = run_->Claim.load(std::memory_order_acquire);
        bool running = false, waiting = false;
        for (int32_t i = c; i < n; ++i) {
            const int32_t s = run_->Items[size_t(i)].State.load(std::memory_order_acquire);
            running = running || s == 1;
            waiting = waiting || (s == 0 && i >= claim);
        }
        if (running) return false;
        if (!waiting) return true;
        // Items still free wait for a shadow that only a commit frees.
        for (int32_t s = 0; s < slotCount; ++s)
            if (run_->Busy[size_t(s)].load(std::memory_order_acquire) == 0) return false;
        return true;
    });
}

// Settles item c and returns -1 to go on, or the seed index to restart from. State is 0 for free,
// 1 while being evaluated, 2 when evaluated and 3 for a dead item nobody painted; the exchange
// from 0 decides who gets the item.
int32_t StrokeSpeculation::CommitItem(int32_t c) {
    SpeculationRun& run = *run_;
    SpeculationItem& it = run.Items[size_t(c)];
    const bool dead = it.Dead.load(std::memory_order_relaxed);
    if (it.IsSeed) {
        if (dead) return -1;
        // C0 is the number of strokes laid when the seed was judged. With C0 = 12 those are
        // numbered 0 to 11, so a tile last written by stroke 11 or an earlier one is unchanged and
        // the answer stands.
        if (run.LastW[size_t((it.SY >> 3) * run.TilesW + (it.SX >> 3))] < it.C0) return -1;
        if (LayerPainting(p_).SeedNeeds(it.SX, it.SY, topUp_) == it.Need) return -1;
        const int32_t n = run.NItems.load(std::memory_order_relaxed);
        // The guess was wrong, and whatever was issued after it rests on it, so those items are
        // dropped. The random state returns to its value from before the seed's strokes.
        for (int32_t i = c + 1; i < n; ++i) run.Items[size_t(i)].Dead.store(true, std::memory_order_relaxed);
        p_.Rnd = it.SRnd;
        p_.HasTwo = false;
        return it.SK;
    }
    if (dead) {
        int32_t free = 0;
        if (it.State.compare_exchange_strong(free, 3, std::memory_order_acq_rel)) {
            if (hooks_ && hooks_->OnDeadSkipped) hooks_->OnDeadSkipped(c);
            return -1;
        }
        WaitEvaluated(it);
        if (it.Who >= 0) run.Busy[size_t(it.Who)].exchange(0, std::memory_order_acq_rel);
        return -1;
    }
    int32_t free = 0;
    // An item no worker has started is evaluated here on the main painter instead of waiting for
    // one.
    if (it.State.compare_exchange_strong(free, 1, std::memory_order_acq_rel)) run.Paint(p_, -1, c);
    else WaitEvaluated(it);
    bool failed = it.Failed;
    if (it.Who >= 0 && !failed) {
        const Painter& sh = *p_.Shadows[size_t(it.Who)];
        // A tile last written by stroke C0 or a later one means the shadow may have read outdated
        // canvas, so its evaluation cannot be used.
        for (int32_t k = 0; k < sh.NRd && !failed; ++k) failed = run.LastW[size_t(sh.RdTiles[size_t(k)])] >= it.C0;
    }
    if (it.Who >= 0) ++p_.NAhead;
    if (failed) {
        ++p_.NAgain;
        run.Busy[size_t(it.Who)].exchange(0, std::memory_order_acq_rel);
        run.Paint(p_, -1, c);
    }
    Painter& s = it.Who >= 0 ? *p_.Shadows[size_t(it.Who)] : p_;
    if (&s != &p_) {
        p_.NTried += s.NTried, p_.NLaid += s.NLaid, p_.NSkipped += s.NSkipped;
        p_.NBox += s.NBox;
    }
    if (it.Kept) {
        p_.Commit.KeepStroke(s);
        // Strokes are numbered from 0, and this number goes into each tile the row spans cross:
        // columns 13 to 30 mark tile columns 1 to 3.
        const int32_t number = run.NLaid.load(std::memory_order_relaxed);
        for (int32_t r = 0; r < s.BH; ++r) {
            const int32_t l = s.RowL[size_t(r)], rt = s.RowR[size_t(r)];
            if (rt < l) continue;
            const int32_t row = ((s.BY0 + r) >> 3) * run.TilesW;
            for (int32_t tx = l >> 3; tx <= rt >> 3; ++tx) run.LastW[size_t(row + tx)] = number;
        }
        run.NLaid.fetch_add(1, std::memory_order_release);
    }
    // Freed after the commit and the tile marks, because a worker may overwrite the shadow's spans
    // and arrays once its slot is free.
    if (it.Who >= 0) run.Busy[size_t(it.Who)].exchange(0, std::memory_order_acq_rel);
    return -1;
}

int32_t StrokeSpeculation::Run(const std::function<void(int32_t x, int32_t y)>& seedStrokes) {
    const int32_t slotCount = 2 * workers_;
    const int32_t n = static_cast<int32_t>(seeds_.size());
    if (static_cast<int32_t>(p_.Shadows.size()) < slotCount) p_.Shadows.resize(size_t(slotCount));
    std::vector<Painter*> shadows;
    for (int32_t s = 0; s < slotCount; ++s) {
        std::unique_ptr<Painter>& sh = p_.Shadows[size_t(s)];
        if (!sh) sh = Painter::CreateShadow();
        p_.SyncShadow(*sh);
        shadows.push_back(sh.get());
    }
    const int64_t ahead0 = p_.NAhead, again0 = p_.NAgain, back0 = p_.NBack;
    const auto start = std::chrono::steady_clock::now();
    const int64_t mainCpu0 = SpeculationWorkers::ThreadCpuNs();
    // Destroyed in reverse: the workers are joined, then the run is freed, then the
    // shadows let go of the shared arrays, on a normal end and on an exception alike.
    const ShadowRelease release(shadows);
    const int32_t room = hooks_ && hooks_->ItemRoom > 0 ? hooks_->ItemRoom : 2 * n + 4096;
    SpeculationRun run(room, p_.W, p_.H, slotCount, hooks_);
    run_ = &run;
    int32_t i = 0, c = 0, lastTick = -1;
    {
        const SpeculationWorkers workers(run, shadows, workers_);
        for (;;) {
            const int32_t issued = run.NItems.load(std::memory_order_relaxed);
            // New seeds wait while as many items as there are slots are uncommitted, 6 with 3
            // workers. When the item array runs short of room, issuing stops, the open items are
            // still committed and the loop ends early.
            if (i < n && issued - c < slotCount && run.Capacity > p_.St.Hatch + issued + 2) {
                if (i % 32 == 0 && i > lastTick) {
                    p_.Tick(float(i) / float(n));
                    lastTick = i;
                }
                const int32_t x = seeds_[size_t(i)].X, y = seeds_[size_t(i)].Y;
                const bool need = LayerPainting(p_).SeedNeeds(x, y, topUp_);
                // While a pending stroke covers the seed, `need` is a guess, so it is recorded
                // together with the random state from before seedStrokes runs.
                if (PendingCovers(c, x, y)) {
                    SpeculationItem& m = run.Items[size_t(issued)];
                    m.IsSeed = true, m.Need = need, m.SX = x, m.SY = y, m.SK = i;
                    m.SRnd = p_.Rnd;
                    m.C0 = run.NLaid.load(std::memory_order_relaxed);
                    m.State.store(2, std::memory_order_relaxed);
                    m.Who = -1;
                    run.NItems.fetch_add(1, std::memory_order_release);
                }
                if (need) seedStrokes(x, y);
                ++i;
                continue;
            }
            if (c == issued) break;
            if (hooks_ && hooks_->HoldCommits) HoldForWorkers(c);
            const int32_t t = CommitItem(c);
            if (t >= 0) {
                ++p_.NBack;
                i = t;
            }
            ++c;
        }
    }
    run_ = nullptr;
    if (hooks_ && hooks_->OnLayer) {
        SpeculationLayerStats st;
        st.Rad = rad_, st.TopUp = topUp_, st.Seeds = n, st.Workers = workers_;
        st.Ahead = p_.NAhead - ahead0, st.Again = p_.NAgain - again0, st.Back = p_.NBack - back0;
        st.SeedsLeft = n - i;
        st.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        st.MainCpu = double(SpeculationWorkers::ThreadCpuNs() - mainCpu0) / 1e9;
        st.WorkerCpu = double(run.WorkerCpuNs.load()) / 1e9;
        hooks_->OnLayer(st);
    }
    // Equals n when the whole layer was issued, otherwise the index of the first seed left when
    // the room ran out.
    return i;
}

} // namespace tq::classic
