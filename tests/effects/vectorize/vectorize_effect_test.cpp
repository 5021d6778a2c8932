// Vectorize effect: a headless full run and a preview on small pictures.
#include "effects/vectorize/vectorize_effect.h"
#include "engine/fake_host.h"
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

// The window's outline settings decide how a full run draws and what it stores: fills
// with a 1.25-pixel seam, or only the outlines, in their own colour or a chosen one, at
// the chosen width, on a transparent canvas.
TEST(VectorizeEffect, FullRunDrawsAndStoresTheWindowsOutlineSettings) {
    const uint32_t red = 0xFFFF0000u, blue = 0xFF0000FFu, green = 0xFF00FF00u;
    // Pixels on row 15: x = 0 lies on the left region's outer outline, x = 20 right of
    // the seam between the regions (the right region is drawn last), x = 1 is reached
    // only by an outline wider than 1, x = 2 and x = 10 by no outline.
    const struct {
        bool pathsOnly;
        uint32_t colour;
        float width;
        uint32_t at0, at1, at2, at10, at20;  // the colour seen (alpha ignored), 0 = transparent
    } cases[] = {
        {false, 0, 1.0f, red, red, red, red, blue},  // filled: outlines settings kept, not drawn
        {true, 0, 3.0f, red, red, 0, 0, blue},       // each region's own colour
        {true, green, 1.0f, green, 0, 0, 0, green},  // one colour for every outline
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.pathsOnly << " " << std::hex << c.colour << " " << c.width);
        tq::testing::FakeHost host;
        host.svgPathsOnly = c.pathsOnly;
        host.svgPathColor = c.colour;
        host.svgPathWidth = c.width;
        TheVectorResult().Reset();
        QImage dest(40, 30, kPixelFormat);
        dest.fill(0x12345678u);
        Vectorize(TwoColours(40, 30), dest, 30, 15, 50, 35, 35, false);
        const VectorResultState st = TheVectorResult().State();
        ASSERT_EQ(st.VectRegions.size(), 2u);
        EXPECT_EQ(st.VectMode.PathsOnly, c.pathsOnly);
        EXPECT_EQ(st.VectMode.PathColor, c.colour);
        EXPECT_FLOAT_EQ(st.VectMode.PathWidth, c.width);
        EXPECT_FLOAT_EQ(st.VectStroke, 1.25f);
        const auto seen = [&dest](int x) {
            const QRgb p = dest.pixel(x, 15);
            // Partly covered pixels unpremultiply with rounding: keep which channels are on.
            const auto on = [](int v) { return v >= 128 ? 255 : 0; };
            return qAlpha(p) == 0 ? 0u : qRgb(on(qRed(p)), on(qGreen(p)), on(qBlue(p)));
        };
        EXPECT_EQ(seen(0), c.at0);
        EXPECT_EQ(seen(1), c.at1);
        EXPECT_EQ(seen(2), c.at2);
        EXPECT_EQ(seen(10), c.at10);
        EXPECT_EQ(seen(20), c.at20);
    }
    TheVectorResult().Reset();
}

} // namespace
