// The text window's colour bar fades in and out in halves of 50 ticks.
#include "workspace/caret_pulse.h"

#include <gtest/gtest.h>

namespace tq {
namespace {

TEST(CaretPulse, FadesInAndOutInFiftyTickHalves) {
    CaretPulse pulse;
    pulse.opacity = 0.7f;
    pulse.FOpacityTarget = 0.0f;
    pulse.Start();
    EXPECT_EQ(pulse.opacity, 0.0f);
    EXPECT_EQ(pulse.FOpacityTarget, 1.0f);
    for (int i = 1; i < 50; ++i) {
        pulse.Tick();
        ASSERT_NEAR(pulse.opacity, 0.02f * i, 1e-4) << i;
        ASSERT_EQ(pulse.FOpacityTarget, 1.0f) << i;
    }
    pulse.Tick();  // the 50th tick reaches the top and turns
    EXPECT_EQ(pulse.opacity, 1.0f);
    EXPECT_EQ(pulse.FOpacityTarget, 0.0f);
    pulse.Tick();
    EXPECT_NEAR(pulse.opacity, 0.98f, 1e-4);
    for (int i = 2; i < 50; ++i) pulse.Tick();
    EXPECT_GT(pulse.opacity, 0.0f);
    pulse.Tick();  // 50 ticks down
    EXPECT_EQ(pulse.opacity, 0.0f);
    EXPECT_EQ(pulse.FOpacityTarget, 1.0f);
    pulse.Tick();
    EXPECT_NEAR(pulse.opacity, 0.02f, 1e-4);
}

} // namespace
} // namespace tq
