/*
 * Works out keyboard order from plain geometry, with no state kept between calls. ReadingOrder
 * turns corner points into a row-by-row list of indices, and the collecting template in the header
 * calls it at each nesting level. RemoveShadowedStops thins out a list of stops, and NextStopIndex
 * steps through one.
 */
#include "core/tab_stops.h"

#include <algorithm>
#include <numeric>

namespace tq {

std::vector<int> ReadingOrder(const std::vector<QPointF>& topLefts) {
    std::vector<int> order(topLefts.size());
    std::iota(order.begin(), order.end(), 0);
    if (order.size() < 2) return order;
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        const QPointF &p = topLefts[size_t(a)], &q = topLefts[size_t(b)];
        if (p.y() != q.y()) return p.y() < q.y();
        return p.x() < q.x();
    });
    std::vector<int> row(topLefts.size(), 0);
    int current = 0;
    double rowTop = topLefts[size_t(order[0])].y();
    for (int i : order) {
        const double t = topLefts[size_t(i)].y();
        // Measured from the row's first top, not from the neighbour, so a slow drift still breaks
        // the row: tops 0, 10 and 20 give rows 0, 0 and 1. This relies on the first sort having
        // put the tops in ascending order.
        if (t - rowTop > 14.0) {
            ++current;
            rowTop = t;
        }
        row[size_t(i)] = current;
    }
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        if (row[size_t(a)] != row[size_t(b)]) return row[size_t(a)] < row[size_t(b)];
        const QPointF &p = topLefts[size_t(a)], &q = topLefts[size_t(b)];
        if (p.x() != q.x()) return p.x() < q.x();
        return p.y() < q.y();
    });
    return order;
}

std::vector<int> RemoveShadowedStops(const std::vector<StopShape>& stops) {
    std::vector<int> kept;
    for (int a = 0; a < int(stops.size()); ++a) {
        const StopShape& A = stops[size_t(a)];
        bool covered = false;
        // A clickable shape is never dropped, so two that overlap both stay.
        if (!A.clickableShape) {
            for (int b = 0; b < int(stops.size()) && !covered; ++b) {
                const StopShape& B = stops[size_t(b)];
                if (b == a || !B.clickableShape) continue;
                if (B.rect.contains(A.rect.center())) covered = true;
                else if (A.clickHandler && A.clickHandler == B.clickHandler && B.rect.intersects(A.rect))
                    covered = true;
            }
        }
        if (!covered) kept.push_back(a);
    }
    return kept;
}

int NextStopIndex(int position, int count, bool backward) {
    if (count <= 0) return -1;
    // Backwards from nowhere starts at the last stop, as forwards starts at the first.
    if (position < 0 && backward) return count - 1;
    const int next = backward ? position - 1 : position + 1;
    // In C++ the remainder of a negative number is negative, so count is added back: backwards
    // from 0 of 5, -1 % 5 is -1 and gives 4.
    return ((next % count) + count) % count;
}

} // namespace tq
