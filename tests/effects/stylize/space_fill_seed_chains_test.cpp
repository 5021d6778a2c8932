// The seed chains of a size pass: within a chain the segments are picked one after
// another, each picked segment is evaluated once and after its pick, a chain ended by
// its pick stops there, and a failure reaches a taker and ends the work of all.
#include "effects/stylize/space_fill_seed_chains.h"
#include "gfx/parallel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

using namespace tq;

namespace {

// What the chains did, segment by segment.
struct Record {
    std::vector<std::vector<std::atomic<int>>> picks, evaluations;  // times run
    std::vector<std::vector<std::atomic<bool>>> pickedBeforeEvaluation;
    std::vector<std::atomic<int>> nextPick;                          // the segment a chain picks next
    std::atomic<int> outOfOrder{0}, overlapping{0};
    std::vector<std::atomic<int>> picking;                           // picks of a chain running now

    explicit Record(const std::vector<int>& segments)
        : picks(segments.size()), evaluations(segments.size()), pickedBeforeEvaluation(segments.size()),
          nextPick(segments.size()), picking(segments.size()) {
        for (size_t k = 0; k < segments.size(); ++k) {
            picks[k] = std::vector<std::atomic<int>>(segments[k]);
            evaluations[k] = std::vector<std::atomic<int>>(segments[k]);
            pickedBeforeEvaluation[k] = std::vector<std::atomic<bool>>(segments[k]);
        }
    }
};

} // namespace

TEST(SpaceFillSeedChains, SegmentsRunInChainOrderOnceEachOnAnyNumberOfThreads) {
    const std::vector<int> segments = {5, 0, 1, 17, 3, 9};
    for (const int takers : {1, 2, 8}) {
        Record r(segments);
        SpaceFillSeedChains chains(
            segments,
            [&](int k, int s) {
                if (r.picking[k]++ != 0) ++r.overlapping;
                if (r.nextPick[k] != s) ++r.outOfOrder;
                std::this_thread::yield();
                r.nextPick[k] = s + 1;
                ++r.picks[k][s];
                --r.picking[k];
                return true;
            },
            [&](int k, int s) {
                r.pickedBeforeEvaluation[k][s] = r.picks[k][s] == 1;
                ++r.evaluations[k][s];
            });
        std::vector<std::thread> threads;
        for (int t = 0; t < takers; ++t) threads.emplace_back([&] { chains.Work(); });
        for (std::thread& t : threads) t.join();
        EXPECT_EQ(r.outOfOrder, 0) << takers;
        EXPECT_EQ(r.overlapping, 0) << takers;
        for (size_t k = 0; k < segments.size(); ++k)
            for (int s = 0; s < segments[k]; ++s) {
                EXPECT_EQ(r.picks[k][s], 1) << k << " " << s;
                EXPECT_EQ(r.evaluations[k][s], 1) << k << " " << s;
                EXPECT_TRUE(r.pickedBeforeEvaluation[k][s]) << k << " " << s;
            }
    }
}

TEST(SpaceFillSeedChains, AChainEndedByItsPickStopsThere) {
    const std::vector<int> segments = {6, 6};
    std::atomic<int> picks0{0}, picks1{0}, evaluated0{0}, evaluated1{0};
    SpaceFillSeedChains chains(
        segments, [&](int k, int s) { return k == 0 ? (++picks0, s < 2) : (++picks1, true); },
        [&](int k, int) { ++(k == 0 ? evaluated0 : evaluated1); });
    ParallelFor(0, 4, [&](int) { chains.Work(); });
    EXPECT_EQ(picks0, 3);      // segments 0 and 1 picked, 2 ended the chain
    EXPECT_EQ(evaluated0, 2);  // the ending segment is not evaluated
    EXPECT_EQ(picks1, 6);
    EXPECT_EQ(evaluated1, 6);
}

TEST(SpaceFillSeedChains, AFailureReachesATakerAndEndsEveryTakersWork) {
    const std::vector<int> segments = {50, 50, 50};
    std::atomic<int> evaluated{0};
    const auto pick = [](int, int) { return true; };
    const auto evaluate = [&](int k, int s) {
        if (k == 1 && s == 3) throw std::runtime_error("evaluation failed");
        ++evaluated;
    };
    {
        // One taker: the failure stops the work, and a later taker finds none left.
        SpaceFillSeedChains chains(segments, pick, evaluate);
        EXPECT_THROW(chains.Work(), std::runtime_error);
        EXPECT_LT(evaluated, 149);
        const int before = evaluated;
        chains.Work();
        EXPECT_EQ(evaluated, before);
    }
    // Several takers: one gets the failure, every other returns (none is left waiting).
    SpaceFillSeedChains chains(segments, pick, evaluate);
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            try {
                chains.Work();
            } catch (const std::runtime_error&) {
                ++failures;
            }
        });
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(failures, 1);
}
