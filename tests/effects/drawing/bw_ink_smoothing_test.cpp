// The black and white ink smoothing step against a plain reading of its rule: every
// pixel weighs the white pixels (129 and up) of its 7 x 7 window with 7 - |dx| - |dy|,
// edges repeating; white turns black when 255 x that sum is at most lowSum, black
// turns white when it is at least highSum.
#include "effects/drawing/bw_ink_effect.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <vector>

using namespace tq;

namespace {

int PlainSmoothStep(const std::vector<uint8_t>& in, std::vector<uint8_t>& out, int w, int h, int lowSum,
                    int highSum) {
    out = in;
    int changes = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            long long sum = 0;
            for (int dy = -3; dy <= 3; ++dy)
                for (int dx = -3; dx <= 3; ++dx) {
                    const int sx = std::clamp(x + dx, 0, w - 1), sy = std::clamp(y + dy, 0, h - 1);
                    if (in[sy * w + sx] >= 129) sum += 7 - std::abs(dx) - std::abs(dy);
                }
            const uint8_t v = in[y * w + x];
            uint8_t r = v;
            if (v >= 129 && 255 * sum <= lowSum) r = 0;
            if (v < 129 && 255 * sum >= highSum) r = 255;
            changes += r != v;
            out[y * w + x] = r;
        }
    return changes;
}

TEST(BwInkSmoothing, MatchesThePlainRule) {
    std::mt19937 rng(7);
    struct Size {
        int w, h;
    } sizes[] = {{1, 1}, {3, 70}, {70, 3}, {37, 41}, {129, 66}};
    // Limits around the slider's range, at and beside multiples of 255, and out of range.
    const int limits[][2] = {{160 * 12, 160 * 243}, {160 * 79, 160 * 176}, {255 * 40, 255 * 100},
                             {255 * 40 + 1, 255 * 100 - 1}, {255 * 40 - 1, 255 * 100 + 1}, {0, 0},
                             {-5, -5}, {255 * 175, 255 * 175}, {1 << 30, 1 << 30}};
    for (const Size& s : sizes)
        for (int density : {10, 50, 90}) {
            // Mostly 0 and 255 as the effect makes them, some other bytes on both sides of 129.
            std::vector<uint8_t> in(static_cast<size_t>(s.w) * s.h);
            for (uint8_t& v : in) {
                const int r = static_cast<int>(rng() % 100);
                v = r < density ? 255 : 0;
                if (rng() % 8 == 0) v = static_cast<uint8_t>(rng() % 256);
            }
            for (const auto& lim : limits) {
                std::vector<uint8_t> want, got;
                const int wantChanges = PlainSmoothStep(in, want, s.w, s.h, lim[0], lim[1]);
                const int gotChanges = BwInkSmoothStep(in, got, s.w, s.h, lim[0], lim[1]);
                ASSERT_EQ(got, want) << s.w << "x" << s.h << " density " << density << " limits " << lim[0] << ","
                                     << lim[1];
                EXPECT_EQ(gotChanges, wantChanges);
            }
        }
}

} // namespace

namespace {

// The speck filter as stated: row-major, in place, each pixel counting its 3 x 3
// window as it is at that moment (edges repeat).
void PlainMajority(std::vector<uint8_t>& ink, int w, int h) {
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int dark = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    dark += ink[std::clamp(y + dy, 0, h - 1) * w + std::clamp(x + dx, 0, w - 1)] <= 127;
            ink[y * w + x] = dark >= 5 ? 0 : 255;
        }
}

TEST(BwInkMajority, MatchesThePlainRule) {
    std::mt19937 rng(11);
    const int sizes[][2] = {{1, 1}, {1, 9}, {9, 1}, {2, 2}, {3, 5}, {64, 33}, {131, 70}};
    for (const auto& s : sizes)
        for (int density : {30, 50, 70}) {
            std::vector<uint8_t> ink(static_cast<size_t>(s[0]) * s[1]);
            for (uint8_t& v : ink) v = static_cast<uint8_t>(rng() % 100 < unsigned(density) ? 0 : (rng() % 2 ? 255 : 127 + rng() % 3));
            std::vector<uint8_t> want = ink;
            PlainMajority(want, s[0], s[1]);
            BwInkMajority(ink, s[0], s[1]);
            ASSERT_EQ(ink, want) << s[0] << "x" << s[1] << " density " << density;
        }
}

} // namespace
