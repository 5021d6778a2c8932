/*
 * Checks the zoom arithmetic with tables of inputs and expected values: limits and label text, the
 * growing steps of a streak, wheel deltas gathered into notches, and the factor for a held button.
 * The streak and the wheel counter carry state from call to call, so each table row gets a fresh
 * object and feeds it its inputs in order.
 */
#include "workspace/zoom_steps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace tq;

// The snap takes in 0.997 and 1.004 but leaves 0.995 and 1.005 alone. Targets below the range,
// negative ones included, end at 0.1.
TEST(ZoomSteps, ZoomIsKeptWithinLimitsAndSnapsToFullSize) {
    const struct {
        double target, want;
    } cases[] = {
        {0.05, 0.1},   {0.1, 0.1},     {0.2, 0.2},     {0.995, 0.995}, {0.997, 1.0}, {1.004, 1.0},
        {1.005, 1.005}, {2.0, 2.0},    {10.0, 10.0},   {10.5, 10.0},   {-3.0, 0.1},
    };
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(ClampZoom(c.target), c.want) << c.target;
}

// 1.125, 0.375 and 0.125 are exact in binary, so 112.5, 37.5 and 12.5 are true ties and go to 112,
// 38 and 12.
TEST(ZoomSteps, LabelShowsWholePercentHalvesToEven) {
    const struct {
        double zoom;
        const char* want;
    } cases[] = {
        {1.0, "100%"}, {0.1, "10%"}, {10.0, "1000%"}, {1.125, "112%"}, {0.375, "38%"}, {0.125, "12%"}, {1.2544, "125%"},
    };
    for (const auto& c : cases) EXPECT_EQ(ZoomLabelText(c.zoom), QString(c.want)) << c.zoom;
}

// The pause is measured from the previous step, not from the start of the streak: 1401 - 700 = 701
// ms restarts it. Outward steps divide by the same growing factors.
TEST(ZoomSteps, StepsGrowWithinAStreakAndRestartAfterPauseOrTurn) {
    struct Step {
        int direction;
        double atMs;
        double factor;  // the zoom is multiplied by this
    };
    const struct {
        const char* name;
        std::vector<Step> steps;
    } cases[] = {
        {"five quick steps in",
         {{+1, 0, 1.12}, {+1, 100, 1.15}, {+1, 200, 1.18}, {+1, 300, 1.20}, {+1, 400, 1.20}}},
        {"exactly 700 ms keeps the streak, 701 ms starts again",
         {{+1, 0, 1.12}, {+1, 700, 1.15}, {+1, 1401, 1.12}}},
        {"a turn starts again, each way",
         {{+1, 0, 1.12}, {+1, 100, 1.15}, {-1, 200, 1 / 1.12}, {-1, 300, 1 / 1.15}, {+1, 350, 1.12}}},
        {"two steps at one instant are two steps of the streak", {{+1, 50, 1.12}, {+1, 50, 1.15}}},
        {"direction 0 counts as outward", {{-1, 0, 1 / 1.12}, {0, 10, 1 / 1.15}}},
    };
    for (const auto& c : cases) {
        ZoomStreak streak;
        // From 2.0 the longest streak reaches about 4.38, well inside the limits, so clamping
        // cannot hide a wrong factor.
        double zoom = 2.0;
        for (const Step& s : c.steps) {
            const double next = streak.NextZoomLevel(zoom, s.direction, s.atMs);
            EXPECT_NEAR(next, zoom * s.factor, 1e-12) << c.name << " at " << s.atMs;
            zoom = next;
        }
    }
}

// A notch is 120 units and the rest keeps its sign: 130 gives one step and leaves 10, which the
// next 110 completes.
TEST(ZoomSteps, WheelTakesOneStepPerFullNotchAndKeepsTheRest) {
    const struct {
        const char* name;
        std::vector<int> deltas;
        std::vector<int> steps;
    } cases[] = {
        {"one notch", {120}, {1}},
        {"two notches in one event", {240}, {2}},
        {"three notches out", {-360}, {-3}},
        {"halves add up", {60, 60}, {0, 1}},
        {"no vertical delta does nothing", {0, 0}, {0, 0}},
        {"rest carries over", {130, 110}, {1, 1}},
        {"opposite parts cancel", {100, -30, 50}, {0, 0, 1}},
        {"rest outward is used up by inward delta first", {-60, 180}, {0, 1}},
        {"fine touchpad deltas", {30, 30, 30, 30, 30}, {0, 0, 0, 1, 0}},
    };
    for (const auto& c : cases) {
        WheelNotches notches;
        std::vector<int> got;
        for (int d : c.deltas) got.push_back(notches.Add(d));
        EXPECT_EQ(got, c.steps) << c.name;
    }
}

// The factor is exp(0.9 x dt) with dt held between 0 and 0.25 seconds, so a full second gives no
// more than exp(0.225) = 1.2523227.
TEST(ZoomSteps, HeldButtonGrowsByE09PerSecond) {
    const struct {
        double dt, want;
    } cases[] = {
        {0.0, 1.0}, {0.1, std::exp(0.09)}, {0.25, 1.2523227}, {1.0, 1.2523227}, {-0.5, 1.0},
    };
    for (const auto& c : cases) EXPECT_NEAR(ContinuousZoomFactor(c.dt), c.want, 1e-6) << c.dt;
}
