// Layers of small strokes evaluated ahead by workers give the bytes of the plain
// sequential painting: for every thread limit, over repeated runs, with every result
// made stale, with a worker that throws, and with an item array that runs out.
#include "effects/classic/cp_paint.h"
#include "effects/classic/cp_style.h"
#include "effects/classic/speculation_hooks.h"
#include "classic_test_pictures.h"
#include "team_pin.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <string>

using namespace tq;
using namespace tq::classic;

namespace {

// A 160 x 120 crop of a photograph inside the whole 451 x 300 picture: every layer
// has strokes of a few pixels, so every layer but the hatched ones can speculate.
const OPImage& Fixture() {
    static const OPImage crop = [] {
        const OPImage photo = ClassicPhoto("chelsea.png");
        OPImage out;
        out.SetSize(160, 120);
        for (int y = 0; y < 120; ++y) std::copy_n(photo.Row(90 + y) + 150 * 3, 160 * 3, out.Row(y));
        return out;
    }();
    return crop;
}

// What the speculative layers of one painting did, summed.
struct Tally {
    int layers = 0;
    int64_t ahead = 0, again = 0, back = 0, seedsLeft = 0, deadSkipped = 0, deadEvaluated = 0;
};

// Installs the hooks for one painting and sums what they report.
class HookScope {
public:
    explicit HookScope(SpeculationHooks hooks = {}) : hooks_(std::move(hooks)) {
        hooks_.OnLayer = [this](const SpeculationLayerStats& s) {
            ++tally.layers;
            tally.ahead += s.Ahead, tally.again += s.Again, tally.back += s.Back, tally.seedsLeft += s.SeedsLeft;
            for (int32_t i : skipped_) tally.deadEvaluated += painted_.count(i) ? 1 : 0;
            tally.deadSkipped += int64_t(skipped_.size());
            skipped_.clear();
            painted_.clear();
        };
        hooks_.OnDeadSkipped = [this](int32_t item) { skipped_.push_back(item); };
        hooks_.OnPaint = [this](int32_t item) {
            const std::lock_guard<std::mutex> lock(mutex_);
            painted_.insert(item);
        };
        SetSpeculationHooks(&hooks_);
    }
    ~HookScope() { SetSpeculationHooks(nullptr); }
    HookScope(const HookScope&) = delete;
    HookScope& operator=(const HookScope&) = delete;

    Tally tally;

private:
    SpeculationHooks hooks_;
    std::mutex mutex_;
    std::set<int32_t> painted_;
    std::vector<int32_t> skipped_;
};

OPImage Paint(int effect, int limit, Tally* tally = nullptr, const SpeculationHooks& hooks = {}) {
    ThreadLimitPin pin(limit);
    HookScope scope(hooks);
    OPImage dest;
    CPPaint(Fixture(), dest, CPStyleForEffect(effect, 50, 60, 50, 50, 50), {}, 451, 150, 90, 451, 300);
    if (tally) *tally = scope.tally;
    return dest;
}

bool SameBytes(const OPImage& a, const OPImage& b) { return a.W == b.W && a.H == b.H && a.Px == b.Px; }

const int kEffects[] = {508, 600, 601, 602, 603, 604, 605, 606, 607, 608, 609, 610};

} // namespace

TEST(StrokeSpeculation, EveryThreadLimitPaintsTheSequentialBytes) {
    for (int effect : kEffects) {
        // Limit 1: no team to speculate with, the plain sequential painting.
        Tally plain;
        const OPImage one = Paint(effect, 1, &plain);
        EXPECT_EQ(plain.layers, 0) << effect;
        for (int limit : {2, 3, 4, 8, 16, 8}) {
            Tally t;
            const OPImage img = Paint(effect, limit, &t);
            EXPECT_TRUE(SameBytes(one, img)) << effect << " at limit " << limit;
            // 2 and 3 threads leave a team of at most two: one worker is no speculation.
            if (limit <= 3) {
                EXPECT_EQ(t.layers, 0) << effect << " at limit " << limit;
            } else {
                // How many items the workers took first depends on the machine's load;
                // that the layers speculated does not.
                EXPECT_GT(t.layers, 0) << effect << " at limit " << limit;
            }
        }
    }
}

TEST(StrokeSpeculation, StaleResultsAreEvaluatedAgain) {
    // Every commit waits until all issued items are evaluated: any result whose reads
    // overlap an earlier item's stroke is certainly stale.
    SpeculationHooks hold;
    hold.HoldCommits = true;
    for (int effect : kEffects) {
        const OPImage one = Paint(effect, 1);
        for (int limit : {4, 16}) {
            Tally t;
            EXPECT_TRUE(SameBytes(one, Paint(effect, limit, &t, hold))) << effect << " at limit " << limit;
            EXPECT_GT(t.again, 0) << effect << " at limit " << limit;
        }
    }
}

TEST(StrokeSpeculation, RewindsReplayTheSequentialSeeds) {
    // Held commits keep many items pending, so seed decisions are re-taken at commit
    // and some change: the issue point goes back and the items after it die. Every
    // third item is left to the layer's thread, so some dead items are never taken.
    SpeculationHooks hold;
    hold.HoldCommits = true;
    SpeculationHooks passOver;
    passOver.MayClaim = [](int32_t item) { return item % 3 != 0; };
    int64_t rewinds = 0, skipped = 0;
    for (int effect : {600, 603, 607}) {
        const OPImage one = Paint(effect, 1);
        for (int pass = 0; pass < 2; ++pass) {
            Tally t;
            EXPECT_TRUE(SameBytes(one, Paint(effect, 8, &t, pass == 0 ? hold : passOver))) << effect;
            EXPECT_EQ(t.deadEvaluated, 0) << effect << ": a cancelled item no worker took was evaluated";
            rewinds += t.back, skipped += t.deadSkipped;
        }
    }
    EXPECT_GT(rewinds, 0);
    EXPECT_GT(skipped, 0);
}

TEST(StrokeSpeculation, AWorkerThatThrowsHasItsStrokeEvaluatedAgain) {
    for (int effect : {600, 605}) {
        const OPImage one = Paint(effect, 1);
        std::atomic<bool> thrown{false};
        SpeculationHooks hooks;
        hooks.OnWorkerPaint = [&](int32_t item) {
            if (item >= 20 && !thrown.exchange(true)) throw std::runtime_error("worker fault");
        };
        Tally t;
        EXPECT_TRUE(SameBytes(one, Paint(effect, 8, &t, hooks))) << effect;
        EXPECT_TRUE(thrown.load()) << effect;
        EXPECT_GE(t.again, 1) << effect;
    }
}

TEST(StrokeSpeculation, AFullItemArrayLeavesTheRestToTheSequentialLoop) {
    SpeculationHooks small;
    small.ItemRoom = 40;
    for (int effect : {600, 609}) {
        const OPImage one = Paint(effect, 1);
        for (int limit : {4, 16}) {
            Tally t;
            EXPECT_TRUE(SameBytes(one, Paint(effect, limit, &t, small))) << effect << " at limit " << limit;
            EXPECT_GT(t.seedsLeft, 0) << effect << " at limit " << limit;
            EXPECT_GT(t.ahead, 0) << effect << " at limit " << limit;
        }
    }
}

TEST(StrokeSpeculation, ACancelledLayerStopsItsWorkersAndThePainterRunsAgain) {
    // The progress report raises once strokes of a speculative layer have been
    // evaluated: the layer's workers are told to quit and joined on the way out (the
    // thread checker sees any left running), and a later painting gives the plain
    // bytes.
    const OPImage one = Paint(600, 1);
    struct Cancelled {};
    std::atomic<int32_t> painted{0};
    SpeculationHooks hooks;
    hooks.OnPaint = [&](int32_t) { painted.fetch_add(1); };
    {
        ThreadLimitPin pin(8);
        SetSpeculationHooks(&hooks);
        OPImage dest;
        const OPProgress cancel = [&](int32_t, const OPImage&) {
            if (painted.load() >= 50) throw Cancelled{};
        };
        const CPStyle style = CPStyleForEffect(600, 50, 60, 50, 50, 50);
        EXPECT_THROW(CPPaint(Fixture(), dest, style, cancel, 451, 150, 90, 451, 300), Cancelled);
        SetSpeculationHooks(nullptr);
    }
    EXPECT_GE(painted.load(), 50);
    EXPECT_TRUE(SameBytes(one, Paint(600, 8)));
}
