#include "workspace/images_differ.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace tq;

namespace {

SharedPicture Filled(int w, int h, QRgb colour) {
    QImage img(w, h, kPixelFormat);
    img.fill(colour);
    return MakeImage(img);
}

SharedPicture WithPixel(const SharedPicture& base, QPoint at, QRgb colour) {
    QImage img = base->copy();
    img.setPixel(at, colour);
    return MakeImage(img);
}

// The state starts at 1 when the identities cancel the size terms; from 1 the
// xorshift steps give 270369, 67634689, 2647435461, 307599695, 2398689233, 745495504.
TEST(ImagesDifferSamplesTest, FollowsTheXorshiftSequence) {
    const uint32_t sizeTerms = (5u * 19349663u) ^ (7u * 73856093u);
    const std::vector<QPoint> points = ImagesDifferSamples(7, 5, sizeTerms ^ 1u, 3);
    ASSERT_EQ(points.size(), 3u);
    EXPECT_EQ(points[0], QPoint(270369 % 7, 67634689 % 5));        // (1, 4)
    EXPECT_EQ(points[1], QPoint(2647435461u % 7, 307599695 % 5));  // (6, 0)
    EXPECT_EQ(points[2], QPoint(2398689233u % 7, 745495504 % 5));  // (3, 4)
    EXPECT_EQ(points[0], QPoint(1, 4));
    EXPECT_EQ(points[1], QPoint(6, 0));
    EXPECT_EQ(points[2], QPoint(3, 4));
}

TEST(ImagesDifferSamplesTest, SizeAndIdentitiesChooseTheSequence) {
    const auto a = ImagesDifferSamples(640, 480, 12345u, 50);
    EXPECT_EQ(a, ImagesDifferSamples(640, 480, 12345u, 50));
    EXPECT_NE(a, ImagesDifferSamples(640, 480, 12346u, 50));
    EXPECT_NE(a, ImagesDifferSamples(480, 640, 12345u, 50));
    for (const QPoint& p : a) EXPECT_TRUE(QRect(0, 0, 640, 480).contains(p));
    EXPECT_TRUE(ImagesDifferSamples(0, 5, 1u, 10).empty());
}

TEST(ImagesDifferTest, NilSameAndSizeRules) {
    const SharedPicture red = Filled(4, 4, 0xFFFF0000);
    EXPECT_FALSE(ImagesDiffer(nullptr, nullptr, 1000));
    EXPECT_TRUE(ImagesDiffer(red, nullptr, 1000));
    EXPECT_TRUE(ImagesDiffer(nullptr, red, 1000));
    EXPECT_FALSE(ImagesDiffer(red, red, 1000));
    EXPECT_TRUE(ImagesDiffer(red, Filled(4, 5, 0xFFFF0000), 1000));
    // Equal content in two picture objects.
    EXPECT_FALSE(ImagesDiffer(red, Filled(4, 4, 0xFFFF0000), 1000));
    EXPECT_TRUE(ImagesDiffer(red, Filled(4, 4, 0xFF00FF00), 1000));
}

TEST(ImagesDifferTest, SampleCountIsAtLeastOne) {
    // A 1 x 1 picture is sampled once, whatever count is asked for.
    const SharedPicture a = Filled(1, 1, 0xFF000000), b = Filled(1, 1, 0xFF000001);
    EXPECT_TRUE(ImagesDiffer(a, b, 0));
    EXPECT_TRUE(ImagesDiffer(a, b, -5));
    EXPECT_TRUE(ImagesDiffer(a, b, 1000));
}

TEST(ImagesDifferTest, StopsAtTheFirstSampleThatDiffers) {
    // Row 7 of a 10 x 10 picture differs: the comparison is true from the first sample
    // that falls on row 7 on, and false with one sample fewer.
    const SharedPicture base = Filled(10, 10, 0xFF336699);
    QImage img = base->copy();
    for (int x = 0; x < 10; ++x) img.setPixel(x, 7, 0xFF000000);
    const SharedPicture changed = MakeImage(img);
    const auto samples = ImagesDifferSamples(10, 10, ImageSampleId(base) ^ ImageSampleId(changed), 100);
    const auto first = std::find_if(samples.begin(), samples.end(), [](QPoint p) { return p.y() == 7; });
    ASSERT_NE(first, samples.end());
    const int needed = static_cast<int>(first - samples.begin()) + 1;
    EXPECT_TRUE(ImagesDiffer(base, changed, needed));
    if (needed > 1) EXPECT_FALSE(ImagesDiffer(base, changed, needed - 1));
    // The count is limited to the pixel count: asking for more samples changes nothing.
    EXPECT_TRUE(ImagesDiffer(base, changed, 1000000));
}

TEST(ImagesDifferTest, AFewChangedPixelsMayGoUnnoticed) {
    // One changed pixel of a million: found only when one of the 1000 samples lands on it.
    const SharedPicture base = Filled(1000, 1000, 0xFFFFFFFF);
    QImage img = base->copy();
    img.setPixel(999, 999, 0xFF000000);
    const SharedPicture changed = MakeImage(img);
    const auto samples = ImagesDifferSamples(1000, 1000, ImageSampleId(base) ^ ImageSampleId(changed), 1000);
    const bool hit = std::find(samples.begin(), samples.end(), QPoint(999, 999)) != samples.end();
    EXPECT_EQ(ImagesDiffer(base, changed, 1000), hit);
}

} // namespace
