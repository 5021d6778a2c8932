// The wavering walks of the dynamic pencil against the plain loop: std::cos and
// std::sin of the turned heading at every step.
#include "effects/drawing/dynamic_pencil_effect.h"

#include "gfx/random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace tq {
namespace {

std::vector<uint32_t> PlainWalk(double theta, double cx, double cy, uint32_t seed, int steps, int w, int h) {
    std::vector<uint32_t> out(steps);
    LcgRandom rng{seed};
    int x = std::clamp(static_cast<int>(std::nearbyint(cx)), 1, w - 2);
    int y = std::clamp(static_cast<int>(std::nearbyint(cy)), 1, h - 2);
    for (int k = 0; k < steps; ++k) {
        out[k] = static_cast<uint32_t>(y) * w + x;
        rng.Step();
        const double off = rng.NextReal() * 0.3 - 0.15;
        cx += std::cos(theta + off);
        cy += std::sin(theta + off);
        x = std::clamp(static_cast<int>(std::nearbyint(cx)), 1, w - 2);
        y = std::clamp(static_cast<int>(std::nearbyint(cy)), 1, h - 2);
        cx = std::clamp(cx, 1.0, w - 2.0);
        cy = std::clamp(cy, 1.0, h - 2.0);
    }
    return out;
}

std::vector<uint32_t> Walk(double theta, double cx, double cy, uint32_t seed, int steps, int w, int h) {
    std::vector<uint32_t> out(steps, 0xFFFFFFFFu);
    DynamicPencilWaveringWalk(theta, cx, cy, seed, steps, w, h, out.data());
    return out;
}

TEST(DynamicPencilWalk, WaveringWalksMatchThePlainLoop) {
    LcgRandom pick{12345};
    // Walks anywhere, some running into the border.
    for (int n = 0; n < 400; ++n) {
        const int w = 3 + pick.Next(300), h = 3 + pick.Next(200);
        const double theta = pick.NextReal() * 6.4 - 1.6;
        const double cx = 1 + pick.Next(w - 2), cy = 1 + pick.Next(h - 2);
        const uint32_t seed = pick.Step();
        const int steps = 1 + pick.Next(600);
        ASSERT_EQ(Walk(theta, cx, cy, seed, steps, w, h), PlainWalk(theta, cx, cy, seed, steps, w, h)) << n;
    }
}

TEST(DynamicPencilWalk, StepsLandingOnAHalfPixelRoundAsThePlainLoop) {
    // The first step lands on x.5 or within an ulp or two of it: only the exact
    // cosine and sine tell which way it rounds.
    LcgRandom pick{777};
    for (int n = 0; n < 3000; ++n) {
        const double theta = pick.NextReal() * 6.4 - 1.6;
        const uint32_t seed = pick.Step();
        LcgRandom first{seed};
        first.Step();
        const double off = first.NextReal() * 0.3 - 0.15;
        const double cx = 60.5 - std::cos(theta + off), cy = 40.5 - std::sin(theta + off);
        ASSERT_EQ(Walk(theta, cx, cy, seed, 40, 200, 120), PlainWalk(theta, cx, cy, seed, 40, 200, 120)) << n;
    }
}

TEST(DynamicPencilWalk, NothingForAPictureWithoutAnInside) {
    uint32_t out[4] = {7, 7, 7, 7};
    DynamicPencilWaveringWalk(0.5, 1, 1, 99, 4, 2, 50, out);
    DynamicPencilWaveringWalk(0.5, 1, 1, 99, 0, 50, 50, out);
    EXPECT_EQ(out[0], 7u);
    EXPECT_EQ(out[3], 7u);
}

} // namespace
} // namespace tq
