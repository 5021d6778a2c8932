/*
 * Checks the arithmetic behind a pan's release without a view or a clock. PanSamples takes the
 * press time and then the steps, and gives the velocity at the release; GlideStartVelocity decides
 * whether that is enough for a glide and limits it; GlideDistance tells how far the glide has come
 * after a given time.
 */
#include "workspace/pan_samples.h"

#include "canvas_view_fixture.h"

#include <gtest/gtest.h>

#include <vector>

using namespace tq;

namespace {

// A movement since the step before, not a position; its interval runs from the previous step, or
// the press, to atMs.
struct Move {
    double atMs;
    QPointF delta;
};

} // namespace

TEST(PanSamples, ReleaseVelocityIsTheFastestWindowReachingBack350Ms) {
    const struct {
        const char* name;
        std::vector<Move> moves;  // after a press at 0 ms
        double releaseMs;
        QPointF want;  // units per millisecond
    } cases[] = {
        {"steady", {{10, {10, 0}}, {20, {10, 0}}}, 20, {1, 0}},
        {"both axes", {{10, {3, -4}}}, 10, {0.3, -0.4}},
        {"rest of exactly 350 ms still counts, the rest in the window",
         {{10, {10, 0}}, {20, {10, 0}}}, 370, {10.0 / 360.0, 0}},
        {"rest over 350 ms: none", {{10, {10, 0}}, {20, {10, 0}}}, 371, {0, 0}},
        {"the fastest window wins, not the newest step",
         {{10, {2, 0}}, {20, {30, 0}}, {120, {1, 0}}}, 120, {31.0 / 110.0, 0}},
        {"the newest step is taken however long its interval", {{500, {100, 0}}}, 500, {0.2, 0}},
        {"older steps beyond 350 ms are left out",
         {{100, {90, 0}}, {200, {10, 0}}, {300, {10, 0}}, {400, {10, 0}}}, 400, {0.1, 0}},
        {"no step: none", {}, 10, {0, 0}},
    };
    // Each window ends at the release and starts where a step began. In the fastest-window case
    // they give 1 / 100, 31 / 110 and 33 / 120, and the middle one wins. Where older steps are
    // left out, the first one would have raised the result to 120 / 400 = 0.3.
    for (const auto& c : cases) {
        PanSamples samples;
        samples.MarkPress(0);
        for (const Move& m : c.moves) samples.RecordPanSample(m.delta, m.atMs);
        EXPECT_TRUE(PointNear(samples.PanReleaseVelocity(c.releaseMs), c.want, 1e-9)) << c.name;
    }
}

TEST(PanSamples, RingKeepsOnlyTheLast64StepsAndResetEmptiesIt) {
    PanSamples samples;
    samples.MarkPress(0);
    double t = 0;
    // Six fast steps, then 64 slow ones: only the slow ones remain.
    for (int i = 0; i < 6; ++i) samples.RecordPanSample({100, 0}, t += 1);
    // All 70 steps lie within 70 ms, so the 350 ms limit drops none of them. One fast step left in
    // the ring would give 164 / 65, about 2.5 units/ms.
    for (int i = 0; i < 64; ++i) samples.RecordPanSample({1, 0}, t += 1);
    EXPECT_TRUE(PointNear(samples.PanReleaseVelocity(t), {1, 0}));

    samples.ResetPanSamples();
    EXPECT_TRUE(PointNear(samples.PanReleaseVelocity(t), {0, 0}));
    // After a reset without a press, the first step only marks the time.
    samples.RecordPanSample({50, 0}, t + 10);
    samples.RecordPanSample({5, 0}, t + 20);
    EXPECT_TRUE(PointNear(samples.PanReleaseVelocity(t + 20), {0.5, 0}));
}

TEST(PanSamples, GlideStartsFrom005AndIsCutTo15) {
    const struct {
        QPointF release;
        bool glides;
        QPointF start;
    } cases[] = {
        {{0.049, 0}, false, {}},
        {{0.05, 0}, true, {0.05, 0}},
        {{0.03, -0.04}, true, {0.03, -0.04}},
        {{1.5, 0}, true, {1.5, 0}},
        {{3, 4}, true, {0.9, 1.2}},
        {{0, -20}, true, {0, -1.5}},
    };
    // The limits apply to the length of the vector: (0.03, -0.04) is 0.05 long, and (3, 4) is 5
    // long, so both its parts are scaled by 1.5 / 5.
    for (const auto& c : cases) {
        const auto v = GlideStartVelocity(c.release);
        ASSERT_EQ(v.has_value(), c.glides) << c.release.x() << "," << c.release.y();
        if (v) {
            EXPECT_TRUE(PointNear(*v, c.start, 1e-12));
        }
    }
}

TEST(PanSamples, GlideEasesOutOverOneSecond) {
    const struct {
        QPointF v0;
        double ms;
        QPointF want;
    } cases[] = {
        {{1.5, 0}, 0, {0, 0}},
        {{1.5, 0}, 100, {135.5, 0}},    // 1500 × (1 − 0.9³) / 3
        {{1.5, 0}, 500, {437.5, 0}},    // 1500 × (1 − 0.5³) / 3
        {{1.5, 0}, 1000, {500, 0}},
        {{1.5, 0}, 2500, {500, 0}},
        {{0.3, -0.6}, 500, {87.5, -175}},
    };
    // The whole way is the starting velocity times 1000 ms / 3, so 1.5 gives 500, and times past
    // one second add nothing.
    for (const auto& c : cases) EXPECT_TRUE(PointNear(GlideDistance(c.v0, c.ms), c.want, 1e-9)) << c.ms;
}
