#pragma once
// A host that counts the staleness questions a preview run of a pen effect asks while
// it builds its strokes (between its 32 % and 40 % reports): long stroke building must
// keep asking, so that a newer preview or a cancel is answered along the way.
#include "engine/effect_context.h"
#include "engine/fake_host.h"
#include "gfx/image.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>

namespace tq::testing {

// Counts the staleness questions a preview run asks between its 32 % and 40 %
// reports, i.e. while it builds its strokes. Questions may come from pool threads
// working for the run, side by side.
class StrokeBuildingQuestionsHost : public FakeHost {
public:
    std::atomic<bool> building{false};
    std::atomic<int> asked{0};
    void SetProgressPercent(int p) override {
        if (p == 32) building = true;
        if (p == 40) building = false;
        FakeHost::SetProgressPercent(p);
    }
    int PreviewGeneration() override {
        if (building) ++asked;
        return FakeHost::PreviewGeneration();
    }
};

inline int StrokeBuildingQuestions(EffectProc effect, std::array<int, 5> p) {
    StrokeBuildingQuestionsHost host;
    host.eraseBackground = true;
    QImage dark = MakeSurface(600, 400);
    dark.fill(0xFF181818u);
    const SharedPicture src = MakeImage(dark);
    host.source = src;
    host.current = src;
    EffectContext& ctx = ThreadEffectContext();
    const EffectContext saved = ctx;
    ctx.isPreview = true;
    ctx.generation = host.PreviewGeneration();
    QImage dest = MakeSurface(600, 400);
    effect(src, dest, p[0], p[1], p[2], p[3], p[4], true);
    ctx = saved;
    EXPECT_FALSE(host.building) << "the run never reported 40 %";
    return host.asked;
}

} // namespace tq::testing
