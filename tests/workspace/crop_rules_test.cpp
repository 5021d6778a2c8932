// The crop tool's rules: frame, cut rectangle, size text, toolbar and pill places,
// edge drags and cursors.
#include "workspace/crop_rules.h"

#include <gtest/gtest.h>

namespace tq {
namespace {

// The frame is inset by one canvas unit and rounded, then mapped to picture pixels as (frame -
// pan) / zoom, cut towards zero. In the last case x is 0.5 + 1 = 1.5, rounded to 2, and y is 1.5 +
// 1 = 2.5, also rounded to 2. The cut then starts at 2 - 0.5 = 1.5, so 1, and at 2 - 1.5 = 0.5, so
// 0.
TEST(CropRules, TheFirstFrameTrimsAboutOneCanvasUnitOnEverySide) {
    struct Case {
        QRectF picture;  // canvas rectangle of the picture
        QPointF pan;
        double zoom;
        QRectF frame;
        QRect cut;
    } cases[] = {
        // Zoom 1, whole-unit pan: one pixel off each side.
        {QRectF(5, 7, 100, 80), QPointF(5, 7), 1.0, QRectF(6, 8, 98, 78), QRect(1, 1, 98, 78)},
        // Zoom 0.5: two pixels off each side of a 200 x 100 picture.
        {QRectF(10, 20, 100, 50), QPointF(10, 20), 0.5, QRectF(11, 21, 98, 48), QRect(2, 2, 196, 96)},
        // Halves round to even.
        {QRectF(0.5, 1.5, 52.5, 40), QPointF(0.5, 1.5), 1.0, QRectF(2, 2, 50, 38), QRect(1, 0, 50, 38)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(InitialCropSelection(c.picture), c.frame);
        EXPECT_EQ(CropRectInPicture(c.frame, c.pan, c.zoom), c.cut);
    }
}

TEST(CropRules, TheCutAndTheSizeTextTruncate) {
    struct Case {
        QRectF selection;
        QPointF pan;
        double zoom;
        QRect cut;
        const char* text;
    } cases[] = {
        {QRectF(20, 40, 101, 61), QPointF(10, 20), 0.5, QRect(20, 40, 202, 122), "202 x 122"},
        {QRectF(16, 13, 100, 50), QPointF(10, 10), 3.0, QRect(2, 1, 33, 16), "33 x 16"},
        // Partly left of and above the picture: negative until clipped.
        {QRectF(0, 5, 50, 50), QPointF(30, 10), 1.0, QRect(-30, -5, 50, 50), "50 x 50"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CropRectInPicture(c.selection, c.pan, c.zoom), c.cut) << c.text;
        EXPECT_EQ(CropSizeText(c.selection.size(), c.zoom), c.text);
    }
    // Without a zoom the canvas size itself, rounded.
    EXPECT_EQ(CropSizeText(QSizeF(100.5, 49.6), 0), "100 x 50");
}

TEST(CropRules, TheToolbarSitsAboveThePillBelowOrInside) {
    const QSizeF bar(100, 36);
    struct Case {
        double top;
        double barY;
    } bars[] = {{100, 58}, {58, 16}, {57, 12}, {6, 12}, {3, 6}, {0, 0}};
    // The bar is centred: 50 + (200 - 100) / 2 = 100. Above the frame it sits at top - 36 - 6, so
    // 58 gives 16; at 57 that would be 15, and the bar moves to 12 instead.
    for (const Case& c : bars) {
        const QPointF at = CropToolbarPos(QRectF(50, c.top, 200, 100), bar);
        EXPECT_EQ(at.x(), 100) << c.top;
        EXPECT_EQ(at.y(), c.barY) << c.top;
    }
    const QRectF sel(50, 100, 200, 100);
    // The pill's y is the frame's bottom plus a gap of 6, 206, and its lower end is 242. A limit
    // of exactly 242 still fits; at 241 it moves inside, to 200 - 6 - 36 = 158.
    EXPECT_EQ(SizePillPos(sel, QSizeF(80, 36), 400), QPointF(110, 206));
    EXPECT_EQ(SizePillPos(sel, QSizeF(80, 36), 242), QPointF(110, 206));
    EXPECT_EQ(SizePillPos(sel, QSizeF(80, 36), 241), QPointF(110, 158));
}

// The opposite edge stays put. Dragging the top to 180 leaves 200 - 180 = 20 units and is allowed;
// 181 would leave 19 and gives no rectangle at all, rather than one clamped to 20.
TEST(CropRules, EdgeDragsKeepTwentyUnitsAcross) {
    const QRectF sel(100, 100, 200, 100);
    struct Case {
        CropEdge edge;
        double at;
        std::optional<QRectF> expected;
    } cases[] = {
        {CropEdge::Top, 50, QRectF(100, 50, 200, 150)},
        {CropEdge::Top, 180, QRectF(100, 180, 200, 20)},
        {CropEdge::Top, 181, std::nullopt},
        {CropEdge::Bottom, 119, std::nullopt},
        {CropEdge::Bottom, 120, QRectF(100, 100, 200, 20)},
        {CropEdge::Left, 281, std::nullopt},
        {CropEdge::Right, 400, QRectF(100, 100, 300, 100)},
        {CropEdge::Right, 110, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(DragCropEdge(sel, c.edge, c.at), c.expected) << int(c.edge) << " " << c.at;
}

// Points are relative to the frame's top-left corner. A corner reaches 10 units, also outside the
// frame: (195, -3) is 5 and 3 away from the top right, 25 + 9 = 34, under 100.
TEST(CropRules, CornersGiveDiagonalCursorsAndTheInsideTheMoveCursor) {
    const QSizeF size(200, 100);
    struct Case {
        QPointF at;
        std::optional<Qt::CursorShape> cursor;
        int corner;
    } cases[] = {
        {{6, 8}, Qt::SizeFDiagCursor, 0},       // 36 + 64 = 100: still the corner
        {{7, 8}, Qt::SizeAllCursor, -1},        // 113: inside
        {{195, -3}, Qt::SizeBDiagCursor, 1},
        {{-4, 104}, Qt::SizeBDiagCursor, 2},
        {{205, 100}, Qt::SizeFDiagCursor, 3},
        {{100, 50}, Qt::SizeAllCursor, -1},
        {{100, 120}, std::nullopt, -1},
    };
    for (const Case& c : cases) {
        // Both functions get the same points, so the cursor shown and the corner that would be
        // grabbed cannot drift apart.
        EXPECT_EQ(CropCursorAt(c.at, size), c.cursor) << c.at.x() << "," << c.at.y();
        EXPECT_EQ(CropCornerAt(c.at, size), c.corner) << c.at.x() << "," << c.at.y();
    }
}

} // namespace
} // namespace tq
