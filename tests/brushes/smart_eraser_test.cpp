#include "brushes/smart_eraser.h"

#include "brushes/eraser_net.h"
#include "brushes/frame_detection.h"
#include "brushes/pixel_blocks.h"
#include "brushes/stroke_extension.h"
#include "brushes/structure_pass.h"
#include "fake_onnx_runtime.h"
#include "gfx/exceptions.h"
#include "workspace/image_history.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <stdexcept>

namespace tq {
namespace {

// An opaque picture of smooth noise (a textured ground every fill can draw from).
QImage Noise(int w, int h, uint32_t seed = 1) {
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    uint32_t s = seed;
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(img.scanLine(y));
        for (int x = 0; x < w; ++x) {
            s = s * 1664525u + 1013904223u;
            const uint32_t v = 60 + ((s >> 24) % 120);
            row[x] = 0xFF000000u | (v << 16) | ((v / 2 + 40) << 8) | (200 - v / 2);
        }
    }
    return img;
}

// A transparent picture with `rects` painted white at alpha `alpha` (premultiplied).
QImage Stroke(int w, int h, std::initializer_list<QRect> rects, int alpha = 255) {
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(0);
    for (const QRect& r : rects)
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                reinterpret_cast<uint32_t*>(img.scanLine(y))[x] = uint32_t(alpha) * 0x01010101u;
    return img;
}

QImage Mask8(int w, int h, std::initializer_list<QRect> rects, int value = 255) {
    QImage img(w, h, QImage::Format_Alpha8);
    img.fill(0);
    for (const QRect& r : rects)
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x) img.scanLine(y)[x] = uint8_t(value);
    return img;
}

// An opaque grey picture of a fine diagonal ripple (values 120..124): cheap seams,
// so the structure pass moves pixels instead of stopping.
QImage Ripple(int w, int h) {
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint32_t v = 120 + uint32_t((x * 7 + y * 3) % 5);
            reinterpret_cast<uint32_t*>(img.scanLine(y))[x] = 0xFF000000u | (v << 16) | (v << 8) | v;
        }
    return img;
}

SharedPicture Pic(QImage img) { return std::make_shared<const QImage>(std::move(img)); }

uint32_t At(const SharedPicture& p, int x, int y) { return reinterpret_cast<const uint32_t*>(p->constScanLine(y))[x]; }
int AlphaAt(const SharedPicture& p, int x, int y) {
    if (p->format() == QImage::Format_Alpha8) return p->constScanLine(y)[x];
    return int(At(p, x, y) >> 24);
}

// Pictures with a uniform frame of width 20 on the named sides around noise.
QImage Framed(int w, int h, bool top, bool bottom, bool left, bool right) {
    QImage img = Noise(w, h);
    QPainter p(&img);
    const QColor frame(250, 245, 230);
    if (top) p.fillRect(0, 0, w, 20, frame);
    if (bottom) p.fillRect(0, h - 20, w, 20, frame);
    if (left) p.fillRect(0, 0, 20, h, frame);
    if (right) p.fillRect(w - 20, 0, 20, h, frame);
    return img;
}

TEST(FrameInnerRect, AFrameCountsOnlyWhenFoundOnBothOppositeSides) {
    struct Case {
        const char* name;
        bool top, bottom, left, right;
        QRect expected;
    };
    const Case cases[] = {
        {"none", false, false, false, false, QRect(0, 0, 200, 160)},
        {"all four", true, true, true, true, QRect(20, 20, 160, 120)},
        {"top and bottom", true, true, false, false, QRect(0, 20, 200, 120)},
        {"left only", false, false, true, false, QRect(0, 0, 200, 160)},
        {"left and right, top only", true, false, true, true, QRect(20, 0, 160, 160)},
    };
    for (const Case& c : cases) EXPECT_EQ(FrameInnerRect(Framed(200, 160, c.top, c.bottom, c.left, c.right)), c.expected) << c.name;
}

TEST(FrameInnerRect, TheInnermostBoundaryWins) {
    // Two uniform frames: 10 pixels of one colour, then 12 of another.
    QImage img = Noise(200, 200);
    QPainter p(&img);
    p.fillRect(0, 0, 200, 200, QColor(20, 20, 20));
    p.fillRect(10, 10, 180, 180, QColor(240, 240, 240));
    p.drawImage(QPoint(22, 22), Noise(156, 156, 7));
    p.end();
    EXPECT_EQ(FrameInnerRect(img), QRect(22, 22, 156, 156));
}

class SmartEraseTest : public ::testing::Test {
protected:
    void SetUp() override { ResetEraserNetForTesting(nullptr, emptyDir_.path().toStdString() + "/"); }
    void TearDown() override { ResetEraserNetForTesting(nullptr, {}); }
    QTemporaryDir emptyDir_;  // a program folder without a model: no neural result
};

TEST_F(SmartEraseTest, AStrokeOnAFrameFoundOnBothSidesLeavesThePicture) {
    const SharedPicture image = Pic(Framed(200, 160, true, true, false, false));
    const SharedPicture stroke = Pic(Stroke(200, 160, {QRect(50, 5, 60, 10)}));
    SharedPicture newExcluded = Pic(Mask8(200, 160, {}));
    const SharedPicture excluded = newExcluded;
    EXPECT_EQ(SmartErase(image, stroke, excluded, QRect(50, 5, 60, 10), newExcluded, nullptr), image);
    EXPECT_EQ(newExcluded, excluded);
}

TEST_F(SmartEraseTest, OnlyAlphaThirtyTwoAndUpIsErased) {
    const SharedPicture image = Pic(Noise(160, 160));
    for (int alpha : {31, 32}) {
        SharedPicture newExcluded;
        const SharedPicture result =
            SmartErase(image, Pic(Stroke(160, 160, {QRect(70, 40, 6, 80)}, alpha)), nullptr, QRect(70, 40, 6, 80), newExcluded, nullptr);
        if (alpha == 31) {
            EXPECT_EQ(result, image);
            EXPECT_EQ(newExcluded, nullptr);
        } else {
            ASSERT_NE(result, image);
            ASSERT_TRUE(newExcluded);
            EXPECT_EQ(newExcluded->format(), QImage::Format_Alpha8);
            EXPECT_EQ(AlphaAt(newExcluded, 72, 80), 255);
            EXPECT_NE(At(result, 72, 80), At(image, 72, 80));
        }
    }
}

TEST_F(SmartEraseTest, AOnePixelVerticalLine) {
    const SharedPicture image = Pic(Noise(400, 400));
    const QRect line(200, 150, 1, 100);
    SharedPicture newExcluded;
    SmartEraseReport rep;
    SmartErase(image, Pic(Stroke(400, 400, {line})), nullptr, line, newExcluded, nullptr, &rep);
    EXPECT_EQ(rep.t, 1);
    EXPECT_TRUE(rep.vertical);
    EXPECT_EQ(rep.minimumRect, line.adjusted(-48, -48, 48, 48));
    EXPECT_EQ(rep.margin, 64);
    EXPECT_EQ(rep.workRect, line.adjusted(-64, -64, 64, 64));
}

TEST_F(SmartEraseTest, AMaskOfAnotherSizeRaisesBeforeReading) {
    const SharedPicture image = Pic(Noise(64, 64));
    SharedPicture newExcluded;
    // The stroke is null: the size is checked before any picture is read.
    try {
        SmartErase(image, nullptr, Pic(Mask8(63, 64, {})), QRect(0, 0, 4, 4), newExcluded, nullptr);
        FAIL() << "no exception";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "Smart eraser donor mask size does not match the image.");
    }
}

// A stroke beside an earlier erased band: both are filled together, but in the
// picture only the stroke's own pixels change; the new mask covers both.
TEST_F(SmartEraseTest, AStrokeBesideAnEarlierErasedAreaFillsBoth) {
    const SharedPicture image = Pic(Noise(300, 300));
    const QRect earlier(140, 60, 12, 180), strokeRect(152, 60, 8, 180);
    const SharedPicture excluded = Pic(Mask8(300, 300, {earlier}));
    const SharedPicture stroke = Pic(Stroke(300, 300, {strokeRect}));
    SharedPicture newExcluded;
    SmartEraseReport rep;
    const SharedPicture result = SmartErase(image, stroke, excluded, strokeRect, newExcluded, nullptr, &rep);
    EXPECT_TRUE(rep.strokeRect.contains(earlier.united(strokeRect)));
    EXPECT_EQ(rep.extraWidth, 0);
    int changedInStroke = 0;
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 300; ++x) {
            if (strokeRect.contains(x, y)) {
                changedInStroke += At(result, x, y) != At(image, x, y);
                EXPECT_EQ(AlphaAt(newExcluded, x, y), 255);
            } else {
                ASSERT_EQ(At(result, x, y), At(image, x, y)) << x << "," << y;
            }
            if (earlier.contains(x, y)) ASSERT_EQ(AlphaAt(newExcluded, x, y), 255);
        }
    EXPECT_GT(changedInStroke, 8 * 180 / 2);
}

// More than four fifths of the stroke on earlier erased pixels: the hole stays the
// stroke, the width grows to the erased area's.
TEST_F(SmartEraseTest, AStrokeMostlyOverErasedPixelsGetsExtraWidth) {
    const SharedPicture image = Pic(Noise(300, 300));
    const QRect earlier(120, 60, 40, 180), strokeRect(136, 80, 6, 140);
    const SharedPicture stroke = Pic(Stroke(300, 300, {strokeRect}));
    SharedPicture newExcluded;
    SmartEraseReport rep;
    const SharedPicture result =
        SmartErase(image, stroke, Pic(Mask8(300, 300, {earlier})), strokeRect, newExcluded, nullptr, &rep);
    EXPECT_EQ(rep.strokeRect, strokeRect);
    EXPECT_GE(rep.extraWidth, 35);
    EXPECT_EQ(rep.t, 6);
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 300; ++x)
            if (!strokeRect.contains(x, y) && !earlier.contains(x, y)) {
                // Without the stroke merged, the structure pass may move pixels next
                // to it, but they are all marked in the mask.
                if (At(result, x, y) != At(image, x, y)) ASSERT_EQ(AlphaAt(newExcluded, x, y), 255);
            }
}

// The mask: 255 on the hole, on everything the structure pass touched (the 7 x 7
// squares around cuts among them) and on every earlier erased pixel of the working
// rectangle whatever its alpha; earlier pixels outside it keep theirs.
TEST_F(SmartEraseTest, TheNewMaskCoversEverythingSynthetic) {
    const SharedPicture image = Pic(Ripple(500, 300));
    const QRect strokeRect(100, 150, 200, 5);  // a thin horizontal stroke: transposed pass
    const QRect faintNear(100, 100, 4, 4), faintFar(490, 5, 4, 4);
    const SharedPicture excluded = Pic(Mask8(500, 300, {faintNear, faintFar}, 1));
    SharedPicture newExcluded;
    SmartEraseReport rep;
    const SharedPicture result = SmartErase(image, Pic(Stroke(500, 300, {strokeRect})), excluded, strokeRect, newExcluded, nullptr, &rep);
    ASSERT_TRUE(rep.structurePass);
    ASSERT_GT(rep.movedPixels, 0);
    EXPECT_FALSE(rep.vertical);
    int changedOutside = 0;
    ASSERT_FALSE(rep.workRect.contains(faintFar));
    int outsideStroke = 0;
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 500; ++x) {
            const int a = AlphaAt(newExcluded, x, y);
            if (strokeRect.contains(x, y) || faintNear.contains(x, y)) ASSERT_EQ(a, 255) << x << "," << y;
            if (faintFar.contains(x, y)) ASSERT_EQ(a, 1);
            if (At(result, x, y) != At(image, x, y)) {
                ASSERT_EQ(a, 255) << x << "," << y;
                changedOutside += !strokeRect.contains(x, y);
            }
            if (a == 255 && !strokeRect.contains(x, y) && !faintNear.contains(x, y)) {
                ++outsideStroke;
                // Marks of the pass stay near the stroke's rows (within its 7 x 7 squares
                // and the seams it moved).
                EXPECT_TRUE(rep.minimumRect.contains(x, y)) << x << "," << y;
            }
            if (!rep.workRect.contains(x, y) && !faintFar.contains(x, y)) ASSERT_EQ(a, 0);
        }
    EXPECT_GT(outsideStroke, 2 * strokeRect.width());  // at least the squares above and below
    EXPECT_GT(changedOutside, 0);  // moved pixels beside the stroke
}

// The structure pass run by hand on the minimum rectangle of a 1-pixel line: every
// pixel its map marks, and the 7 x 7 square around every pixel next to a cut, is 255
// in the new mask.
TEST_F(SmartEraseTest, TheSquaresAroundCutsAreMarked) {
    const QImage ripple = Ripple(400, 400);
    const QRect line(200, 150, 1, 100), minRect = line.adjusted(-48, -48, 48, 48);
    SharedPicture mask;
    SmartEraseReport rep;
    SmartErase(Pic(ripple), Pic(Stroke(400, 400, {line})), nullptr, line, mask, nullptr, &rep);
    ASSERT_EQ(rep.minimumRect, minRect);
    ASSERT_TRUE(rep.structurePass);

    PixelWords pixels;
    ASSERT_TRUE(ReadCrop(pixels, &ripple, minRect, minRect.width(), minRect.height()));
    BytePlane hole(pixels.size(), 0), excluded(pixels.size(), 0), map;
    for (int y = 48; y < 148; ++y) hole[size_t(y) * minRect.width() + 48] = 1;
    StructurePass(pixels, hole, excluded, minRect.width(), minRect.height(), 1, map, nullptr);
    int cuts = 0;
    for (int y = 0; y < minRect.height(); ++y)
        for (int x = 0; x < minRect.width(); ++x) {
            const uint8_t v = map[size_t(y) * minRect.width() + x];
            const int px = minRect.left() + x, py = minRect.top() + y;
            if (v) ASSERT_EQ(AlphaAt(mask, px, py), 255) << px << "," << py;
            if ((v & kPassCutBeside) && !(v & kPassStillHole)) {
                ++cuts;
                for (int dy = -3; dy <= 3; ++dy)
                    for (int dx = -3; dx <= 3; ++dx) ASSERT_EQ(AlphaAt(mask, px + dx, py + dy), 255) << px + dx << "," << py + dy;
            }
        }
    EXPECT_GT(cuts, 0);
}

// Columns of one colour each (a fine ripple along x only) and a horizontal stroke:
// the structure pass works across the stroke (along y, on the transposed arrays), so
// moving pixels changes nothing outside the stroke, and the fill inside gives every
// column its own colour back.
TEST_F(SmartEraseTest, AHorizontalStrokeIsClosedAcrossIt) {
    QImage columns(300, 200, QImage::Format_ARGB32_Premultiplied);
    auto colour = [](int x) {
        const uint32_t v = 110 + uint32_t((x * 7) % 5) * 6;
        return 0xFF000000u | (v << 16) | (v << 8) | v;
    };
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 300; ++x) reinterpret_cast<uint32_t*>(columns.scanLine(y))[x] = colour(x);
    const SharedPicture image = Pic(columns);
    const QRect strokeRect(60, 96, 180, 6);
    SharedPicture mask;
    SmartEraseReport rep;
    const SharedPicture result = SmartErase(image, Pic(Stroke(300, 200, {strokeRect})), nullptr, strokeRect, mask, nullptr, &rep);
    ASSERT_FALSE(rep.vertical);
    ASSERT_TRUE(rep.structurePass);
    ASSERT_GT(rep.movedPixels, 0);
    int wrongInside = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 300; ++x) {
            if (strokeRect.contains(x, y))
                wrongInside += At(result, x, y) != colour(x);
            else
                ASSERT_EQ(At(result, x, y), colour(x)) << x << "," << y;
        }
    EXPECT_LE(wrongInside, strokeRect.width() * strokeRect.height() / 20);
}

TEST_F(SmartEraseTest, TheMaskSurvivesTheHistorysPngRoundTrip) {
    const SharedPicture image = Pic(Noise(200, 200));
    const QRect strokeRect(90, 40, 6, 120);
    SharedPicture mask;
    const SharedPicture once = SmartErase(image, Pic(Stroke(200, 200, {strokeRect})), nullptr, strokeRect, mask, nullptr);
    const SharedPicture decoded = DecodeEraserMask(EncodeEraserMask(mask));
    ASSERT_TRUE(decoded);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x) ASSERT_EQ(AlphaAt(decoded, x, y), AlphaAt(mask, x, y)) << x << "," << y;
    // And serves as the earlier mask of the next stroke.
    SharedPicture again;
    const QRect next(97, 40, 5, 120);
    EXPECT_NE(SmartErase(once, Pic(Stroke(200, 200, {next})), decoded, next, again, nullptr), once);
    EXPECT_EQ(AlphaAt(again, 92, 100), 255);
    EXPECT_EQ(AlphaAt(again, 99, 100), 255);
}

// With a neural result and no earlier mask, no structure pass: the hole and the mask
// are exactly the stroke.
TEST_F(SmartEraseTest, WithANeuralResultTheHoleIsTheStroke) {
    QTemporaryDir dir;
    const std::string program = dir.path().toStdString() + "/";
    QDir().mkpath(dir.path() + "/EraserNN");
    for (const char* f : {"EraserNN/migan_pipeline_v2.onnx", "libonnxruntime.so"}) {
        QFile file(QString::fromStdString(program + f));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    fake::Runtime().Reset();
    ResetEraserNetForTesting(&fake::Loader(), program);
    const SharedPicture image = Pic(Noise(200, 200));
    const QRect strokeRect(90, 40, 6, 120);
    SharedPicture mask;
    SmartEraseReport rep;
    SmartErase(image, Pic(Stroke(200, 200, {strokeRect})), nullptr, strokeRect, mask, nullptr, &rep);
    EXPECT_TRUE(rep.neural);
    EXPECT_FALSE(rep.structurePass);
    EXPECT_EQ(fake::Runtime().Count("Run"), 1);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x) ASSERT_EQ(AlphaAt(mask, x, y), strokeRect.contains(x, y) ? 255 : 0);
}

TEST_F(SmartEraseTest, CancelAndNothingLeftPassOut) {
    const SharedPicture image = Pic(Noise(160, 160));
    SharedPicture mask;
    const QRect strokeRect(70, 40, 6, 80);
    EXPECT_THROW(SmartErase(image, Pic(Stroke(160, 160, {strokeRect})), nullptr, strokeRect, mask,
                            [](int) { throw EAbort(); }),
                 EAbort);
    const QRect all(0, 0, 64, 64);
    try {
        SmartErase(Pic(Noise(64, 64)), Pic(Stroke(64, 64, {all})), nullptr, all, mask, nullptr);
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "nothing left around the stroke to fill it from");
    }
}

// A 10 x 100 stroke fills its own bounds, so its hole width there is 1 and the band
// width F is 16: earlier erased pixels up to 2F = 32 chamfer units (16 straight
// steps) away join it.
TEST(StrokeExtension, TheEarlierErasedBandBesideTheStrokeJoinsIt) {
    const QRect strokeRect(100, 50, 10, 100);
    const SharedPicture stroke = Pic(Stroke(300, 200, {strokeRect}));
    const SharedPicture excluded = Pic(Mask8(300, 200, {QRect(110, 50, 50, 100)}));
    SharedPicture merged;
    QRect bounds = strokeRect;
    int extra = -1;
    ExtendStrokeOverErased(merged, stroke, excluded, QRect(0, 0, 300, 200), bounds, extra);
    ASSERT_NE(merged, stroke);
    EXPECT_EQ(extra, 0);
    EXPECT_EQ(bounds, QRect(100, 50, 26, 100));
    EXPECT_EQ(At(merged, 125, 80), 0xFFFFFFFFu);
    EXPECT_EQ(At(merged, 126, 80), 0u);
    EXPECT_EQ(At(merged, 105, 80), At(stroke, 105, 80));
    EXPECT_EQ(At(merged, 99, 80), 0u);
    // Clipped to the content rectangle: the band stops at its edge.
    bounds = strokeRect;
    ExtendStrokeOverErased(merged, stroke, excluded, QRect(0, 0, 120, 200), bounds, extra);
    EXPECT_EQ(bounds, QRect(100, 50, 20, 100));
}

// Beyond the stroke's corners the band follows the 2-3 chamfer distance: (119, 40) is
// 10 diagonal steps from the corner pixel (109, 50), 30 units; (120, 39) 33 units.
// The band reaches 15 rows above and below the stroke (3 + 2 x 14 = 31 units).
TEST(StrokeExtension, TheBandFollowsTheChamferDistanceAroundCorners) {
    const QRect strokeRect(100, 50, 10, 100);
    const SharedPicture stroke = Pic(Stroke(300, 200, {strokeRect}));
    SharedPicture merged;
    QRect bounds = strokeRect;
    int extra = 0;
    ExtendStrokeOverErased(merged, stroke, Pic(Mask8(300, 200, {QRect(110, 10, 50, 180)})), QRect(0, 0, 300, 200), bounds,
                           extra);
    EXPECT_EQ(bounds, QRect(100, 35, 26, 130));
    EXPECT_EQ(At(merged, 119, 40), 0xFFFFFFFFu);
    EXPECT_EQ(At(merged, 120, 39), 0u);
    EXPECT_EQ(At(merged, 110, 35), 0xFFFFFFFFu);
    EXPECT_EQ(At(merged, 110, 34), 0u);
}

// All of the stroke on earlier erased pixels: stroke and bounds stay, the extra width
// is the hole width of stroke and band over the grown rectangle G (x 84..125, y
// 34..165): only rows 34..49 and 150..165 are not part of it, so the deepest pixel
// is 50 rows (150 units) in and the width 2 * 150 / 3 + 1.
TEST(StrokeExtension, AStrokeMostlyOverErasedPixelsOnlyWidens) {
    const QRect strokeRect(100, 50, 10, 100);
    const SharedPicture stroke = Pic(Stroke(300, 200, {strokeRect}));
    SharedPicture merged;
    QRect bounds = strokeRect;
    int extra = 0;
    ExtendStrokeOverErased(merged, stroke, Pic(Mask8(300, 200, {QRect(80, 50, 80, 100)})), QRect(0, 0, 300, 200), bounds,
                           extra);
    EXPECT_EQ(merged, stroke);
    EXPECT_EQ(bounds, strokeRect);
    EXPECT_EQ(extra, 101);
    // Exactly four fifths of the stroke on erased pixels is not "mostly"; one more is.
    // (An erased band beside it, so that there is something to join.)
    for (int more : {0, 1}) {
        merged = nullptr;
        bounds = strokeRect;
        const QImage mask = Mask8(300, 200, {QRect(100, 50, 10, 80), QRect(100, 130, more, 1), QRect(110, 50, 20, 100)});
        ExtendStrokeOverErased(merged, stroke, Pic(mask), QRect(0, 0, 300, 200), bounds, extra);
        EXPECT_EQ(merged == stroke, more == 1) << more;
        EXPECT_EQ(extra > 0, more == 1) << more;
    }
    // Nothing erased near: nothing changes.
    ExtendStrokeOverErased(merged, stroke, Pic(Mask8(300, 200, {QRect(200, 50, 10, 10)})), QRect(0, 0, 300, 200), bounds,
                           extra);
    EXPECT_EQ(merged, stroke);
    EXPECT_EQ(extra, 0);
    EXPECT_EQ(bounds, strokeRect);
}

TEST(SmartEraseBlocks, CleanDonorCellsCountWholeCellsFromTheCorner) {
    const SharedPicture stroke = Pic(Stroke(64, 64, {QRect(9, 0, 1, 1)}, 32));
    const SharedPicture excluded = Pic(Mask8(64, 64, {QRect(40, 40, 1, 1)}, 1));
    // 20 x 17 from (1, 1): 2 x 2 whole cells; the stroke pixel lies in none of them.
    EXPECT_EQ(CleanDonorCells(QRect(1, 1, 20, 17), stroke, excluded), 4);
    EXPECT_EQ(CleanDonorCells(QRect(0, 0, 24, 8), stroke, excluded), 2);
    EXPECT_EQ(CleanDonorCells(QRect(32, 32, 16, 16), stroke, excluded), 3);
    EXPECT_EQ(CleanDonorCells(QRect(60, 60, 8, 8), stroke, excluded), 33554431);
    const SharedPicture faint = Pic(Stroke(64, 64, {QRect(9, 0, 1, 1)}, 31));
    EXPECT_EQ(CleanDonorCells(QRect(0, 0, 24, 8), faint, excluded), 3);
}

TEST(SmartEraseBlocks, TransposeAndPaste) {
    const PixelWords block = {1, 2, 3, 4, 5, 6};  // 3 x 2
    EXPECT_EQ(TransposePixels(block, 3, 2), (PixelWords{1, 4, 2, 5, 3, 6}));
    EXPECT_EQ(TransposeBytes(BytePlane{1, 2, 3, 4, 5, 6}, 2, 3), (BytePlane{1, 3, 5, 2, 4, 6}));
    PixelWords target(16, 0);
    PastePixels(target, 4, QRect(1, 2, 3, 2), block);
    EXPECT_EQ(target, (PixelWords{0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 0, 4, 5, 6}));
    BytePlane bytes(6, 9);
    PasteBytes(bytes, 3, QRect(0, 0, 1, 2), BytePlane{7, 8});
    EXPECT_EQ(bytes, (BytePlane{7, 9, 9, 8, 9, 9}));
}

TEST(SmartEraseBlocks, CropsReadInsideThePictureOnly) {
    const SharedPicture noise = Pic(Noise(10, 10));
    PixelWords pixels;
    EXPECT_TRUE(ReadCrop(pixels, noise.get(), QRect(2, 3, 4, 5), 4, 5));
    EXPECT_EQ(pixels[0], At(noise, 2, 3));
    EXPECT_EQ(pixels[19], At(noise, 5, 7));
    EXPECT_FALSE(ReadCrop(pixels, noise.get(), QRect(8, 8, 4, 4), 4, 4));
    EXPECT_TRUE(pixels.empty());
    BytePlane alpha;
    EXPECT_TRUE(ReadAlphaCrop(alpha, Pic(Mask8(10, 10, {QRect(3, 3, 1, 1)}, 77)).get(), QRect(3, 3, 2, 1)));
    EXPECT_EQ(alpha, (BytePlane{77, 0}));
    EXPECT_FALSE(ReadAlphaCrop(alpha, nullptr, QRect(0, 0, 1, 1)));
}

} // namespace
} // namespace tq
