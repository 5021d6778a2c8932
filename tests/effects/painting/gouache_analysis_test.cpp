#include "effects/painting/gouache_analysis.h"

#include "gfx/image.h"

#include <gtest/gtest.h>

namespace tq {
namespace {

// A red pixel at the top left of black: luma 77 x 255 >> 8 = 76; its steps to the
// right and below 255 each (510), which the clamped 3 x 3 mean counts 4, 2, 2 and 1
// times over the four pixels.
TEST(GouacheAnalysis, LumaAndEdgesAsWorkedByHand) {
    QImage picture = MakeSurface(2, 2);
    picture.fill(MakePix(255, 0, 0, 0));
    RowWriter rows(picture);
    rows(0)[0] = MakePix(255, 255, 0, 0);
    const auto analysis = MakeGouacheAnalysis(picture, true);
    EXPECT_EQ(analysis->luma, (std::vector<uint8_t>{76, 0, 0, 0}));
    EXPECT_EQ(analysis->edge, (std::vector<uint16_t>{2040 / 9, 1020 / 9, 1020 / 9, 510 / 9}));
    EXPECT_EQ(analysis->fieldW, 1);
    EXPECT_EQ(analysis->fieldH, 1);
    EXPECT_EQ(analysis->fieldX, (std::vector<float>{0.0f}));
    EXPECT_TRUE(MakeGouacheAnalysis(picture, false)->fieldX.empty());
}

TEST(GouacheAnalysis, KeptForTheSamePixelsOnly) {
    ClearGouacheAnalysis();
    QImage picture = MakeSurface(16, 12);
    picture.fill(MakePix(255, 10, 20, 30));
    const SharedPicture source = MakeImage(picture);
    EXPECT_EQ(FindGouacheAnalysis(source, false), nullptr);
    const auto withoutField = MakeGouacheAnalysis(picture, false);
    KeepGouacheAnalysis(source, withoutField);
    // The same picture, or a copy of its pixels.
    EXPECT_EQ(FindGouacheAnalysis(source, false), withoutField);
    EXPECT_EQ(FindGouacheAnalysis(MakeImage(picture.copy()), false), withoutField);
    // A field is asked for and none was kept.
    EXPECT_EQ(FindGouacheAnalysis(source, true), nullptr);
    const auto withField = MakeGouacheAnalysis(picture, true);
    KeepGouacheAnalysis(source, withField);
    EXPECT_EQ(FindGouacheAnalysis(source, false), withField);
    EXPECT_EQ(FindGouacheAnalysis(source, true), withField);
    // One pixel differs, or the size.
    QImage other = picture.copy();
    RowWriter otherRows(other);
    otherRows(11)[15] = MakePix(255, 10, 20, 31);
    EXPECT_EQ(FindGouacheAnalysis(MakeImage(other), false), nullptr);
    EXPECT_EQ(FindGouacheAnalysis(MakeImage(picture.copy(0, 0, 16, 11)), false), nullptr);
    ClearGouacheAnalysis();
    EXPECT_EQ(FindGouacheAnalysis(source, false), nullptr);
}

TEST(GouacheAnalysis, ContourKeptForTheSamePixelsAndStrengthOnly) {
    ClearGouacheAnalysis();
    QImage picture = MakeSurface(16, 12);
    picture.fill(MakePix(255, 10, 20, 30));
    const SharedPicture source = MakeImage(picture);
    KeepGouacheAnalysis(source, MakeGouacheAnalysis(picture, false));
    EXPECT_EQ(FindGouacheContour(source, 40), nullptr);
    const auto lines = std::make_shared<const std::vector<uint8_t>>(16 * 12, uint8_t{7});
    KeepGouacheContour(MakeImage(picture.copy()), 40, lines);
    // The same pixels at the same strength, whichever copy asks.
    EXPECT_EQ(FindGouacheContour(source, 40), lines);
    EXPECT_EQ(FindGouacheContour(MakeImage(picture.copy()), 40), lines);
    // Another strength, or one pixel different.
    EXPECT_EQ(FindGouacheContour(source, 41), nullptr);
    QImage other = picture.copy();
    RowWriter otherRows(other);
    otherRows(0)[0] = MakePix(255, 11, 20, 30);
    EXPECT_EQ(FindGouacheContour(MakeImage(other), 40), nullptr);
    // A stronger line replaces the one kept.
    const auto stronger = std::make_shared<const std::vector<uint8_t>>(16 * 12, uint8_t{9});
    KeepGouacheContour(source, 60, stronger);
    EXPECT_EQ(FindGouacheContour(source, 40), nullptr);
    EXPECT_EQ(FindGouacheContour(source, 60), stronger);
    // The analysis of another picture lets go of the lines; keeping that of the same
    // picture again does not.
    KeepGouacheAnalysis(source, MakeGouacheAnalysis(picture, true));
    EXPECT_EQ(FindGouacheContour(source, 60), stronger);
    const SharedPicture otherSource = MakeImage(other);
    KeepGouacheAnalysis(otherSource, MakeGouacheAnalysis(other, false));
    EXPECT_EQ(FindGouacheContour(source, 60), nullptr);
    EXPECT_EQ(FindGouacheContour(otherSource, 60), nullptr);
    KeepGouacheContour(otherSource, 60, stronger);
    EXPECT_EQ(FindGouacheContour(otherSource, 60), stronger);
    ClearGouacheAnalysis();
    EXPECT_EQ(FindGouacheContour(otherSource, 60), nullptr);
}

} // namespace
} // namespace tq
