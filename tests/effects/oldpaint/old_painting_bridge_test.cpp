// The bridge between the effect engine and the old-painting renderers, run on
// stand-in renderers: what goes in, what comes out, the throttled pictures, and the
// palette knife's strokes.
#include "effects/oldpaint/brush_atlas.h"
#include "effects/oldpaint/old_painting_entries.h"
#include "effects/oldpaint/old_painting_run.h"
#include "effects/oldpaint/rgb_buffer_image.h"
#include "effects/oldpaint/stroke_slot.h"
#include "engine/fake_host.h"
#include "engine/kept_pictures.h"
#include "gfx/exceptions.h"

#include <gtest/gtest.h>

#include <optional>

namespace tq {
namespace {

QImage Solid(int w, int h, QRgb argb) {
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(argb);
    return img.convertToFormat(kPixelFormat);
}

uint32_t At(const QImage& img, int x, int y) { return ConstRow(img, y)[x]; }

// Installs stand-in renderers, a stand-in stroke slot and a clock the test sets, and
// takes them all back.
class OldPaintingBridge : public ::testing::Test {
protected:
    void SetUp() override {
        SetOldPaintingClockForTesting([this] { return now; });
        SetStrokeSlotWriter([this](PaletteKnifeStrokes&& s) { handed = std::move(s); });
        LastProgressTick = 0;
    }
    void TearDown() override {
        SetOldPaintingClockForTesting({});
        SetStrokeSlotWriter({});
        SetOldPaintingRenderers({});
        SetBrushBasePicture(nullptr, {});
    }
    // Renderers that copy the source (or paint `paint` everywhere) and, on the
    // palette knife, lay `quads` through the stroke callback.
    void InstallStandIns() {
        OldPaintingRenderers r;
        auto copy = [this](const OPImage& src, OPImage& out, const OPProgress& progress) {
            out = src;
            if (paint) {
                for (size_t i = 0; i < out.Px.size(); i += 3) {
                    out.Px[i] = qBlue(*paint);
                    out.Px[i + 1] = qGreen(*paint);
                    out.Px[i + 2] = qRed(*paint);
                }
            }
            if (during) during(progress, out);
        };
        r.paletteKnife = [this, copy](const OPImage& src, OPImage& out, int32_t, int32_t, int32_t, int32_t, int32_t,
                                      const OPProgress& progress, const OPBrushList& brushes, const OPStrokeProc& strokes) {
            knifeGotStrokes = bool(strokes);
            knifeBrushes = brushes.size();
            if (strokes)
                for (const auto& q : quads) strokes(q, 0x123456);
            copy(src, out, progress);
        };
        r.impressionist = [copy](const OPImage& src, OPImage& out, int32_t, int32_t, int32_t, int32_t, int32_t, bool,
                                 const OPProgress& progress, bool) { copy(src, out, progress); };
        r.watercolor = [this, copy](const OPImage& src, OPImage& out, int32_t, int32_t, int32_t, int32_t, int32_t,
                                    int32_t mr, int32_t mg, int32_t mb, const OPProgress& progress) {
            means = {mr, mg, mb};
            copy(src, out, progress);
        };
        r.brushstrokes = [this, copy](const OPImage& src, OPImage& out, int32_t, int32_t, int32_t, int32_t, int32_t,
                                      int32_t mr, int32_t mg, int32_t mb, const OPProgress& progress,
                                      const OPBrushList&) {
            means = {mr, mg, mb};
            copy(src, out, progress);
        };
        SetOldPaintingRenderers(r);
    }

    uint32_t now = 1000;
    std::optional<PaletteKnifeStrokes> handed;
    std::optional<QRgb> paint;
    std::function<void(const OPProgress&, const OPImage&)> during;
    std::vector<std::array<QPointF, 4>> quads;
    std::array<int32_t, 3> means{};
    bool knifeGotStrokes = false;
    size_t knifeBrushes = 0;
};

TEST_F(OldPaintingBridge, OpaquePictureHasNoAlphaPlaneOneTranslucentPixelKeepsItAll) {
    OPImage img;
    std::vector<uint8_t> alpha;
    ASSERT_TRUE(PainterPictureFromImage(Solid(3, 2, qRgba(200, 100, 50, 255)), img, alpha));
    EXPECT_TRUE(alpha.empty());
    EXPECT_EQ(img.W, 3);
    EXPECT_EQ(img.Px[0], 50);   // blue first
    EXPECT_EQ(img.Px[2], 200);  // red third
    QImage oneTranslucent = Solid(3, 2, qRgba(200, 100, 50, 255));
    oneTranslucent.setPixel(2, 1, qPremultiply(qRgba(200, 100, 50, 254)));
    ASSERT_TRUE(PainterPictureFromImage(oneTranslucent, img, alpha));
    ASSERT_EQ(alpha.size(), 6u);
    EXPECT_EQ(alpha[0], 255);
    EXPECT_EQ(alpha[5], 254);
}

TEST_F(OldPaintingBridge, OutputIsPremultipliedWithTheKeptAlphaPlane) {
    InstallStandIns();
    paint = qRgb(201, 151, 101);
    QImage source = Solid(3, 2, qRgba(0, 0, 0, 255));
    source.setPixel(1, 0, qPremultiply(qRgba(9, 9, 9, 254)));
    source.setPixel(2, 0, qRgba(0, 0, 0, 0));
    QImage dest = MakeSurface(3, 2);
    RunOldPainting(MakeImage(source), dest, false, 311, 0, 0, 0, 0, 0, {}, false);
    // s * a div 255, truncated: 201 * 254 / 255 = 200.2, 151 -> 150.4, 101 -> 100.6.
    EXPECT_EQ(At(dest, 1, 0), MakePix(254, 200, 150, 100));
    EXPECT_EQ(At(dest, 2, 0), 0u);
    EXPECT_EQ(At(dest, 0, 1), MakePix(255, 201, 151, 101));
}

TEST_F(OldPaintingBridge, MeansOfAOnePixelPictureStartFromTheirOffsets) {
    InstallStandIns();
    QImage dest = MakeSurface(1, 1);
    RunOldPainting(MakeImage(Solid(1, 1, qRgb(255, 255, 255))), dest, false, 311, 0, 0, 0, 0, 0, {}, false);
    EXPECT_EQ(means, (std::array<int32_t, 3>{116 + 255, 149 + 255, 69 + 255}));  // red 371 passes 255
    RunOldPainting(MakeImage(Solid(1, 1, qRgb(10, 20, 30))), dest, false, 312, 0, 0, 0, 0, 0, {}, false);
    EXPECT_EQ(means, (std::array<int32_t, 3>{126, 169, 99}));
    // Any other number paints as the watercolour.
    means = {};
    RunOldPainting(MakeImage(Solid(1, 1, qRgb(0, 0, 0))), dest, false, 999, 0, 0, 0, 0, 0, {}, false);
    EXPECT_EQ(means, (std::array<int32_t, 3>{116, 149, 69}));
}

TEST_F(OldPaintingBridge, APushSoonerThanTheIntervalOnlyChecksCancellation) {
    testing::FakeHost host;
    InstallStandIns();
    paint = qRgb(0, 0, 255);
    QImage dest = MakeSurface(4, 4);
    dest.fill(Qt::green);
    const QImage untouched = dest.copy();
    bool drawnSooner = true, drawnLater = false;
    during = [&](const OPProgress& progress, const OPImage& canvas) {
        now += 100;  // 100 ms after the run's start: inside the full run's 1000 ms
        progress(40, canvas);
        drawnSooner = dest != untouched;
        now += 900;  // 1000 ms: forwarded
        progress(50, canvas);
        drawnLater = At(dest, 0, 0) == MakePix(255, 0, 0, 255);
    };
    RunOldPainting(MakeImage(Solid(4, 4, qRgb(1, 2, 3))), dest, false, 310, 0, 0, 0, 0, 0, {}, false);
    EXPECT_FALSE(drawnSooner);
    EXPECT_TRUE(drawnLater);
    // The forwarded full-run picture became the window's picture (queued, run at once
    // here on the main thread).
    EXPECT_EQ(host.Calls().count("SetCurrentImage"), 1);

    // The sooner push still checks cancellation.
    host.cancel = true;
    int reached = 0;
    during = [&](const OPProgress& progress, const OPImage& canvas) {
        now += 100;
        ++reached;
        progress(40, canvas);
        ++reached;
    };
    EXPECT_THROW(RunOldPainting(MakeImage(Solid(4, 4, qRgb(1, 2, 3))), dest, false, 310, 0, 0, 0, 0, 0, {}, false),
                 EAbort);
    EXPECT_EQ(reached, 0);  // the check before the renderer already stopped it
}

TEST_F(OldPaintingBridge, CancellationInsideTheRendererHandsNoStrokesOver) {
    testing::FakeHost host;
    InstallStandIns();
    quads = {{QPointF(0, 0), QPointF(4, 0), QPointF(4, 2), QPointF(0, 2)}};
    during = [&](const OPProgress& progress, const OPImage& canvas) {
        host.cancel = true;
        progress(10, canvas);
    };
    QImage dest = MakeSurface(5, 5);
    EXPECT_THROW(RunOldPainting(MakeImage(Solid(5, 5, qRgb(1, 2, 3))), dest, false, 309, 0, 0, 0, 0, 0, {}, false),
                 EAbort);
    EXPECT_FALSE(handed.has_value());
}

TEST_F(OldPaintingBridge, PaletteKnifeRecordsItsStrokesInFullRunsOnly) {
    InstallStandIns();
    paint = qRgb(7, 8, 9);
    quads = {{QPointF(0, 0), QPointF(10, 0), QPointF(10, 5), QPointF(0, 5)},
             {QPointF(1, 1), QPointF(3.4, 1), QPointF(3.4, 2), QPointF(1, 2)}};
    const SharedPicture source = MakeImage(Solid(12, 8, qRgb(90, 90, 90)));
    // Full run, vector output off: every stroke recorded, the raster painting kept.
    QImage dest = MakeSurface(12, 8);
    RunOldPainting(source, dest, false, 309, 0, 0, 0, 0, 0, {}, false);
    EXPECT_TRUE(knifeGotStrokes);
    ASSERT_TRUE(handed.has_value());
    ASSERT_EQ(handed->regions.size(), 2u);
    EXPECT_EQ(handed->regions[0].colour, 0xFF123456u);
    EXPECT_EQ(handed->regions[0].area, 50);
    EXPECT_EQ(handed->regions[1].area, 2);  // 2.4 x 1 rounded
    EXPECT_EQ(handed->regions[1].corners[2], QPointF(3.4, 2));
    EXPECT_FALSE(handed->vectorOutput);
    EXPECT_EQ(handed->strokeWidth, 1.0f);
    ASSERT_TRUE(handed->image);
    EXPECT_EQ(At(*handed->image, 5, 5), MakePix(255, 7, 8, 9));
    EXPECT_EQ(At(dest, 5, 5), MakePix(255, 7, 8, 9));

    // A preview records nothing and, without vector output, gets no stroke callback.
    handed.reset();
    RunOldPainting(source, dest, true, 309, 0, 0, 0, 0, 0, {}, false);
    EXPECT_FALSE(handed.has_value());
    EXPECT_FALSE(knifeGotStrokes);

    // Inside a brushed-tile run nothing is recorded, yet the vector output is drawn.
    SetBrushBasePicture(source, {});
    RunOldPainting(source, dest, false, 309, 0, 0, 0, 0, 0, {}, true);
    EXPECT_FALSE(handed.has_value());
    EXPECT_EQ(At(dest, 5, 2), MakePix(255, 0x12, 0x34, 0x56));  // inside the first stroke
    EXPECT_EQ(At(dest, 11, 7), 0xFFFFFFFFu);                    // white around
    SetBrushBasePicture(nullptr, {});

    // Full run with vector output: the strokes and the raster painting drawn apart.
    RunOldPainting(source, dest, false, 309, 0, 0, 0, 0, 0, {}, true);
    ASSERT_TRUE(handed.has_value());
    EXPECT_TRUE(handed->vectorOutput);
    EXPECT_EQ(At(*handed->image, 5, 5), MakePix(255, 7, 8, 9));
    EXPECT_EQ(At(dest, 5, 2), MakePix(255, 0x12, 0x34, 0x56));

    // The other effects never record.
    handed.reset();
    RunOldPainting(source, dest, false, 310, 0, 0, 0, 0, 0, {}, false);
    EXPECT_FALSE(handed.has_value());
}

TEST_F(OldPaintingBridge, VectorOutputWithoutStrokesIsPlainWhite) {
    InstallStandIns();
    QImage dest = MakeSurface(6, 4);
    RunOldPainting(MakeImage(Solid(6, 4, qRgba(10, 20, 30, 100))), dest, true, 309, 0, 0, 0, 0, 0, {}, true);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x) EXPECT_EQ(At(dest, x, y), 0xFFFFFFFFu) << x << "," << y;
}

TEST_F(OldPaintingBridge, MissingSourceOrRendererAndUnreadablePictures) {
    QImage dest = MakeSurface(2, 2);
    dest.fill(Qt::red);
    const QImage before = dest.copy();
    RunOldPainting(nullptr, dest, false, 311, 0, 0, 0, 0, 0, {}, false);  // no renderers needed
    QImage none;
    RunOldPainting(MakeImage(Solid(2, 2, qRgb(1, 1, 1))), none, false, 311, 0, 0, 0, 0, 0, {}, false);
    EXPECT_EQ(dest, before);
    EXPECT_THROW(RunOldPainting(MakeImage(Solid(2, 2, qRgb(1, 1, 1))), dest, false, 311, 0, 0, 0, 0, 0, {}, false),
                 Exception);
}

TEST(RGBBufferToImage, DrawsTheTopLeftOfALargerCanvasAndNothingFromASmallerOne) {
    OPImage canvas;
    canvas.SetSize(5, 4);  // padded: wider than the picture
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x) canvas.Row(y)[x * 3 + 2] = uint8_t(10 * y + x);  // red
    QImage dest = MakeSurface(3, 2);
    RGBBufferToImage(canvas, {}, 3, 2, dest);
    EXPECT_EQ(At(dest, 2, 1), MakePix(255, 12, 0, 0));  // rows read with the canvas's width
    dest.fill(Qt::blue);
    const QImage before = dest.copy();
    OPImage small;
    small.SetSize(2, 2);
    RGBBufferToImage(small, {}, 3, 2, dest);
    EXPECT_EQ(dest, before);
    RGBBufferToImage(canvas, std::vector<uint8_t>(5, 255), 3, 2, dest);  // alpha plane too short
    EXPECT_EQ(dest, before);
}

// An atlas of `cols` x `rows` cells whose cell i has alpha i + 1 everywhere, with one
// marked pixel per cell at (c, r) = (3, 7) of alpha 200.
QImage Atlas(int width, int height) {
    QImage atlas(width, height, QImage::Format_ARGB32);
    const int perRow = width / 256;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int cell = (y / 256) * perRow + x / 256;
            const int a = (x % 256 == 3 && y % 256 == 7) ? 200 : cell + 1;
            atlas.setPixel(x, y, qRgba(0, 0, 0, a));
        }
    return atlas;
}

TEST(BitmapAlphaTiles, CellsFollowTheAtlasWidth) {
    const std::vector<std::vector<uint8_t>> wide = BitmapAlphaTiles(Atlas(2048, 512), 100);
    ASSERT_EQ(wide.size(), 16u);
    EXPECT_EQ(wide[9][0], 10);              // cell 9: second row, second column
    EXPECT_EQ(wide[9][7 * 256 + 3], 200);   // row r, column c at r * 256 + c
    EXPECT_EQ(wide[15][65535], 16);
    // A narrower atlas: four cells a row, all eight inside it.
    const std::vector<std::vector<uint8_t>> narrow = BitmapAlphaTiles(Atlas(1024, 512), 100);
    ASSERT_EQ(narrow.size(), 8u);
    EXPECT_EQ(narrow[5][0], 6);
    EXPECT_EQ(narrow[7][65535], 8);
    EXPECT_EQ(BitmapAlphaTiles(Atlas(2048, 512), 3).size(), 3u);
    EXPECT_TRUE(BitmapAlphaTiles(Atlas(2048, 512), 0).empty());
    EXPECT_TRUE(BitmapAlphaTiles(Atlas(255, 600), 10).empty());
    EXPECT_TRUE(BitmapAlphaTiles(QImage(), 10).empty());
}

TEST(BitmapToBrushes, InvertedCoverageInTheShadeAndFullByteThree) {
    const OPBrushList brushes = BitmapToBrushes(Atlas(512, 256), 10);
    ASSERT_EQ(brushes.size(), 2u);
    EXPECT_EQ(brushes[1].W, 256);
    EXPECT_EQ(brushes[1].H, 256);
    ASSERT_EQ(brushes[1].Px.size(), 262144u);
    EXPECT_EQ(brushes[1].Px[0], 253);
    EXPECT_EQ(brushes[1].Px[2], 253);
    EXPECT_EQ(brushes[1].Px[3], 255);
    EXPECT_EQ(brushes[1].Px[(7 * 256 + 3) * 4], 55);
}

TEST(OldPaintingEntries, SlidersMapThroughEachEffectsPairs) {
    // 309 turns P4 round before the plain linear mapping.
    EXPECT_EQ(OldPaintingParameters(309, 0, 0, 0, 0, 0)[3], 255);
    EXPECT_EQ(OldPaintingParameters(309, 0, 0, 0, 100, 0)[3], 0);
    EXPECT_EQ(OldPaintingParameters(309, 0, 0, 0, 50, 0)[3], 128);
    // Each effect's knees land on its mids; P3 is only held to 0..100.
    EXPECT_EQ(OldPaintingParameters(309, 8, 31, 150, 0, 12), (std::array<int32_t, 5>{20, 80, 100, 255, 30}));
    EXPECT_EQ(OldPaintingParameters(310, 20, 20, -4, 51, 51), (std::array<int32_t, 5>{50, 50, 0, 130, 130}));
    EXPECT_EQ(OldPaintingParameters(311, 35, 43, 7, 55, 20), (std::array<int32_t, 5>{90, 110, 7, 140, 50}));
    EXPECT_EQ(OldPaintingParameters(312, 4, 78, 7, 12, 75), (std::array<int32_t, 5>{10, 200, 7, 30, 190}));
}

TEST(OldPaintingEntries, WindowChoicesWithoutEmptyBrushesAndNoneWithoutAWindow) {
    InstallOldPaintingChoicesHook({});
    const OldPaintingWindowChoices none = TakeOldPaintingChoices();
    EXPECT_TRUE(none.brushes309.empty());
    EXPECT_TRUE(none.brushes312.empty());
    EXPECT_FALSE(none.paletteKnifeVector);
    InstallOldPaintingChoicesHook([] {
        OldPaintingWindowChoices c;
        OPBrush good;
        good.W = good.H = 2;
        good.Px.assign(16, 9);
        OPBrush noPixels;
        noPixels.W = 4;
        noPixels.H = 4;
        OPBrush zero;
        c.brushes309 = {noPixels, good, zero};
        c.brushes312 = {zero};
        c.paletteKnifeVector = true;
        return c;
    });
    const OldPaintingWindowChoices taken = TakeOldPaintingChoices();
    ASSERT_EQ(taken.brushes309.size(), 1u);
    EXPECT_EQ(taken.brushes309[0].W, 2);
    EXPECT_TRUE(taken.brushes312.empty());
    EXPECT_TRUE(taken.paletteKnifeVector);
    InstallOldPaintingChoicesHook({});
}

} // namespace
} // namespace tq
