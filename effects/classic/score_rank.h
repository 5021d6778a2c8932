#pragma once
// Ranking by descending score where scores within a small tolerance count as equal
// and keep their given order. Such an "equal" is not transitive, so the ranking is a
// merge sort of its own (defined for any comparison), never the standard sorts.
#include <cstdint>
#include <vector>

namespace tq::classic {

// Whether score a ranks strictly before score b: a > b and not equal within
// max(0.0001 x the smaller magnitude, 0.0001).
bool ScoreBefore(float a, float b);
// Indices 0..n-1 of `scores`, best first; ties (as above) in index order.
std::vector<int32_t> RankByScore(const std::vector<float>& scores);

} // namespace tq::classic
