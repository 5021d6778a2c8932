// A stroke evaluated on a shadow records every canvas tile it reads: changing the
// canvas anywhere outside the recorded tiles leaves the evaluation's outcome and
// scratch bytes unchanged. A read that escaped the record would let a speculative
// worker keep a result that a later commit made stale.
#include "effects/classic/cp_style.h"
#include "effects/classic/painter.h"
#include "effects/classic/stroke_evaluation.h"
#include "stroke_test_support.h"
#include "team_pin.h"

#include <gtest/gtest.h>

#include <random>
#include <set>

using namespace tq;
using namespace tq::classic;

namespace {

void Mix(uint64_t& h, const void* data, size_t n) {
    const auto* b = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
}

// The outcome of the stroke evaluated last on `p`: kept or not, the counters, and
// for a kept stroke its box and every scratch value over its spans.
uint64_t Outcome(const Painter& p, bool kept) {
    uint64_t h = 1469598103934665603ull;
    Mix(h, &kept, 1);
    Mix(h, &p.NTried, 4), Mix(h, &p.NSkipped, 4);
    if (!kept) return h;
    Mix(h, &p.BX0, 4), Mix(h, &p.BY0, 4), Mix(h, &p.BW, 4), Mix(h, &p.BH, 4);
    Mix(h, &p.SGvM, 4);
    for (int32_t y = 0; y < p.BH; ++y)
        for (int32_t x = p.RowL[size_t(y)]; x <= p.RowR[size_t(y)]; ++x) {
            const size_t i = size_t(y) * p.BW + size_t(x - p.BX0);
            for (const std::vector<float>* v : {&p.SA, &p.SCv, &p.SR, &p.SG, &p.SB, &p.SHt, &p.SGr, &p.STmp})
                Mix(h, &(*v)[i], 4);
        }
    return h;
}

} // namespace

TEST(StrokeReadRecord, CanvasOutsideTheRecordedTilesDoesNotChangeAStroke) {
    ThreadLimitPin pin(1);
    const OPImage photo = ClassicPhoto("coffee.png", 240, 180);
    int compared = 0, kept = 0;
    for (const char* key : {"oil", "swirlane", "pointelle", "brisquet", "quietane"}) {
        CPStyle style = CPStylePreset(key);
        style.Wet = 0.8f;  // wet paint is picked up by the tufts
        auto p = StrokePainter(photo, style);
        std::mt19937 rnd(77);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        auto call = [&] {
            StrokeCall c;
            c.PX = unit(rnd) * 239.0f, c.PY = unit(rnd) * 179.0f;
            c.Wf = 1.5f + 10.0f * unit(rnd);
            c.Wv = 0.92f + 0.14f * unit(rnd);
            p->RefAt(c.PX, c.PY, c.TestR, c.TestG, c.TestB);
            c.R = std::clamp(c.TestR + 0.3f * (unit(rnd) - 0.5f), 0.0f, 1.0f);
            c.G = std::clamp(c.TestG + 0.3f * (unit(rnd) - 0.5f), 0.0f, 1.0f);
            c.B = std::clamp(c.TestB + 0.3f * (unit(rnd) - 0.5f), 0.0f, 1.0f);
            c.HasTwo = unit(rnd) < 0.3f;
            c.TwoR = unit(rnd), c.TwoG = unit(rnd), c.TwoB = unit(rnd);
            const float angle = 0.6f * (unit(rnd) - 0.5f);
            c.RotC = std::cos(angle), c.RotS = std::sin(angle);
            c.Check = unit(rnd) < 0.7f;
            c.Seed = static_cast<int32_t>(unit(rnd) * 999999.0f);
            return c;
        };
        // A canvas partly painted, partly bare.
        for (int s = 0; s < 150; ++s)
            if (StrokeEvaluation(*p).RunStroke(call())) p->Commit.KeepStroke(*p);
        p->Commit.WaitRelief();
        auto shadow = Painter::CreateShadow();
        p->SyncShadow(*shadow);
        const int32_t tilesW = (p->W + 7) >> 3;
        for (int s = 0; s < 60; ++s) {
            const StrokeCall c = call();
            ++shadow->TileN, shadow->NRd = 0;
            shadow->NTried = shadow->NSkipped = 0;
            const uint64_t before = Outcome(*shadow, StrokeEvaluation(*shadow).RunStroke(c));
            const std::set<int32_t> read(shadow->RdTiles.begin(), shadow->RdTiles.begin() + shadow->NRd);
            // Every pixel of every tile not read: another colour, another coverage.
            std::array<FloatPlane, 3> cv = {*p->Cv[0], *p->Cv[1], *p->Cv[2]};
            const FloatPlane cov = *p->Cov;
            for (int32_t y = 0; y < p->H; ++y)
                for (int32_t x = 0; x < p->W; ++x) {
                    if (read.count((y >> 3) * tilesW + (x >> 3))) continue;
                    const size_t i = size_t(y) * p->W + size_t(x);
                    for (int k = 0; k < 3; ++k) (*p->Cv[size_t(k)])[i] = 1 - cv[size_t(k)][i] * 0.5f;
                    (*p->Cov)[i] = cov[i] > 0.5f ? 0.0f : 1.0f;
                }
            ++shadow->TileN, shadow->NRd = 0;
            shadow->NTried = shadow->NSkipped = 0;
            const bool k2 = StrokeEvaluation(*shadow).RunStroke(c);
            EXPECT_EQ(before, Outcome(*shadow, k2)) << key << " stroke " << s;
            kept += k2;
            ++compared;
            for (int k = 0; k < 3; ++k) *p->Cv[size_t(k)] = cv[size_t(k)];
            *p->Cov = cov;
        }
    }
    EXPECT_EQ(compared, 300);
    EXPECT_GT(kept, 50);
}
