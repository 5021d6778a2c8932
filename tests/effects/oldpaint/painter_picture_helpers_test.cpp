// The picture helpers the old painters share: resampling, the edge layer and the
// local contrast.
#include "effects/oldpaint/local_contrast.h"
#include "effects/oldpaint/op_resize.h"
#include "effects/oldpaint/painter_edge_strokes.h"

#include <gtest/gtest.h>

namespace tq {
namespace {

OPImage Picture(int w, int h, uint8_t (*value)(int x, int y, int k)) {
    OPImage img;
    img.SetSize(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int k = 0; k < 3; ++k) img.Row(y)[x * 3 + k] = value(x, y, k);
    return img;
}

uint8_t Px(const OPImage& img, int x, int y, int k = 0) { return img.Row(y)[x * 3 + k]; }

TEST(ResizeBilinear, TwoByTwoToFourByFourSamplesAtQuartersShortOfTheLastColumn) {
    // Values 0 and 100 across, 0 and 200 down: position x * 1 / 4 in the source.
    const OPImage src = Picture(2, 2, [](int x, int y, int) { return uint8_t(x * 100 + y * 200 / 2 * 1); });
    OPImage dst;
    dst.SetSize(4, 4);
    ResizeBilinear(src, dst);
    // Column x samples source x / 4: 0, 0.25, 0.5, 0.75 -> 0, 25, 50, 75 on row 0.
    EXPECT_EQ(Px(dst, 0, 0), 0);
    EXPECT_EQ(Px(dst, 1, 0), 25);
    EXPECT_EQ(Px(dst, 2, 0), 50);
    EXPECT_EQ(Px(dst, 3, 0), 75);
    // Row 3 samples source row 0.75: 0.75 * 100 on column 0; (3, 3) is 75 + 75.
    EXPECT_EQ(Px(dst, 0, 3), 75);
    EXPECT_EQ(Px(dst, 3, 3), 150);
}

TEST(ResizeBilinear, SingleRowOrColumnSourcesAndEmptyPictures) {
    const OPImage row = Picture(1, 1, [](int, int, int k) { return uint8_t(40 + k); });
    OPImage dst;
    dst.SetSize(3, 2);
    ResizeBilinear(row, dst);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) EXPECT_EQ(Px(dst, x, y, 2), 42);
    OPImage empty, untouched;
    untouched.SetSize(2, 2);
    untouched.Fill(9);
    ResizeBilinear(empty, untouched);
    ResizeNearest(empty, untouched);
    EXPECT_EQ(Px(untouched, 1, 1), 9);
    OPImage none;
    ResizeBilinear(row, none);  // nothing to fill, nothing read past
    ResizeNearest(row, none);
    EXPECT_TRUE(none.Px.empty());
}

TEST(ResizeNearest, SizesWithinOnePixelCopyInPlace) {
    const OPImage src = Picture(3, 3, [](int x, int y, int) { return uint8_t(10 * y + x); });
    OPImage bigger;
    bigger.SetSize(4, 4);
    ResizeNearest(src, bigger);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(Px(bigger, x, y), 10 * std::min(y, 2) + std::min(x, 2)) << x << "," << y;
    OPImage smaller;
    smaller.SetSize(2, 3);
    ResizeNearest(src, smaller);
    EXPECT_EQ(Px(smaller, 1, 2), 21);
}

TEST(ResizeNearest, LargerChangesTakeThePixelUnderTheCentre) {
    const OPImage src = Picture(4, 1, [](int x, int, int) { return uint8_t(x); });
    OPImage half;
    half.SetSize(2, 1);
    ResizeNearest(src, half);
    // (2i + 1) * 4 / 4: columns 1 and 3.
    EXPECT_EQ(Px(half, 0, 0), 1);
    EXPECT_EQ(Px(half, 1, 0), 3);
    OPImage wide;
    wide.SetSize(10, 1);
    ResizeNearest(src, wide);
    // (2i + 1) * 4 / 20: 0, 0, 1, 1, 1, 2, 2, 3, 3, 3.
    const int expected[10] = {0, 0, 1, 1, 1, 2, 2, 3, 3, 3};
    for (int i = 0; i < 10; ++i) EXPECT_EQ(Px(wide, i, 0), expected[i]) << i;
}

TEST(LocalContrast, AmountZeroChangesNothing) {
    OPImage img = Picture(20, 15, [](int x, int y, int k) { return uint8_t((x * 37 + y * 11 + k * 50) % 256); });
    const OPImage before = img;
    LocalContrast(img, 0, 10, 200, 30, 0);
    EXPECT_EQ(img.Px, before.Px);
}

TEST(LocalContrast, LastRowAndColumnAreNeverChanged) {
    OPImage img = Picture(12, 10, [](int x, int y, int) { return uint8_t((x * 53 + y * 29) % 256); });
    const OPImage before = img;
    LocalContrast(img, 300, 128, 128, 128, 255);
    bool changedInside = false;
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 12; ++x)
            for (int k = 0; k < 3; ++k) {
                if (x == 11 || y == 9) EXPECT_EQ(Px(img, x, y, k), Px(before, x, y, k)) << x << "," << y;
                else changedInside |= Px(img, x, y, k) != Px(before, x, y, k);
            }
    EXPECT_TRUE(changedInside);
}

TEST(LocalContrast, FlatPictureMovesAwayFromTheBlendOfMeanAndColour) {
    // A flat 100 in the middle of a picture large enough that the window sees only
    // the picture: S - v = 80 * 100, M = (2 * 100 + mean) / 3; with mean 40 M = 80 and
    // v + (100 - 80) * 50 / 100 = 110. Worked by hand.
    OPImage img = Picture(30, 30, [](int, int, int) { return uint8_t(100); });
    LocalContrast(img, 50, 40, 40, 40, 100);
    EXPECT_EQ(Px(img, 15, 15, 0), 110);
    EXPECT_EQ(Px(img, 15, 15, 2), 110);
}

TEST(PainterEdgeStrokes, FlatPictureStaysWhite) {
    const OPImage flat = Picture(16, 12, [](int, int, int) { return uint8_t(90); });
    OPImage out;
    PainterEdgeStrokes(flat, out, 0, 150, 100);
    ASSERT_EQ(out.W, 16);
    ASSERT_EQ(out.H, 12);
    for (uint8_t v : out.Px) EXPECT_EQ(v, 255);
}

TEST(PainterEdgeStrokes, AVerticalEdgeGetsDarkStrokesAlongIt) {
    // Black left half, white right: GX = (4 * 0 - 4 * 255) / 4 = -255 at the edge,
    // GY = 0, so no stroke there (|GX| - |GY| >= 2 holds, the strength is 127).
    const OPImage edge = Picture(20, 20, [](int x, int, int) { return uint8_t(x < 10 ? 0 : 255); });
    OPImage out;
    PainterEdgeStrokes(edge, out, 20, 150, 100);
    // Columns 9 and 10 hold the edge; far columns stay white; the last row and column
    // are never written.
    EXPECT_LT(Px(out, 9, 10), 255);
    EXPECT_LT(Px(out, 10, 10), 255);
    EXPECT_EQ(Px(out, 2, 10), 255);
    EXPECT_EQ(Px(out, 17, 10), 255);
    for (int x = 0; x < 20; ++x) EXPECT_EQ(Px(out, x, 19), 255);
    // Strokes run along the edge (the direction table turns the gradient a quarter).
    EXPECT_LT(Px(out, 9, 5), 255);
}

} // namespace
} // namespace tq
