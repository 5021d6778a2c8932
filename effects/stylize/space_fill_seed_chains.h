#pragma once
// The seed chains of a size pass cut into segments. Each chain draws its seeds from a
// random generator of its own, so a chain's segments are picked one after another;
// the candidates of a picked segment are evaluated by whoever is free. Any number of
// threads share the work, and every segment is picked and evaluated exactly as one
// thread running the chains in turn would: what a trial gives depends on its chain
// and place in it, never on the thread that ran it.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

namespace tq {

class SpaceFillSeedChains {
public:
    // pick(chain, segment) picks a segment's seeds; false ends its chain there (the
    // run was given up), and that segment is not evaluated. evaluate(chain, segment)
    // runs after pick(chain, segment) returned true.
    SpaceFillSeedChains(std::vector<int> segmentsPerChain, std::function<bool(int, int)> pick,
                        std::function<void(int, int)> evaluate);
    SpaceFillSeedChains(const SpaceFillSeedChains&) = delete;
    SpaceFillSeedChains& operator=(const SpaceFillSeedChains&) = delete;

    // Takes part until every segment is done. A taker picks a chain not yet started
    // to its end, queuing each picked segment for evaluation, so the chains (the only
    // serial part) move without waiting for their evaluations; with no chain left it
    // evaluates queued segments. The first exception thrown by a pick or an evaluation
    // ends the work of every taker; the thread that met it gets it.
    void Work();

private:
    std::vector<int> segments_;
    std::function<bool(int, int)> pick_;
    std::function<void(int, int)> evaluate_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<int> unstarted_;
    std::deque<std::pair<int, int>> evaluations_;
    int running_ = 0;  // takers running a chain or an evaluation
    int waiting_ = 0;  // takers waiting for work
    bool failed_ = false;
};

} // namespace tq
