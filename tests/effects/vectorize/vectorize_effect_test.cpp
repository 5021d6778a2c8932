// Vectorize effect: a headless full run and a preview on small pictures.
#include "effects/vectorize/vectorize_effect.h"
#include "vector/pending_vector_result.h"

#include <gtest/gtest.h>

using namespace tq;

namespace {

SharedPicture TwoColours(int w, int h) {
    QImage img(w, h, kPixelFormat);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) img.setPixel(x, y, x < w / 2 ? 0xFFFF0000u : 0xFF0000FFu);
    return MakeImage(img);
}

TEST(VectorizeEffect, FullRunStoresAndDrawsTwoRegions) {
    TheVectorResult().Reset();
    const SharedPicture src = TwoColours(40, 30);
    QImage dest(40, 30, kPixelFormat);
    dest.fill(0);
    const int before = TheVectorResult().StampCounter();
    Vectorize(src, dest, 30, 15, 50, 35, 35, false);
    const VectorResultState st = TheVectorResult().State();
    EXPECT_EQ(TheVectorResult().StampCounter(), before + 1);
    ASSERT_EQ(st.VectRegions.size(), 2);
    EXPECT_EQ(st.VectWidth, 40);
    EXPECT_EQ(st.VectRegions[0].Area, 600);
    EXPECT_NE(st.VectBackdrop, 0u);
    EXPECT_EQ(dest.pixel(5, 15), 0xFFFF0000u);
    EXPECT_EQ(dest.pixel(35, 15), 0xFF0000FFu);
    TheVectorResult().Reset();
}

TEST(VectorizeEffect, PreviewStoresNothingAndThinPicturesGiveNothing) {
    TheVectorResult().Reset();
    const int before = TheVectorResult().StampCounter();
    QImage dest(40, 30, kPixelFormat);
    dest.fill(0);
    Vectorize(TwoColours(40, 30), dest, 30, 15, 50, 35, 35, true);
    EXPECT_EQ(TheVectorResult().StampCounter(), before);
    EXPECT_TRUE(TheVectorResult().State().VectRegions.empty());
    EXPECT_EQ(dest.pixel(5, 15), 0xFFFF0000u);

    QImage thin(1, 20, kPixelFormat);
    thin.fill(0x12345678u);
    Vectorize(TwoColours(1, 20), thin, 30, 15, 50, 35, 35, false);
    EXPECT_EQ(thin.pixel(0, 5), 0x12345678u);
    EXPECT_EQ(TheVectorResult().StampCounter(), before);
}

} // namespace
