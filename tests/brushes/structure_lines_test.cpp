#include "brushes/structure_lines.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tq {
namespace {

constexpr uint32_t kLight = 0xFFC8C8C8u;
constexpr uint32_t kDark = 0xFF282828u;

// A light 120 x 100 block with a vertical stroke x 56..63, y 20..79 as its hole.
struct LineBlock {
    int w = 120, h = 100;
    PixelWords px;
    BytePlane hole;
    LineBlock() : px(size_t(w) * h, kLight), hole(px.size(), 0) {
        for (int y = 20; y < 80; ++y)
            for (int x = 56; x < 64; ++x) hole[size_t(y) * w + x] = 1;
    }
    void Rows(int y0, int y1, uint32_t c) {
        for (int y = y0; y < y1; ++y)
            for (int x = 0; x < w; ++x) px[size_t(y) * w + x] = c;
    }
    std::vector<FillSegment> Detect() {
        std::vector<FillSegment> segs;
        DetectStructureLines(segs, px, hole, w, h, 8, {});
        return segs;
    }
};

// The segment runs from the left of the stroke to its right along row y.
void ExpectAcross(const FillSegment& s, float y) {
    const float left = std::min(s.ax, s.bx), right = std::max(s.ax, s.bx);
    EXPECT_LT(left, 56.0f);
    EXPECT_GT(right, 63.0f);
    EXPECT_NEAR(s.ay, y, 2.0f);
    EXPECT_NEAR(s.by, y, 2.0f);
    EXPECT_NEAR(s.ay, s.by, 0.5f);
    EXPECT_NEAR(std::fabs(s.ux), 1.0f, 0.01f);
    EXPECT_NEAR(s.uy, 0.0f, 0.1f);
    EXPECT_NEAR((s.bx - s.ax) * s.ux + (s.by - s.ay) * s.uy,
                std::hypot(s.bx - s.ax, s.by - s.ay), 0.01f);  // unit direction from A to B
}

TEST(StructureLines, FlatOrCrampedSurroundingsGiveNone) {
    LineBlock flat;
    EXPECT_TRUE(flat.Detect().empty());
    // A block almost all hole: fewer than 8 pixels 8 to 13 from it.
    const int w = 12, h = 12;
    PixelWords px(size_t(w) * h, kLight);
    BytePlane hole(px.size(), 1);
    for (int x = 0; x < w; ++x) px[size_t(11) * w + x] = kDark, hole[size_t(11) * w + x] = 0;
    std::vector<FillSegment> segs;
    DetectStructureLines(segs, px, hole, w, h, 8, {});
    EXPECT_TRUE(segs.empty());
    BytePlane none(px.size(), 0);
    DetectStructureLines(segs, px, none, w, h, 8, {});
    EXPECT_TRUE(segs.empty());
}

TEST(StructureLines, StepEdgeAcrossTheStrokeJoinsItsCutEnds) {
    LineBlock b;
    b.Rows(50, 100, kDark);
    const auto segs = b.Detect();
    ASSERT_EQ(segs.size(), 1u);
    ExpectAcross(segs[0], 49.5f);
}

TEST(StructureLines, DarkLineAcrossTheStrokeJoinsItsCutEnds) {
    LineBlock b;
    b.Rows(49, 52, kDark);
    const auto segs = b.Detect();
    // Its two borders (opposite polarity, 1.5 pixels from its middle) each join their
    // own cut ends.
    ASSERT_EQ(segs.size(), 2u);
    for (const FillSegment& s : segs) ExpectAcross(s, 50.0f);
    EXPECT_GT(std::fabs(segs[0].ay - segs[1].ay), 1.0f);
}

TEST(StructureLines, BarBordersPairByPolarity) {
    LineBlock b;
    b.Rows(40, 52, kDark);  // borders at 39.5 (light to dark) and 51.5 (dark to light)
    const auto segs = b.Detect();
    ASSERT_EQ(segs.size(), 2u);
    const bool firstTop = segs[0].ay < 45.0f;
    ExpectAcross(segs[firstTop ? 0 : 1], 39.5f);
    ExpectAcross(segs[firstTop ? 1 : 0], 51.5f);
}

TEST(StructureLines, EdgesAlongTheStrokeAreIgnored) {
    LineBlock b;
    for (int y = 0; y < b.h; ++y)
        for (int x = 0; x < 52; ++x) b.px[size_t(y) * b.w + x] = kDark;
    EXPECT_TRUE(b.Detect().empty());
}

} // namespace
} // namespace tq
