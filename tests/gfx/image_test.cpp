#include "gfx/image.h"
#include "fixture_rows.h"
#include "gfx/parallel.h"

#include <gtest/gtest.h>

using namespace tq;

TEST(Image, MakeImageConvertsAndNullStaysNil) {
    EXPECT_EQ(MakeImage(QImage()), nullptr);
    QImage rgb(4, 3, QImage::Format_RGB32);
    rgb.fill(QColor(10, 20, 30));
    SharedPicture img = MakeImage(rgb);
    ASSERT_TRUE(img);
    EXPECT_EQ(img->format(), kPixelFormat);
    EXPECT_EQ(ConstRow(*img, 0)[0], MakePix(255, 10, 20, 30));
    EXPECT_TRUE(MakeSurface(0, 5).isNull());
    Surface s = MakeSurface(3, 2);
    EXPECT_EQ(ConstRow(s, 1)[2], 0u);
}

TEST(Image, SubsetClipsAndEmptyIsNil) {
    QImage base = MakeSurface(10, 10);
    base.setPixel(5, 5, MakePix(255, 1, 2, 3));
    SharedPicture img = MakeImage(base);
    SharedPicture sub = MakeSubset(img, QRect(5, 5, 20, 20));
    ASSERT_TRUE(sub);
    EXPECT_EQ(sub->size(), QSize(5, 5));
    EXPECT_EQ(ConstRow(*sub, 0)[0], MakePix(255, 1, 2, 3));
    EXPECT_EQ(MakeSubset(img, QRect(20, 20, 5, 5)), nullptr);
}

TEST(Image, PremultiplyRoundTripsAndClampKeepsValid) {
    EXPECT_EQ(Premultiply(MakePix(128, 255, 0, 100)), MakePix(128, 128, 0, 50));
    EXPECT_EQ(Unpremultiply(MakePix(128, 128, 0, 50)), MakePix(128, 255, 0, 100));
    EXPECT_EQ(Premultiply(MakePix(0, 255, 255, 255)), 0u);
    EXPECT_EQ(ClampPremul(MakePix(10, 200, 5, 11)), MakePix(10, 10, 5, 10));
    QImage img = MakeSurface(2, 1);
    FixtureRow(img, 0)[0] = MakePix(10, 20, 0, 0);  // red above alpha: invalid
    EXPECT_FALSE(IsValidPremultiplied(img));
    FixtureRow(img, 0)[0] = MakePix(10, 10, 0, 0);
    EXPECT_TRUE(IsValidPremultiplied(img));
}

TEST(Image, WrapPixelsDoesNotCopy) {
    std::vector<uint32_t> mem(6, MakePix(255, 1, 1, 1));
    SharedPicture img = WrapPixels(mem.data(), 3, 2, 12);
    ASSERT_TRUE(img);
    mem[4] = MakePix(255, 9, 9, 9);
    EXPECT_EQ(ConstRow(*img, 1)[1], MakePix(255, 9, 9, 9));
    // It is known not to own its pixels; pictures of its pixels copied are.
    EXPECT_FALSE(OwnsPixels(img));
    EXPECT_TRUE(OwnsPixels(MakeImage(img->copy())));
    EXPECT_TRUE(OwnsPixels(MakeImage(MakeSurface(2, 2))));
    EXPECT_TRUE(OwnsPixels(nullptr));
}

// A surface whose pixels a picture still shares (a progress snapshot handed to the
// display) is written by band threads: the writer gives the surface its own memory
// once, so every band lands in the surface and the picture keeps the old pixels.
TEST(Image, RowWriterDetachesOnceBeforeBandThreadsWrite) {
    for (int round = 0; round < 20; ++round) {
        QImage work = MakeSurface(64, 256);
        work.fill(0xFF102030u);
        const SharedPicture shown = MakeImage(work);  // shares work's pixels
        ASSERT_EQ(shown->constBits(), work.constBits());
        const RowWriter rows(work);
        EXPECT_NE(shown->constBits(), work.constBits());
        ParallelForBands(0, 256, 1, [&](int y0, int y1) {
            for (int y = y0; y < y1; ++y)
                for (int x = 0; x < 64; ++x) rows(y)[x] = MakePix(255, x, y, 7);
        });
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 64; ++x) {
                ASSERT_EQ(ConstRow(work, y)[x], MakePix(255, x, y, 7)) << x << "," << y;
                ASSERT_EQ(ConstRow(*shown, y)[x], 0xFF102030u) << x << "," << y;
            }
    }
}

TEST(Image, RowWriterOfNullSurfaceAndRequireAllocated) {
    QImage none;
    const RowWriter rows(none);  // no rows, no throw
    EXPECT_THROW(RequireAllocated(none), std::bad_alloc);
    EXPECT_NO_THROW(RequireAllocated(MakeSurface(1, 1)));
}
