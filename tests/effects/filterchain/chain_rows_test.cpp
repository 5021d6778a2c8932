// The filter chain's row driver: chunk sizes, progress inside the band, and a stop
// within one chunk.
#include "effects/filterchain/chain_rows.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <vector>

namespace tq {
namespace {

TEST(ChainRows, ChunksHoldAboutFourHundredThousandPixels) {
    EXPECT_EQ(ChainRows::ChunkRows(100000), 8);
    EXPECT_EQ(ChainRows::ChunkRows(1000), 400);
    EXPECT_EQ(ChainRows::ChunkRows(3000), 133);
    EXPECT_EQ(ChainRows::ChunkRows(60000), 8);  // 6 rows would be fewer than 8
}

TEST(ChainRows, ProgressFollowsTheChunksInsideTheBandAndNeverFalls) {
    std::vector<int32_t> seen;
    ChainRows rows(1000, [&](int32_t p) { seen.push_back(p); });
    std::vector<std::atomic<int>> done(1000);
    rows.SetBand(10, 20);
    rows.Run(1000, [&](int32_t y) { done[size_t(y)].fetch_add(1); });
    for (const auto& d : done) EXPECT_EQ(d.load(), 1);
    EXPECT_EQ(seen, (std::vector<int32_t>{14, 18, 20}));  // chunks end at rows 400, 800, 1000
    // A later pass in a lower band repeats the highest percent so far.
    rows.SetBand(0, 5);
    rows.Run(500, [](int32_t) {});
    EXPECT_EQ(seen, (std::vector<int32_t>{14, 18, 20, 20, 20}));
}

TEST(ChainRows, AStopFromProgressEndsThePassAfterOneChunk) {
    std::atomic<int> ran{0};
    ChainRows rows(100000, [](int32_t) { throw std::runtime_error("stop"); });
    rows.SetBand(0, 100);
    EXPECT_THROW(rows.Run(100, [&](int32_t) { ran.fetch_add(1); }), std::runtime_error);
    EXPECT_EQ(ran.load(), 8);
}

} // namespace
} // namespace tq
