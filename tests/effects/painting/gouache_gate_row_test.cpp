// One row of a gouache blob's colour gate: every width against the plain loop, on rows
// with every kind of pixel (uncovered, at and near both thresholds, far colours).
#include "effects/painting/gouache_gate_row.h"

#include "gfx/image.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <vector>

namespace tq {
namespace {

// The gate as its definition reads, one pixel after the other.
std::vector<uint8_t> PlainGate(const std::vector<uint32_t>& flat, const std::vector<uint8_t>& cover, uint32_t colour) {
    std::vector<uint8_t> gate;
    for (size_t c = 0; c < flat.size(); ++c) {
        const int d = std::abs(PixR(flat[c]) - PixR(colour)) + std::abs(PixG(flat[c]) - PixG(colour)) +
                      std::abs(PixB(flat[c]) - PixB(colour));
        // Full strength (64) up to 40 apart, falling by one a step to 0 at 104 apart.
        int v = 0;
        if (cover[c] != 0 && d < 104) v = d <= 40 ? 64 : 104 - d;
        gate.push_back(static_cast<uint8_t>(v));
    }
    return gate;
}

TEST(GouacheGateRow, EveryWidthEqualsThePlainLoop) {
    std::mt19937 gen(308);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(gen); };
    for (int round = 0; round < 200; ++round) {
        const uint32_t colour = MakePix(255, pick(0, 255), pick(0, 255), pick(0, 255));
        const int n = pick(0, 45);
        std::vector<uint32_t> flat;
        std::vector<uint8_t> cover;
        for (int c = 0; c < n; ++c) {
            // A colour at a chosen distance (split over the channels), or any colour.
            uint32_t f;
            if (pick(0, 3) == 0) {
                f = MakePix(pick(0, 255), pick(0, 255), pick(0, 255), pick(0, 255));
            } else {
                const int targets[] = {0, 1, 39, 40, 41, 64, 103, 104, 105, 106, 200};
                int left = targets[pick(0, 10)];
                int ch[3] = {PixR(colour), PixG(colour), PixB(colour)};
                for (int k = 0; k < 3 && left > 0; ++k) {
                    const int step = k == 2 ? left : pick(0, left);
                    const int up = std::min(step, 255 - ch[k]), down = std::min(step, ch[k]);
                    const int moved = pick(0, 1) ? up : -down;
                    ch[k] += moved;
                    left -= std::abs(moved);
                }
                f = MakePix(pick(0, 1) ? 255 : pick(0, 255), ch[0], ch[1], ch[2]);
            }
            flat.push_back(f);
            cover.push_back(static_cast<uint8_t>(pick(0, 4) == 0 ? 0 : pick(1, 3)));
        }
        const std::vector<uint8_t> expected = PlainGate(flat, cover, colour);
        for (const int pixels : {1, 4, 8, 16}) {
            // The bytes after the row stay as they were.
            std::vector<uint8_t> gate(n + 16, 77);
            MakeGouacheGateRowSteps(pixels, flat.data(), cover.data(), colour, gate.data(), n);
            std::vector<uint8_t> wanted = expected;
            wanted.resize(n + 16, 77);
            ASSERT_EQ(gate, wanted) << "width " << pixels << ", round " << round;
        }
        std::vector<uint8_t> gate(n, 77);
        MakeGouacheGateRow(flat.data(), cover.data(), colour, gate.data(), n);
        ASSERT_EQ(gate, expected) << "round " << round;
    }
}

} // namespace
} // namespace tq
