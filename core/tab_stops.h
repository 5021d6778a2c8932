#pragma once
// Keyboard stops of a window region, without widgets: which controls Tab reaches and
// in which order. The window's controls are laid out freely, so the order is worked
// out from their positions on every Tab: rows from top to bottom (a top more than 14
// units below the row's first top starts a new row), left to right within a row.
// Clickable labels, shapes and pictures become stops when collected; a control with
// the skip tag, and everything inside it, is never a stop; a stop lying on a
// clickable shape (or sharing its click handler and touching it) folds into it.
#include <QPointF>
#include <QRectF>

#include <vector>

namespace tq {

// A control carrying this tag, and everything inside it, is never a keyboard stop.
inline constexpr int kTabSkipTag = 128704705;

// Reading order of controls whose absolute top-left corners are `topLefts`: the
// indices in order.
std::vector<int> ReadingOrder(const std::vector<QPointF>& topLefts);

struct StopShape {
    QRectF rect;                  // absolute
    bool clickableShape = false;  // a shape or category header with a click handler
    const void* clickHandler = nullptr;  // identity of its click handler (nullptr: none)
};
// Indices of the stops that stay, in their order.
std::vector<int> RemoveShadowedStops(const std::vector<StopShape>& stops);

// The stop after (or before) `position` (-1: none) among `count`, wrapping around;
// from no position, forwards gives the first stop and backwards the last.
int NextStopIndex(int position, int count, bool backward);

// Collects the stops inside `container` depth-first: the children that are stops or
// hold one are sorted in reading order, stops are taken, the others expanded in place.
// `ops` gives: Children(n), Skip(n) (carries the skip tag), IsStop(n),
// IsClickableNonStop(n), MakeFocusable(n), TopLeft(n) (absolute, anchor applied).
template <class Node, class Ops>
bool HasTabStopInside(Node c, Ops& ops) {
    for (Node child : ops.Children(c)) {
        if (ops.Skip(child)) continue;
        if (ops.IsClickableNonStop(child)) ops.MakeFocusable(child);
        if (ops.IsStop(child) || HasTabStopInside(child, ops)) return true;
    }
    return false;
}

template <class Node, class Ops>
void CollectTabStops(Node container, std::vector<Node>& out, Ops& ops) {
    std::vector<Node> local;
    for (Node child : ops.Children(container)) {
        if (ops.Skip(child)) continue;
        if (ops.IsClickableNonStop(child)) ops.MakeFocusable(child);
        if (ops.IsStop(child) || HasTabStopInside(child, ops)) local.push_back(child);
    }
    std::vector<QPointF> at;
    at.reserve(local.size());
    for (Node n : local) at.push_back(ops.TopLeft(n));
    for (int i : ReadingOrder(at)) {
        Node n = local[size_t(i)];
        if (ops.IsStop(n)) out.push_back(n);
        else CollectTabStops(n, out, ops);
    }
}

} // namespace tq
