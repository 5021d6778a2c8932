/*
 * Erases a red square from a grey field and checks that its centre turns grey. RunEraseStroke gets
 * a base, a source, a mask and the mask's bounds, and returns new pictures plus the excluded area.
 * Whether the source is erased too depends on whether it is the base itself, has the same size or
 * has another size. Progress goes through a callback, which may also stop the stroke by throwing.
 */
#include "brushes/erase_stroke.h"

#include "brushes/brush_crop.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace tq;

namespace {

// A grey field with a red square in the middle.
SharedPicture Field(int w, int h) {
    Surface s = MakeSurface(w, h);
    s.fill(0xFF808080u);
    // On a 120 x 100 field the red covers x 55 to 64 and y 45 to 54. SquareMask covers x 52 to 67
    // and y 42 to 57, three pixels more on each side, so no red is left outside the hole to copy
    // from.
    for (int y = h / 2 - 5; y < h / 2 + 5; ++y)
        for (int x = w / 2 - 5; x < w / 2 + 5; ++x) s.setPixel(x, y, 0xFFFF0000u);
    return MakeImage(s);
}

SharedPicture SquareMask(int w, int h) {
    Surface s = MakeSurface(w, h);
    for (int y = h / 2 - 8; y < h / 2 + 8; ++y)
        for (int x = w / 2 - 8; x < w / 2 + 8; ++x) s.setPixel(x, y, 0xFFFFFFFFu);
    return MakeImage(s);
}

} // namespace

TEST(RoundedStrokeBounds, EdgesRoundToTheNearestTiesToEven) {
    // Left 2.5 goes to 2, top 3.5 to 4, right 10.5 to 10 and bottom 11.4 to 11. The size comes
    // from the rounded edges: 10 - 2 = 8 and 11 - 4 = 7.
    EXPECT_EQ(RoundedStrokeBounds(QRectF(QPointF(2.5, 3.5), QPointF(10.5, 11.4))), QRect(2, 4, 8, 7));
}

TEST(RunEraseStroke, ErasesTheResultAndTheSourceByTheirSizes) {
    struct Case {
        const char* name;
        bool sourceIsResult;
        QSize sourceSize;
        bool sourceErased;
        int maxFirstPass;  // the highest percentage of the first pass
    } cases[] = {
        {"same picture", true, {120, 100}, true, 100},
        {"another picture of the same size", false, {120, 100}, true, 50},
        {"another size", false, {100, 100}, false, 100},
    };
    for (const Case& c : cases) {
        EraseStrokeInput in;
        in.base = Field(120, 100);
        // The first case shares the very same picture, not an equal copy, and must get one shared
        // result back for both.
        in.source = c.sourceIsResult ? in.base : Field(c.sourceSize.width(), c.sourceSize.height());
        in.mask = SquareMask(120, 100);
        in.maskBounds = MaskBoundsOf(in.mask);
        std::vector<int> shown;
        in.progress = [&](int p) { shown.push_back(p); };
        const EraseStrokeResult r = RunEraseStroke(in);
        ASSERT_NE(r.picture, in.base) << c.name;
        EXPECT_EQ(r.picture->pixel(60, 50), 0xFF808080u) << c.name;
        ASSERT_NE(r.excluded, nullptr) << c.name;
        EXPECT_GT(qAlpha(r.excluded->pixel(60, 50)), 0) << c.name;
        // A source of another size does not fit the mask, so a null source in the result says it
        // was left alone.
        EXPECT_EQ(r.source != nullptr, c.sourceErased) << c.name;
        if (c.sourceIsResult) EXPECT_EQ(r.source, r.picture) << c.name;
        if (c.sourceErased && !c.sourceIsResult) {
            EXPECT_EQ(r.source->pixel(60, 50), 0xFF808080u) << c.name;
            // Two halves: the second pass shows 50 and up.
            ASSERT_FALSE(shown.empty());
            EXPECT_GE(shown.back(), 50) << c.name;
        } else if (!shown.empty()) {
            EXPECT_LE(*std::max_element(shown.begin(), shown.end()), c.maxFirstPass) << c.name;
        }
    }
}

TEST(RunEraseStroke, CancellingThroughTheProgressRaises) {
    EraseStrokeInput in;
    in.base = Field(120, 100);
    in.source = in.base;
    in.mask = SquareMask(120, 100);
    in.maskBounds = MaskBoundsOf(in.mask);
    // The exception has to pass through RunEraseStroke with its type kept. The test also needs at
    // least one progress call, since nothing else throws here.
    in.progress = [](int) { throw std::runtime_error("cancelled"); };
    EXPECT_THROW(RunEraseStroke(in), std::runtime_error);
}
