#include "core/tab_stops.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace tq {
namespace {

TEST(TabStopOrder, RowsFormWithinFourteenUnits) {
    // Tops 14 apart: one row, left edges decide.
    EXPECT_EQ(ReadingOrder({{200, 100}, {10, 114}}), (std::vector<int>{1, 0}));
    // Tops 15 apart: the upper comes first whatever the left edges.
    EXPECT_EQ(ReadingOrder({{200, 100}, {10, 115}}), (std::vector<int>{0, 1}));
    // A row is measured from its first top, not from the previous entry.
    EXPECT_EQ(ReadingOrder({{300, 0}, {200, 10}, {100, 20}}), (std::vector<int>{1, 0, 2}));
    // Same left edge in one row: the upper one first.
    EXPECT_EQ(ReadingOrder({{5, 12}, {5, 3}}), (std::vector<int>{1, 0}));
    EXPECT_EQ(ReadingOrder({{5, 5}}), (std::vector<int>{0}));
    EXPECT_TRUE(ReadingOrder({}).empty());
}

TEST(TabStopOrder, CoveredStopsFoldIntoTheirShape) {
    int handlerA = 0, handlerB = 0;
    const std::vector<StopShape> stops = {
        {QRectF(0, 0, 200, 40), true, &handlerA},    // 0 clickable rectangle
        {QRectF(10, 10, 20, 20), false, nullptr},    // 1 icon on it
        {QRectF(40, 5, 150, 30), false, &handlerB},  // 2 caption on it
        {QRectF(190, 30, 40, 40), false, &handlerA}, // 3 centre outside, same handler, touching
        {QRectF(190, 30, 40, 40), false, &handlerB}, // 4 centre outside, other handler
        {QRectF(300, 0, 50, 50), false, &handlerA},  // 5 same handler, apart
        {QRectF(10, 10, 20, 20), true, &handlerB},   // 6 a shape itself is never dropped
    };
    EXPECT_EQ(RemoveShadowedStops(stops), (std::vector<int>{0, 4, 5, 6}));
    // A plain (not clickable) rectangle shadows nothing.
    EXPECT_EQ(RemoveShadowedStops({{QRectF(0, 0, 100, 100), false, nullptr}, {QRectF(10, 10, 5, 5), false, nullptr}}),
              (std::vector<int>{0, 1}));
}

TEST(TabStopOrder, StepsWrapAround) {
    EXPECT_EQ(NextStopIndex(-1, 4, false), 0);
    EXPECT_EQ(NextStopIndex(-1, 4, true), 3);
    EXPECT_EQ(NextStopIndex(3, 4, false), 0);
    EXPECT_EQ(NextStopIndex(0, 4, true), 3);
    EXPECT_EQ(NextStopIndex(1, 4, false), 2);
    EXPECT_EQ(NextStopIndex(2, 4, true), 1);
    EXPECT_EQ(NextStopIndex(0, 1, false), 0);
    EXPECT_EQ(NextStopIndex(0, 1, true), 0);
    EXPECT_EQ(NextStopIndex(-1, 0, false), -1);
}

// A small control tree for the collection.
struct Node {
    std::string name;
    QPointF at;
    bool stop = false, clickable = false, skip = false;
    std::vector<Node*> children = {};
};
struct TreeOps {
    int madeFocusable = 0;
    std::vector<Node*> Children(Node* n) { return n->children; }
    bool Skip(Node* n) { return n->skip; }
    bool IsStop(Node* n) { return n->stop; }
    bool IsClickableNonStop(Node* n) { return n->clickable && !n->stop; }
    void MakeFocusable(Node* n) {
        n->stop = true;
        ++madeFocusable;
    }
    QPointF TopLeft(Node* n) { return n->at; }
};

std::vector<std::string> Names(const std::vector<Node*>& v) {
    std::vector<std::string> r;
    for (Node* n : v) r.push_back(n->name);
    return r;
}

TEST(TabStopCollection, GroupsInPlaceSkipTagAndClickableLabels) {
    // root: a right-hand group at top (x 500) holding two buttons, a left button below
    // it, a label with a click handler, a skipped group with a button inside, and a
    // plain label.
    Node b1{"b1", {510, 40}, true}, b2{"b2", {510, 10}, true};
    Node group{"group", {500, 0}, false, false, false, {&b1, &b2}};
    Node left{"left", {10, 30}, true};
    Node label{"label", {100, 5}, false, true};
    Node hidden{"inSkipped", {0, 0}, true};
    Node skipped{"skipped", {0, 0}, false, false, true, {&hidden}};
    Node plain{"plain", {0, 200}};
    Node skippedStop{"skippedStop", {0, 0}, true, false, true};
    Node root{"root", {0, 0}, false, false, false, {&left, &group, &label, &skipped, &plain, &skippedStop}};
    TreeOps ops;
    std::vector<Node*> out;
    CollectTabStops(&root, out, ops);
    // Row 0 (tops 0, 5, 30 within 14 of 0? 30 is not): group (y 0) and label (y 5);
    // label at x 100 comes before the group at x 500; the group's own stops follow
    // together in their order (b2 above b1); then the left button's row.
    EXPECT_EQ(Names(out), (std::vector<std::string>{"label", "b2", "b1", "left"}));
    EXPECT_EQ(ops.madeFocusable, 1);
    EXPECT_TRUE(label.stop);
    // A second walk finds the label a stop already.
    std::vector<Node*> again;
    CollectTabStops(&root, again, ops);
    EXPECT_EQ(Names(again), Names(out));
    EXPECT_EQ(ops.madeFocusable, 1);
}

} // namespace
} // namespace tq
