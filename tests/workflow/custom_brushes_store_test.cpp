/*
 * Checks which brush set CustomBrushes fills from a loaded sheet and which effect then paints with
 * it. StoreLoaded serves 302, 303, 304 and 312 directly, while 309 gets its brushes through
 * StoreOptimized instead.
 */
#include "workflow/custom_brushes.h"

#include <QPainter>
#include <gtest/gtest.h>

using namespace tq;

namespace {

// A sheet of 2048 x 256 with `count` filled discs, one per 256 x 256 cell.
QImage Sheet(int count) {
    // Eight cells fit in the width, so count may be at most 8. Disc i = 2 is centred at x = 640
    // and spans 580 to 700, inside its cell of 512 to 767.
    QImage sheet(2048, 256, QImage::Format_ARGB32_Premultiplied);
    sheet.fill(Qt::transparent);
    QPainter p(&sheet);
    p.setBrush(Qt::black);
    for (int i = 0; i < count; ++i) p.drawEllipse(QPoint(128 + 256 * i, 128), 60, 60);
    return sheet;
}

} // namespace

TEST(CustomBrushes, LoadedBrushesAreStoredForTheSelectedEffect) {
    const QImage sheet = Sheet(3);
    struct Case {
        int effect;
        LoadedBrushes outcome;
        int inUseEffect;  // the effect that paints with them afterwards (0: none)
    } cases[] = {
        {302, LoadedBrushes::Stored, 302},
        {303, LoadedBrushes::Stored, 303},
        {304, LoadedBrushes::Stored, 304},
        {309, LoadedBrushes::NeedsOptimizer, 0},
        {312, LoadedBrushes::Stored, 312},
        {100, LoadedBrushes::NotForThisEffect, 0},
    };
    for (const Case& c : cases) {
        CustomBrushes b;
        EXPECT_EQ(b.StoreLoaded(c.effect, sheet, 3), c.outcome) << c.effect;
        // The count is set even when the effect takes no brushes from the sheet, as for 309 and
        // 100.
        EXPECT_EQ(b.globalCount, 3) << c.effect;
        for (int e : {302, 303, 304, 309, 312}) EXPECT_EQ(b.InUse(e), e == c.inUseEffect) << c.effect << " " << e;
        if (c.effect == 304) EXPECT_EQ(b.count304, 3);
        if (c.effect == 302) EXPECT_EQ(b.bitmap302.size(), sheet.size());
        if (c.effect == 312) EXPECT_EQ(b.brushes312.size(), 3u);
    }
}

TEST(CustomBrushes, NoTipKeepsThePreviousBrushesButTheCount) {
    CustomBrushes b;
    ASSERT_EQ(b.StoreLoaded(302, Sheet(2), 2), LoadedBrushes::Stored);
    // An empty load resets globalCount to 0 but leaves the bitmap and the in-use state of 302 from
    // the load before, so the count alone does not tell whether brushes are in use.
    EXPECT_EQ(b.StoreLoaded(302, QImage(), 0), LoadedBrushes::NoneLoaded);
    EXPECT_TRUE(b.InUse(302));
    EXPECT_EQ(b.bitmap302.size(), QSize(2048, 256));
    EXPECT_EQ(b.globalCount, 0);
}

TEST(CustomBrushes, TheOptimizersBrushesTurn309OnOnlyWhenThereAreSome) {
    CustomBrushes b;
    EXPECT_FALSE(b.StoreOptimized({}));
    EXPECT_FALSE(b.InUse(309));
    EXPECT_TRUE(b.StoreOptimized(OPBrushList(2)));
    EXPECT_TRUE(b.InUse(309));
    EXPECT_EQ(b.brushes309.size(), 2u);
}
