#include "effects/classic/score_rank.h"

#include <algorithm>
#include <cmath>

namespace tq::classic {

bool ScoreBefore(float a, float b) {
    const float tol = std::max(0.0001f * std::min(std::fabs(a), std::fabs(b)), 0.0001f);
    return a > b && !(std::fabs(a - b) <= tol);
}

std::vector<int32_t> RankByScore(const std::vector<float>& scores) {
    const size_t n = scores.size();
    std::vector<int32_t> idx(n), tmp(n);
    for (size_t i = 0; i < n; ++i) idx[i] = static_cast<int32_t>(i);
    // Bottom-up merge: an element of the right run moves ahead only when it ranks
    // strictly before the left run's head, so ties keep their order.
    for (size_t width = 1; width < n; width *= 2) {
        for (size_t lo = 0; lo < n; lo += 2 * width) {
            const size_t mid = std::min(lo + width, n), hi = std::min(lo + 2 * width, n);
            size_t i = lo, j = mid, k = lo;
            while (i < mid && j < hi) {
                if (ScoreBefore(scores[size_t(idx[j])], scores[size_t(idx[i])])) tmp[k++] = idx[j++];
                else tmp[k++] = idx[i++];
            }
            while (i < mid) tmp[k++] = idx[i++];
            while (j < hi) tmp[k++] = idx[j++];
        }
        idx.swap(tmp);
    }
    return idx;
}

} // namespace tq::classic
