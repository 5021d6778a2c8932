// The line halftone's vector regions: outlines traced from a sampled field (closing
// at the border, saddles, degenerate pieces, the area of a disc), one region per piece
// of line, and the vector form of a run: its render, the kept builder and the stroke
// slot.
#include "effects/effect_test_pictures.h"
#include "effects/stylize/line_halftone_effect.h"
#include "effects/stylize/line_halftone_regions.h"
#include "effects/stylize/stylize_effects.h"
#include "engine/effect_context.h"
#include "engine/fake_host.h"
#include "engine/kept_pictures.h"
#include "gfx/image.h"
#include "gfx/parallel.h"
#include "vector/pending_vector_result.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

using namespace tq;
using tq::testing::FakeHost;
using tq::testing::Flat;
using tq::testing::Photo;

namespace {

double LoopArea(const VectorLoop& loop) {
    std::vector<VecPoint> pts{loop.Start};
    for (const VectorSegment& s : loop.Segments) pts.push_back(s.P);
    double a = 0;
    for (size_t i = 0; i < pts.size(); ++i) {
        const VecPoint p = pts[i], q = pts[(i + 1) % pts.size()];
        a += double(p.X) * q.Y - double(q.X) * p.Y;
    }
    return std::abs(a) / 2;
}

struct Box {
    float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
};
Box Bounds(const VectorRegion& r) {
    Box b;
    auto add = [&](VecPoint p) {
        b.x0 = std::min(b.x0, p.X);
        b.x1 = std::max(b.x1, p.X);
        b.y0 = std::min(b.y0, p.Y);
        b.y1 = std::max(b.y1, p.Y);
    };
    for (const VectorLoop& l : r.Loops) {
        add(l.Start);
        for (const VectorSegment& s : l.Segments) add(s.P);
    }
    return b;
}

// Horizontal lines every 10 pixels (q = y / 10, D = 10) of half width `hw` on a
// w x h picture; no colour.
LineHalftoneFields HorizontalLines(int w, int h, float hw) {
    LineHalftoneFields f;
    f.w = w;
    f.h = h;
    const size_t n = size_t(w) * h;
    f.HW.assign(n, hw);
    f.Q.resize(n);
    f.SP.assign(n, 10.0f);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) f.Q[size_t(y) * w + x] = float(y) / 10.0f;
    f.spacing = 10;
    f.tx = 1;
    f.ty = 0;
    return f;
}

TEST(LineHalftoneOutlines, APieceAtTheBorderCloses) {
    // Line 1 (y = 10, half width 1.5: rows 9..11) runs from the left to the right edge; its one piece
    // (4 x spacing = 40 pixels long) is closed by the border of its field window.
    const RegionList regions = LHRegions(HorizontalLines(20, 20, 1.5f), false);
    // Lines 0 and 2 lie half outside the picture at the top and bottom; they close too.
    ASSERT_EQ(regions.size(), 3);
    const VectorRegion& middle = regions[1];
    ASSERT_EQ(middle.Loops.size(), 1);
    const Box b = Bounds(middle);
    EXPECT_LE(b.x0, 0.05f);
    EXPECT_GE(b.x1, 19.95f);
    EXPECT_NEAR(b.y0, 9.0f, 0.2f);
    EXPECT_NEAR(b.y1, 12.0f, 0.2f);
    // About 20.5 x 3 pixels (the border's field is crossed just beyond the picture).
    EXPECT_NEAR(LoopArea(middle.Loops[0]), 20.5 * 3, 3.0);
    EXPECT_EQ(middle.Color, 0xFF191919u);
    EXPECT_EQ(middle.Color2, 0u);
    EXPECT_EQ(middle.Area, 60);  // rows 9, 10, 11
    const Box top = Bounds(regions[0]);
    EXPECT_LE(top.y0, 0.05f);
}

std::vector<float> SaddleField(float inside, float outside) {
    // A 4 x 4 grid with the border outside; the inner 2 x 2 is a saddle.
    std::vector<float> f(16, -0.5f);
    f[5] = inside;
    f[6] = outside;
    f[9] = outside;
    f[10] = inside;
    return f;
}

TEST(LineHalftoneOutlines, ASaddleJoinsTheDiagonalTheCentreFavours) {
    // Mean of the four corners 0.25: the two inside corners join into one outline.
    EXPECT_EQ(TraceFieldLoops(SaddleField(1.0f, -0.5f), 4, 4, 0, 0, 4).size(), 1u);
    // Mean -0.25: they stay apart.
    EXPECT_EQ(TraceFieldLoops(SaddleField(1.0f, -1.5f), 4, 4, 0, 0, 4).size(), 2u);
}

TEST(LineHalftoneOutlines, ADegenerateCellGivesNoRegion) {
    // One pixel barely inked: its cell exists, but the traced outline encloses far
    // less than the least area.
    LineHalftoneFields f = HorizontalLines(12, 12, -1.0f);
    f.HW[size_t(5) * 12 + 5] = 0.05f;
    f.Q.assign(f.Q.size(), 0.0f);
    EXPECT_TRUE(LHRegions(f, false).empty());
    // A lone positive sample in a field traces to nothing either.
    std::vector<float> field(25, -0.5f);
    field[12] = 0.02f;
    EXPECT_TRUE(TraceFieldLoops(field, 5, 5, 0, 0, 0.5f).empty());
}

TEST(LineHalftoneOutlines, TheOutlineOfADiscEnclosesItsArea) {
    for (float r : {4.0f, 10.0f, 17.5f}) {
        const int g = int(std::ceil(2 * (2 * r + 4))) + 1;
        const float c = 0.5f * float(g - 1) / 2;
        std::vector<float> field(size_t(g) * g);
        for (int j = 0; j < g; ++j)
            for (int i = 0; i < g; ++i) field[size_t(j) * g + i] = r - std::hypot(0.5f * i - c, 0.5f * j - c);
        const std::vector<VectorLoop> loops = TraceFieldLoops(field, g, g, 0, 0, 0.5f);
        ASSERT_EQ(loops.size(), 1u) << r;
        // Within a band of the simplification's 0.2 pixel along the outline, inside
        // the circle (the kept points lie on it, the chords cut in).
        const double expected = M_PI * r * r, band = 2 * M_PI * r * 0.2;
        EXPECT_NEAR(LoopArea(loops[0]), expected, band) << r;
        EXPECT_LT(LoopArea(loops[0]), expected + 0.02 * expected) << r;
        EXPECT_GT(LoopArea(loops[0]), expected - band / 2) << r;
        // Centred on the disc's centre in pixel-centre coordinates.
        const Box b = Bounds(VectorRegion{0, 0, SharedArray<VectorLoop>(std::vector<VectorLoop>(loops)), 0, {}, {}});
        EXPECT_NEAR((b.x0 + b.x1) / 2, c + 0.5f, 0.1f) << r;
    }
}

TEST(LineHalftoneOutlines, OneRegionPerPieceOfLine) {
    // 100 pixels wide, pieces of 40: each of the lines 1..4 falls into pieces 0, 1, 2.
    LineHalftoneFields f = HorizontalLines(100, 46, 1.5f);
    const RegionList regions = LHRegions(f, false);
    std::set<std::pair<int, int>> pieces;
    for (int y = 0; y < f.h; ++y)
        for (int x = 0; x < f.w; ++x) {
            const float q = f.Q[size_t(y) * f.w + x];
            if (1.5f - std::abs(q - std::nearbyint(q)) * 10 > 0) pieces.insert({int(std::nearbyint(q)), x / 40});
        }
    EXPECT_EQ(regions.size(), int(pieces.size()));
    EXPECT_EQ(regions.size(), 5 * 3);  // lines 0..4, three pieces each
    for (const VectorRegion& r : regions) {
        const Box b = Bounds(r);
        EXPECT_LE(b.x1 - b.x0, 41.5f);  // the piece with half a pixel into each neighbour
    }
}

TEST(LineHalftoneOutlines, ColouredPiecesBlendTowardsTheirNeighbours) {
    LineHalftoneFields f = HorizontalLines(60, 20, 2.0f);
    const size_t n = size_t(f.w) * f.h;
    f.inkR.resize(n);
    f.inkG.assign(n, 0);
    f.inkB.assign(n, 0);
    for (int y = 0; y < f.h; ++y)
        for (int x = 0; x < f.w; ++x) f.inkR[size_t(y) * f.w + x] = x < 15 ? 225 : 25;
    f.colorMix = 1;
    // Pieces of 15 pixels: the first is red 225, the others 25.
    const RegionList regions = LHRegions(f, false);
    ASSERT_GE(regions.size(), 4);
    const VectorRegion& first = regions[0];  // line 0, piece 0
    EXPECT_EQ(first.Color, 0xFFE10000u);      // no piece before it: its own mean
    EXPECT_EQ(first.Color2, 0xFF7D0000u);     // (225 + 25) / 2 = 125 with the next
    EXPECT_NEAR(first.GradFrom.X, 0.0f, 1e-5f);
    EXPECT_NEAR(first.GradTo.X, 15.0f, 1e-5f);
    EXPECT_EQ(regions[1].Color, 0xFF7D0000u);
    EXPECT_EQ(regions[1].Color2, 0xFF190000u);
}

TEST(LineHalftoneOutlines, LeavingOutFarSamplesTracesTheSameOutlines) {
    // Wavy diagonal lines of changing width and period, coloured, with a hole.
    for (float theta : {0.6f, 2.356f, 1.5708f}) {
        LineHalftoneFields f;
        f.w = 180;
        f.h = 130;
        const size_t n = size_t(f.w) * f.h;
        f.spacing = 7.5f;
        f.tx = std::cos(theta);
        f.ty = std::sin(theta);
        f.ox = 13;
        f.oy = 5;
        f.colorMix = 0.7f;
        f.HW.resize(n);
        f.Q.resize(n);
        f.SP.resize(n);
        f.inkR.resize(n);
        f.inkG.resize(n);
        f.inkB.resize(n);
        for (int y = 0; y < f.h; ++y)
            for (int x = 0; x < f.w; ++x) {
                const size_t i = size_t(y) * f.w + x;
                const float X = float(x + f.ox), Y = float(y + f.oy);
                const float v = -f.ty * X + f.tx * Y + 4 * std::sin(0.05f * (f.tx * X + f.ty * Y));
                f.Q[i] = v / f.spacing;
                f.SP[i] = f.spacing * (1 + 0.2f * std::sin(0.03f * X));
                f.HW[i] = (x > 60 && x < 80 && y > 40 && y < 70) ? -1.0f : 3.5f * (0.5f + 0.5f * std::sin(0.04f * X + 0.07f * Y));
                f.inkR[i] = uint8_t(x);
                f.inkG[i] = uint8_t(y);
                f.inkB[i] = uint8_t((x * y) & 255);
            }
        const RegionList quick = LHRegions(f, false);
        const RegionList plain = LHRegionsEverySample(f);
        ASSERT_GT(plain.size(), 50) << theta;
        ASSERT_EQ(quick.size(), plain.size()) << theta;
        for (int r = 0; r < plain.size(); ++r) {
            ASSERT_EQ(quick[r].Color, plain[r].Color);
            ASSERT_EQ(quick[r].Color2, plain[r].Color2);
            ASSERT_EQ(quick[r].Loops.size(), plain[r].Loops.size()) << r;
            for (int l = 0; l < plain[r].Loops.size(); ++l) {
                const VectorLoop &a = quick[r].Loops[l], &b = plain[r].Loops[l];
                ASSERT_EQ(a.Start, b.Start);
                ASSERT_EQ(a.Segments.size(), b.Segments.size());
                for (int k = 0; k < a.Segments.size(); ++k) ASSERT_EQ(a.Segments[k].P, b.Segments[k].P) << r << " " << l;
            }
        }
    }
}

// The vector form of a run.
class LineHalftoneVector : public ::testing::Test {
protected:
    void SetUp() override { TheVectorResult().Reset(); }
    void TearDown() override { TheVectorResult().Reset(); }
};

double MeanDifference(const QImage& a, const QImage& b) {
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const uint32_t p = ConstRow(a, y)[x], q = ConstRow(b, y)[x];
            sum += std::abs(int(PixR(p)) - int(PixR(q))) + std::abs(int(PixG(p)) - int(PixG(q))) +
                   std::abs(int(PixB(p)) - int(PixB(q)));
        }
    return sum / (3.0 * a.width() * a.height());
}

TEST_F(LineHalftoneVector, TheRenderOfTheRegionsMatchesTheRasterHalftone) {
    FakeHost host;
    host.paletteKnifeVector = true;
    const SharedPicture photo = Photo("camera.png", 320);
    for (int p5 : {100, 0}) {
        QImage dest = MakeSurface(photo->width(), photo->height());
        LineHalftone(photo, dest, 19, 75, 30, 0, p5, false);
        const VectorStrokeSlot slot = TheVectorResult().StrokeSlot();
        ASSERT_TRUE(slot.VectStrokeSource);
        EXPECT_TRUE(slot.VectStrokesOn);
        EXPECT_FALSE(slot.VectStrokeBuilder);
        EXPECT_EQ(slot.VectStrokeWidth, 0.0f);
        ASSERT_FALSE(slot.VectStrokeRegions.empty());
        // The slot's regions are the pending result already (not yet owned).
        const VectorResultState state = TheVectorResult().State();
        EXPECT_TRUE(state.VectRegions.SharesWith(slot.VectStrokeRegions));
        EXPECT_EQ(state.VectBackdrop, 0xFFFFFFFFu);
        EXPECT_FALSE(state.VectOwnerImage);
        const double diff = MeanDifference(dest, *slot.VectStrokeSource);
        EXPECT_LT(diff, 8.0) << "P5 " << p5;
        RecordProperty(p5 ? "meanDifferenceColour" : "meanDifferenceGrey", std::to_string(diff));
        std::printf("mean difference vector/raster, P5 %d: %.2f\n", p5, diff);
    }
}

TEST_F(LineHalftoneVector, DrawingTheVectorFormAfterARasterRunBuildsTheRegionsOnce) {
    const SharedPicture photo = Photo("camera.png", 200);
    QImage dest = MakeSurface(photo->width(), photo->height());
    LineHalftone(photo, dest, 19, 75, 30, 0, 100, false);  // no window: raster
    VectorStrokeSlot slot = TheVectorResult().StrokeSlot();
    ASSERT_TRUE(slot.VectStrokeBuilder);
    EXPECT_TRUE(slot.VectStrokeRegions.empty());
    EXPECT_FALSE(slot.VectStrokesOn);
    ASSERT_TRUE(slot.VectStrokeSource);
    EXPECT_EQ(*slot.VectStrokeSource, dest);
    EXPECT_FALSE(TheVectorResult().HasContent());

    const SharedPicture vector = TheVectorResult().DrawVectorResult(true);
    ASSERT_TRUE(vector);
    EXPECT_EQ(vector->size(), dest.size());
    slot = TheVectorResult().StrokeSlot();
    EXPECT_FALSE(slot.VectStrokeBuilder);
    ASSERT_FALSE(slot.VectStrokeRegions.empty());
    EXPECT_EQ(TheVectorResult().Owner(), vector);
    EXPECT_LT(MeanDifference(*vector, dest), 8.0);
    // The same regions as a run with the switch on would have made.
    {
        FakeHost host;
        host.paletteKnifeVector = true;
        QImage other = MakeSurface(photo->width(), photo->height());
        LineHalftone(photo, other, 19, 75, 30, 0, 100, false);
        EXPECT_EQ(TheVectorResult().StrokeSlot().VectStrokeRegions.size(), slot.VectStrokeRegions.size());
    }
    // Asked again, the builder does not run again: the kept regions are stored.
    TheVectorResult().SetStrokeSlot(slot);
    const SharedPicture again = TheVectorResult().DrawVectorResult(true);
    ASSERT_TRUE(again);
    EXPECT_TRUE(TheVectorResult().StrokeSlot().VectStrokeRegions.SharesWith(slot.VectStrokeRegions));
    EXPECT_TRUE(TheVectorResult().State().VectRegions.SharesWith(slot.VectStrokeRegions));
}

TEST_F(LineHalftoneVector, PreviewsLeaveTheSlotAlone) {
    VectorStrokeSlot marker;
    marker.VectStrokeSource = Flat(5, 5, qRgb(1, 2, 3));
    marker.VectStrokesOn = true;
    TheVectorResult().SetStrokeSlot(marker);
    const SharedPicture photo = Photo("camera.png", 120);
    for (bool vectorOn : {false, true}) {
        FakeHost host;
        host.paletteKnifeVector = vectorOn;
        EffectContext& ctx = ThreadEffectContext();
        ctx.isPreview = true;
        ctx.previewRect = QRect(10, 10, 60, 50);
        QImage dest = MakeSurface(60, 50);
        LineHalftone(MakeSubset(photo, ctx.previewRect), dest, 19, 75, 30, 0, 100, true);
        ctx = EffectContext{};
        const VectorStrokeSlot slot = TheVectorResult().StrokeSlot();
        EXPECT_EQ(slot.VectStrokeSource, marker.VectStrokeSource);
        EXPECT_TRUE(slot.VectStrokeRegions.empty());
        EXPECT_FALSE(slot.VectStrokeBuilder);
        EXPECT_FALSE(TheVectorResult().HasContent());
        // The vector preview is drawn from regions on white paper.
        EXPECT_EQ(PixA(ConstRow(dest, 0)[0]), 255) << vectorOn;
    }
}

TEST_F(LineHalftoneVector, TheSlotAndItsFieldsGoWithTheNextFullRunOfAnotherEffect) {
    const SharedPicture photo = Photo("camera.png", 120);
    QImage dest = MakeSurface(photo->width(), photo->height());
    LineHalftone(photo, dest, 19, 75, 30, 0, 100, false);
    ASSERT_TRUE(TheVectorResult().StrokeSlot().VectStrokeBuilder);
    // The line halftone's own commit keeps it, for the switch to flip.
    TheVectorResult().CommitRun(506, MakeImage(dest));
    EXPECT_TRUE(TheVectorResult().StrokeSlot().VectStrokeBuilder);
    TheVectorResult().CommitRun(501, MakeImage(dest));
    const VectorStrokeSlot after = TheVectorResult().StrokeSlot();
    EXPECT_FALSE(after.VectStrokeBuilder);
    EXPECT_FALSE(after.VectStrokeSource);
    EXPECT_TRUE(after.VectStrokeRegions.empty());
}

TEST_F(LineHalftoneVector, BrushedTileRunsLeaveTheSlotAlone) {
    VectorStrokeSlot marker;
    marker.VectStrokeSource = Flat(5, 5, qRgb(1, 2, 3));
    TheVectorResult().SetStrokeSlot(marker);
    const SharedPicture photo = Photo("camera.png", 100);
    SetBrushBasePicture(photo, QPoint(0, 0));
    QImage dest = MakeSurface(photo->width(), photo->height());
    LineHalftone(photo, dest, 19, 75, 30, 0, 100, false);
    SetBrushBasePicture(nullptr, QPoint(0, 0));
    EXPECT_EQ(TheVectorResult().StrokeSlot().VectStrokeSource, marker.VectStrokeSource);
}

TEST_F(LineHalftoneVector, TheResultDoesNotDependOnThePoolSize) {
    FakeHost host;
    host.paletteKnifeVector = true;
    // Large enough for the regions to be drawn in bands, whose number follows the pool.
    QImage big(QStringLiteral(TM_TESTDATA_DIR "/photos/coffee.png"));
    const SharedPicture photo =
        MakeImage(big.scaled(1400, 940, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).convertToFormat(kPixelFormat));
    const int limit = ThreadLimit();
    QImage outputs[2];
    int regionCounts[2] = {0, 0};
    const int limits[2] = {1, 6};
    for (int k = 0; k < 2; ++k) {
        SetThreadLimit(limits[k]);
        outputs[k] = MakeSurface(photo->width(), photo->height());
        LineHalftone(photo, outputs[k], 19, 75, 30, 40, 100, false);
        regionCounts[k] = TheVectorResult().StrokeSlot().VectStrokeRegions.size();
    }
    SetThreadLimit(limit);
    EXPECT_GT(regionCounts[0], 1000);
    EXPECT_EQ(regionCounts[0], regionCounts[1]);
    EXPECT_EQ(outputs[0], outputs[1]);
}

} // namespace
