// The abstract painting (507): the user's parameters on the preset, the size its
// analysis runs at, where a preview crop lies, and the vector form through the bridge.
#include "effects/classic/abstract_painting.h"
#include "effects/classic/classic_painter_run.h"
#include "effects/classic/shapes_to_regions.h"
#include "effects/oldpaint/old_painting_run.h"
#include "effects/oldpaint/rgb_buffer_image.h"
#include "engine/effect_context.h"
#include "engine/fake_host.h"
#include "team_pin.h"
#include "vector/pending_vector_result.h"
#include "vector/region_list_drawing.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <cmath>
#include <cstring>
#include <stdexcept>

namespace tq {
namespace {

using namespace classic;

TEST(AbstractStyle, FiftyKeepsThePresetAndEachParameterActsOnItsValue) {
    const CPStyle preset = CPStylePreset("abstract");
    const CPStyle mid = AbstractStyle(50, 50, 50, 50, 50, 1234);
    EXPECT_EQ(mid.Seed, 1234);
    EXPECT_EQ(mid.Planes, preset.Planes);
    EXPECT_EQ(mid.PlaneMin, preset.PlaneMin);
    EXPECT_EQ(mid.CubistTol, preset.CubistTol);
    EXPECT_EQ(mid.Cubist, preset.Cubist);
    EXPECT_EQ(mid.Facets, 3);
    // The preset: Planes 16, PlaneMin 30, CubistTol 8, Cubist 1.
    EXPECT_FLOAT_EQ(AbstractStyle(0, 50, 50, 50, 50, 0).Planes, 8);
    EXPECT_FLOAT_EQ(AbstractStyle(100, 50, 50, 50, 50, 0).Planes, 32);
    EXPECT_FLOAT_EQ(AbstractStyle(50, 0, 50, 50, 50, 0).PlaneMin, 15);
    EXPECT_FLOAT_EQ(AbstractStyle(50, 100, 50, 50, 50, 0).PlaneMin, 60);
    EXPECT_FLOAT_EQ(AbstractStyle(50, 50, 0, 50, 50, 0).CubistTol, 0);
    EXPECT_FLOAT_EQ(AbstractStyle(50, 50, 100, 50, 50, 0).CubistTol, 16);
    // The cubist stage always runs.
    EXPECT_FLOAT_EQ(AbstractStyle(50, 50, 50, 0, 50, 0).Cubist, 0.01f);
    EXPECT_FLOAT_EQ(AbstractStyle(50, 50, 50, 100, 50, 0).Cubist, 2);
    // Rounding ties go to even: P5 25 gives 1.5 -> 2, P5 75 gives 18.5 -> 18 (+ 3).
    struct Facets {
        int p5, want;
    };
    for (const Facets f : {Facets{0, 0}, {4, 0}, {8, 0}, {9, 1}, {25, 2}, {50, 3}, {51, 4}, {52, 4}, {75, 21},
                           {99, 39}, {100, 40}})
        EXPECT_EQ(AbstractStyle(50, 50, 50, 50, f.p5, 0).Facets, f.want) << f.p5;
}

// Two halves of different colour, w x h.
OPImage Halves(int w, int h) {
    OPImage img;
    img.SetSize(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = img.Row(y) + x * 3;
            const bool left = y < h / 2;
            p[0] = left ? 40 : 200, p[1] = left ? 90 : 180, p[2] = left ? 210 : 30;
        }
    return img;
}

int ThreadCount() {
    int n = 0;
    if (DIR* d = opendir("/proc/self/task")) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.') ++n;
        closedir(d);
    }
    return n;
}

bool AllWhole(const std::vector<CPShape>& shapes) {
    for (const CPShape& s : shapes)
        for (const PointF& p : s.Pts)
            if (p.X != std::floor(p.X) || p.Y != std::floor(p.Y)) return false;
    return true;
}

TEST(AbstractPainting, AnalysedWholeUpTo2200000PixelsAndReducedAboveWithItsShapesScaled) {
    const ThreadLimitPin pin(4);
    // 1000 x 2200 = 2,200,000 pixels: the shapes come straight from pixel edges (the
    // abstract style has no rounding and the halves meet no facet line here).
    std::vector<CPShape> whole;
    OPImage out;
    CPScenePaint(Halves(1000, 2200), out, AbstractStyle(50, 50, 50, 50, 0, 1), 0, 0, 0, 0, 0, {}, &whole);
    ASSERT_EQ(out.W, 1000);
    ASSERT_EQ(out.H, 2200);
    ASSERT_FALSE(whole.empty());
    EXPECT_TRUE(AllWhole(whole));
    // 73 x 30137 = 2,200,001 pixels: analysed at 70 x 28737 and its corners scaled
    // by 73/70 and 30137/28737 (so not whole), the outlines still reaching the
    // picture's far corner.
    std::vector<CPShape> reduced;
    CPScenePaint(Halves(73, 30137), out, AbstractStyle(50, 50, 50, 50, 0, 1), 0, 0, 0, 0, 0, {}, &reduced);
    ASSERT_EQ(out.W, 73);
    ASSERT_EQ(out.H, 30137);
    ASSERT_FALSE(reduced.empty());
    EXPECT_FALSE(AllWhole(reduced));
    float maxX = 0, maxY = 0;
    for (const CPShape& s : reduced)
        for (const PointF& p : s.Pts) maxX = std::max(maxX, p.X), maxY = std::max(maxY, p.Y);
    EXPECT_FLOAT_EQ(maxX, 73);
    EXPECT_FLOAT_EQ(maxY, 30137);
    // The picture is the scene scaled back: the two colours of the halves' pieces.
    EXPECT_NE(std::memcmp(out.Row(10), out.Row(30120), 3), 0);
}

TEST(AbstractPainting, ProgressTwiceAndACancellationLeavesNothingRunning) {
    const ThreadLimitPin pin(8);
    OPImage out;
    std::vector<int32_t> seen;
    CPAbstract(Halves(60, 40), out, 50, 50, 50, 50, 50, 0, 0, 0, 0, 0, [&](int32_t p) { seen.push_back(p); }, nullptr,
               1);
    EXPECT_EQ(seen, (std::vector<int32_t>{5, 90}));
    EXPECT_EQ(out.W, 60);
    // A cancellation from the progress reaches the caller, with the painter's team
    // stopped on the way out.
    const int before = ThreadCount();
    EXPECT_THROW(CPAbstract(Halves(60, 40), out, 50, 50, 50, 50, 50, 0, 0, 0, 0, 0,
                            [](int32_t p) {
                                if (p == 90) throw std::runtime_error("stop");
                            },
                            nullptr, 1),
                 std::runtime_error);
    EXPECT_LE(ThreadCount(), before);
}

QImage Photo(int w, int h) {
    QImage img(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int dx = x - w / 2, dy = y - h / 2;
            const bool disc = dx * dx + dy * dy < (h / 3) * (h / 3);
            img.setPixel(x, y, disc ? qRgb(220, 60 + y / 4, 40) : qRgb(30 + x / 8, 90, 160 + (y % 50) / 5));
        }
    return img.convertToFormat(kPixelFormat);
}

// The abstract painting as the bridge should make it: the raster picture and the
// shapes of a run with the given placement (seed 1: no fixed seed).
struct Expected {
    QImage raster;
    std::vector<CPShape> shapes;
};
Expected Abstract(const QImage& picture, int refLong, int ox, int oy, int fw, int fh) {
    OPImage src, out;
    std::vector<uint8_t> alpha;
    EXPECT_TRUE(PainterPictureFromImage(picture, src, alpha));
    Expected e;
    CPAbstract(src, out, 50, 50, 50, 50, 50, refLong, ox, oy, fw, fh, {}, &e.shapes, 1);
    e.raster = MakeSurface(picture.width(), picture.height());
    RGBBufferToImage(out, alpha, picture.width(), picture.height(), e.raster);
    return e;
}

QImage Drawn(const std::vector<CPShape>& shapes, int w, int h) {
    QImage s = MakeSurface(w, h);
    RenderVectorRegions(ShapesToRegions(shapes), s, 1.0f);
    return s;
}

TEST(AbstractPainting, APreviewCropTakesTheWholePicturesStyleLengths) {
    const ThreadLimitPin pin(4);
    const QImage whole = Photo(640, 480);
    const QImage crop = whole.copy(200, 150, 240, 180);
    testing::FakeHost host;
    host.source = MakeImage(whole);
    host.previewStart = QPoint(200, 150);
    QImage dest = MakeSurface(240, 180);
    RunClassicPainter(MakeImage(crop), dest, true, 507, 50, 50, 50, 50, 50);
    EXPECT_TRUE(dest == Abstract(crop, 640, 200, 150, 640, 480).raster);
    // As a picture of its own the crop's planes and facet lines are other ones.
    EXPECT_FALSE(dest == Abstract(crop, 0, 0, 0, 0, 0).raster);
}

TEST(AbstractPainting, TheVectorOptionDrawsTheShapesAndAFullRunLeavesThemInTheSlot) {
    const ThreadLimitPin pin(4);
    const QImage picture = Photo(160, 120);
    const Expected e = Abstract(picture, 0, 0, 0, 0, 0);
    ASSERT_FALSE(e.shapes.empty());
    const QImage vector = Drawn(e.shapes, 160, 120);
    ASSERT_FALSE(vector == e.raster);
    testing::FakeHost host;
    host.source = MakeImage(picture);

    // Full run, option off: the raster picture; the shapes wait in the slot as
    // regions beside that picture, not yet the pending result.
    TheVectorResult().Reset();
    QImage dest = MakeSurface(160, 120);
    RunClassicPainter(MakeImage(picture), dest, false, 507, 50, 50, 50, 50, 50);
    EXPECT_TRUE(dest == e.raster);
    VectorStrokeSlot slot = TheVectorResult().StrokeSlot();
    EXPECT_EQ(slot.VectStrokeRegions.size(), int(e.shapes.size()));
    EXPECT_FALSE(slot.VectStrokesOn);
    EXPECT_EQ(slot.VectStrokeWidth, 1.0f);
    ASSERT_NE(slot.VectStrokeSource, nullptr);
    EXPECT_TRUE(*slot.VectStrokeSource == e.raster);
    EXPECT_EQ(TheVectorResult().State().VectRegions.size(), 0);

    // Full run, option on: white with the filled, outlined shapes, and the shapes are
    // the pending result at once.
    host.paletteKnifeVector = true;
    TheVectorResult().Reset();
    RunClassicPainter(MakeImage(picture), dest, false, 507, 50, 50, 50, 50, 50);
    EXPECT_TRUE(dest == vector);
    slot = TheVectorResult().StrokeSlot();
    EXPECT_TRUE(slot.VectStrokesOn);
    EXPECT_EQ(TheVectorResult().State().VectRegions.size(), int(e.shapes.size()));

    // A preview with the option on draws the shapes too and leaves the slot alone.
    TheVectorResult().Reset();
    QImage preview = MakeSurface(160, 120);
    RunClassicPainter(MakeImage(picture), preview, true, 507, 50, 50, 50, 50, 50);
    EXPECT_TRUE(preview == vector);
    EXPECT_EQ(TheVectorResult().StrokeSlot().VectStrokeRegions.size(), 0);
    TheVectorResult().Reset();
}

} // namespace
} // namespace tq
