// The pencil effects: pencil sketch (100), pencil strokes (101) and dynamic pencil (102).
#include "core/picture_repository.h"
#include "fixture_rows.h"
#include "effects/drawing/drawing_effects.h"
#include "effects/drawing/dynamic_pencil_effect.h"
#include "effects/drawing/pencil_sketch_effect.h"
#include "effects/drawing/pencil_strokes_effect.h"
#include "effects/effect_test_pictures.h"
#include "engine/effect_context.h"
#include "engine/effect_sync_run.h"
#include "engine/fake_host.h"
#include "gfx/exceptions.h"
#include "gfx/image.h"
#include "gfx/random.h"

#include <gtest/gtest.h>

#include <QThreadPool>

#include <array>
#include <atomic>
#include <chrono>
#include <thread>
#include <functional>
#include <vector>

using namespace tq;
using tq::testing::Flat;
using tq::testing::Photo;

namespace {

using Params = std::array<int, 5>;

// A photograph whose right half (from column `cut`) is fully transparent.
SharedPicture HalfTransparent(const char* name, int width, int cut) {
    QImage img = *Photo(name, width);
    for (int y = 0; y < img.height(); ++y) {
        uint32_t* row = FixtureRow(img, y);
        for (int x = cut; x < img.width(); ++x) row[x] = 0;
    }
    return MakeImage(img);
}

// Left half black, right half white.
SharedPicture BlackWhite(int w, int h) {
    QImage img = MakeSurface(w, h);
    img.fill(Qt::white);
    for (int y = 0; y < h; ++y) std::fill_n(FixtureRow(img, y), w / 2, MakePix(255, 0, 0, 0));
    return MakeImage(img);
}

QImage RunEffect(EffectProc proc, const SharedPicture& src, Params p, bool preview = false) {
    QImage dest = MakeSurface(src->width(), src->height());
    proc(src, dest, p[0], p[1], p[2], p[3], p[4], preview);
    return dest;
}

// Runs with the program's generator at `seed`, as a run under a fixed seed does.
QImage RunSeeded(EffectProc proc, const SharedPicture& src, Params p, uint32_t seed, bool preview = false) {
    SetRandSeed(seed);
    return RunEffect(proc, src, p, preview);
}

bool AllGrey(const QImage& img) {
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const uint32_t p = ConstRow(img, y)[x];
            if (PixR(p) != PixG(p) || PixG(p) != PixB(p)) return false;
        }
    return true;
}

int CountColoured(const QImage& img, int minChroma) {
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const uint32_t p = ConstRow(img, y)[x];
            const int hi = std::max({PixR(p), PixG(p), PixB(p)}), lo = std::min({PixR(p), PixG(p), PixB(p)});
            n += hi - lo >= minChroma;
        }
    return n;
}

// Mean green value over the columns [x0, x1).
double MeanGreen(const QImage& img, int x0, int x1) {
    double sum = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = x0; x < x1; ++x) sum += PixG(ConstRow(img, y)[x]);
    return sum / (double(img.height()) * (x1 - x0));
}

// True when every pixel of columns [x0, x1) is fully transparent.
bool TransparentColumns(const QImage& img, int x0, int x1) {
    for (int y = 0; y < img.height(); ++y)
        for (int x = x0; x < x1; ++x)
            if (ConstRow(img, y)[x] != 0) return false;
    return true;
}

class PencilTest : public ::testing::Test {
protected:
    void SetUp() override { SetFixedSeed(false, 0); }
    void TearDown() override { SetFixedSeed(false, 0); }
};

} // namespace

// ---------------------------------------------------------------- texture table

TEST(PencilTextureTable, GreyIsTheChannelMean) {
    QImage tex(4, 3, kPixelFormat);
    tex.fill(qRgb(30, 60, 90));                       // (30 + 60 + 90) / 3 = 60
    FixtureRow(tex, 1)[2] = MakePix(255, 255, 255, 254);     // 764 / 3 = 254
    const PencilTextureTable t = BuildPencilTextureTable(tex);
    ASSERT_EQ(t.width, 4);
    ASSERT_EQ(t.height, 3);
    EXPECT_EQ(t.At(0, 0), 60);
    EXPECT_EQ(t.At(1, 2), 254);
    EXPECT_EQ(t.At(2, 3), 60);
}

TEST(PencilTextureTable, MissingOrTooShortTextureGivesTheFlatTable) {
    QImage twoRows(8, 2, kPixelFormat);
    twoRows.fill(Qt::black);
    for (const QImage& tex : {QImage(), twoRows}) {
        const PencilTextureTable t = BuildPencilTextureTable(tex);
        ASSERT_EQ(t.width, 100);
        ASSERT_EQ(t.height, 100);
        EXPECT_EQ(std::count(t.grey.begin(), t.grey.end(), 128), 100 * 100);
    }
}

// ---------------------------------------------------------------- 100, pencil sketch

TEST_F(PencilTest, SketchSeedsItselfSoRunsAgree) {
    const SharedPicture src = Photo("coffee.png", 120);
    const QImage a = RunSeeded(PencilSketch, src, {20, 30, 50, 50, 60}, 1);
    const QImage b = RunSeeded(PencilSketch, src, {20, 30, 50, 50, 60}, 987654321);
    EXPECT_EQ(a, b);
    EXPECT_TRUE(IsValidPremultiplied(a));
    // A fixed seed of the user's replaces 1969.
    SetFixedSeed(true, 5);
    const QImage c = RunSeeded(PencilSketch, src, {20, 30, 50, 50, 60}, 1);
    EXPECT_NE(a, c);
}

TEST_F(PencilTest, SketchColourIntensity) {
    const SharedPicture src = Photo("chelsea.png", 120);
    EXPECT_TRUE(AllGrey(RunEffect(PencilSketch, src, {20, 30, 50, 50, 0})));
    EXPECT_TRUE(AllGrey(RunEffect(PencilSketch, src, {20, 30, 50, 50, -40})));  // below 0 acts as 0
    const QImage full = RunEffect(PencilSketch, src, {20, 30, 50, 50, 100});
    EXPECT_GT(CountColoured(full, 20), full.width() * full.height() / 10);
    EXPECT_EQ(RunEffect(PencilSketch, src, {20, 30, 50, 50, 250}), full);    // above 100 acts as 100
}

TEST_F(PencilTest, SketchOutlinesEverythingWithoutThreshold) {
    // With threshold 0 every pixel of a flat grey picture is an outline pixel: its
    // left neighbour's value + 255 - 4 * P2 (edge strength 0 here).
    const SharedPicture src = Flat(60, 50, qRgb(100, 100, 100));
    const struct {
        int p2;
        int expected;
    } cases[] = {{50, 155}, {20, 255}, {60, 115}};
    for (const auto& c : cases) {
        const QImage out = RunEffect(PencilSketch, src, {0, c.p2, 50, 50, 100});
        for (const QPoint pt : {QPoint(30, 25), QPoint(20, 15), QPoint(40, 35)})
            EXPECT_EQ(ConstRow(out, pt.y())[pt.x()], MakePix(255, c.expected, c.expected, c.expected)) << c.p2;
    }
}

TEST_F(PencilTest, SketchBrightnessRaisesTheShading) {
    const SharedPicture src = Photo("camera.png", 100);
    double last = -1;
    for (int p3 : {20, 50, 80}) {
        const QImage out = RunEffect(PencilSketch, src, {100, 30, p3, 50, 0});
        const double mean = MeanGreen(out, 10, out.width() - 10);
        EXPECT_GT(mean, last) << p3;
        last = mean;
    }
}

TEST_F(PencilTest, SketchShadesWithTheTexture) {
    // No outlines (threshold 100 on a flat picture): the shading follows the texture;
    // a lighter paper gives a darker pencil tone.
    const SharedPicture src = Flat(60, 50, qRgb(120, 120, 120));
    PencilTextureTable dark, light;
    dark.width = light.width = 512;
    dark.height = light.height = 20;
    dark.grey.assign(512 * 20, 40);
    light.grey.assign(512 * 20, 220);
    QImage a = MakeSurface(60, 50), b = MakeSurface(60, 50);
    PencilSketchWithTexture(src, a, 100, 30, 50, 50, 0, false, dark);
    PencilSketchWithTexture(src, b, 100, 30, 50, 50, 0, false, light);
    EXPECT_GT(MeanGreen(a, 15, 45), MeanGreen(b, 15, 45) + 50);
}

TEST_F(PencilTest, SketchReadsTheRepositoryTextureOrFallsBack) {
    const SharedPicture src = Photo("camera.png", 90);
    const Params p{100, 30, 50, 50, 0};
    QImage flat = MakeSurface(src->width(), src->height());
    PencilSketchWithTexture(src, flat, p[0], p[1], p[2], p[3], p[4], false, BuildPencilTextureTable(QImage()));
    if (!Repository()) {
        EXPECT_EQ(RunEffect(PencilSketch, src, p), flat);  // no repository: the flat table
    }
    CreateRepository();
    const QImage texture = PencilTextureImage();
    EXPECT_EQ(texture.size(), QSize(512, 166));
    const QImage grained = RunEffect(PencilSketch, src, p);
    FreeRepository();
    EXPECT_NE(grained, flat);
    QImage same = MakeSurface(src->width(), src->height());
    PencilSketchWithTexture(src, same, p[0], p[1], p[2], p[3], p[4], false, BuildPencilTextureTable(texture));
    EXPECT_EQ(grained, same);
}

TEST_F(PencilTest, SketchKeepsTransparentAreasTransparent) {
    const SharedPicture src = HalfTransparent("coffee.png", 120, 60);
    const QImage out = RunEffect(PencilSketch, src, {20, 30, 50, 50, 100});
    EXPECT_TRUE(IsValidPremultiplied(out));
    EXPECT_TRUE(TransparentColumns(out, 64, 120));
    EXPECT_GT(MeanGreen(out, 10, 50), 0.0);
}

TEST_F(PencilTest, SketchOfAnOpaquePictureIsOpaqueToItsEdges) {
    // The drawing is made on the picture turned by 30 degrees and turned back: every
    // pixel, the last row and column and a single pixel included, stays opaque.
    const SharedPicture photo = Photo("coffee.png", 121);
    const SharedPicture pictures[] = {Flat(1, 1, qRgb(10, 200, 30)), Flat(2, 3, qRgb(10, 200, 30)), photo,
                                      MakeImage(photo->copy(0, 0, 67, 45))};
    for (const SharedPicture& src : pictures) {
        SCOPED_TRACE(QStringLiteral("%1 x %2").arg(src->width()).arg(src->height()).toStdString());
        const QImage out = RunEffect(PencilSketch, src, {20, 50, 65, 5, 80});
        int seeThrough = 0;
        for (int y = 0; y < out.height(); ++y)
            for (int x = 0; x < out.width(); ++x) seeThrough += PixA(ConstRow(out, y)[x]) != 255;
        EXPECT_EQ(seeThrough, 0);
    }
}

// ---------------------------------------------------------------- 101, pencil strokes

TEST(PencilIterations, StrokesScaleWithTheAreaInFullRuns) {
    EXPECT_EQ(Pencil6Iterations(200, 200, 0, false), 101);
    EXPECT_EQ(Pencil6Iterations(200, 200, 50, false), 1101);
    EXPECT_EQ(Pencil6Iterations(4000, 3000, 50, false), 330001);
    EXPECT_EQ(Pencil6Iterations(4000, 3000, 50, true), 1100);  // a preview keeps the plain count
    EXPECT_EQ(Pencil6Iterations(10, 10, 100, true), 2100);
}

TEST(PencilIterations, DynamicPencilScalesWithBothSides) {
    EXPECT_EQ(DynamicPencilIterations(200, 200, 0), 1000);
    EXPECT_EQ(DynamicPencilIterations(100, 100, 0), 250);
    EXPECT_EQ(DynamicPencilIterations(400, 100, 0), 1000);
    EXPECT_EQ(DynamicPencilIterations(200, 200, 50), 13800);   // round(2.55 * 50) = 128
    EXPECT_EQ(DynamicPencilIterations(4000, 3000, 50), 13800 * 300);
    EXPECT_EQ(DynamicPencilIterations(20000, 20000, 0), 1000 * 35 * 35);  // at most 35 on a side
}

TEST_F(PencilTest, StrokesAreReproducibleUnderASeed) {
    const SharedPicture src = Photo("astronaut.png", 110);
    const Params p{4, 20, 10, 0, 50};
    const QImage a = RunSeeded(Pencil6, src, p, 42);
    EXPECT_EQ(RunSeeded(Pencil6, src, p, 42), a);
    EXPECT_NE(RunSeeded(Pencil6, src, p, 43), a);
    // A fixed seed of the user's reaches the effect through the synchronous run.
    SetFixedSeed(true, 77);
    QImage b = MakeSurface(src->width(), src->height()), c = MakeSurface(src->width(), src->height());
    ProcessEffectOnSurface(src, b, 101, 4, 20, 10, 0, 50, false);
    ProcessEffectOnSurface(src, c, 101, 4, 20, 10, 0, 50, false);
    EXPECT_EQ(b, c);
}

TEST_F(PencilTest, StrokesDoNotDependOnTheLookAhead) {
    // Candidates scored ahead in parallel and checked again where a stroke drawn
    // meanwhile touched them must give exactly the one-by-one result, generator
    // state included. A small picture makes such meetings frequent.
    struct Case {
        const char* photo;
        int width;
        Params p;
        bool preview;
    };
    const Case cases[] = {
        {"coffee.png", 160, {50, 50, 10, 0, 50}, false},
        {"camera.png", 70, {0, 0, 30, 0, 100}, false},    // short strokes, many candidates
        {"chelsea.png", 40, {80, 95, 5, 0, 0}, true},      // long strokes on a tiny picture
    };
    for (const Case& c : cases) {
        const SharedPicture src = Photo(c.photo, c.width);
        SetRandSeed(2024);
        QImage one = MakeSurface(src->width(), src->height());
        Pencil6WithLookAhead(src, one, c.p[0], c.p[1], c.p[2], c.p[3], c.p[4], c.preview, 1);
        const uint32_t seedOne = GetRandSeed();
        for (int lookAhead : {3, 64, 512}) {
            SetRandSeed(2024);
            QImage many = MakeSurface(src->width(), src->height());
            Pencil6WithLookAhead(src, many, c.p[0], c.p[1], c.p[2], c.p[3], c.p[4], c.preview, lookAhead);
            EXPECT_EQ(many, one) << c.photo << " look-ahead " << lookAhead;
            EXPECT_EQ(GetRandSeed(), seedOne) << c.photo << " look-ahead " << lookAhead;
        }
    }
}

TEST_F(PencilTest, StrokesInkWhereThePictureIsDark) {
    const QImage out = RunSeeded(Pencil6, BlackWhite(120, 60), {10, 20, 60, 0, 50}, 7);
    EXPECT_LT(MeanGreen(out, 5, 55), 150.0);
    EXPECT_GT(MeanGreen(out, 75, 115), 250.0);
}

TEST_F(PencilTest, StrokesColourIntensity) {
    // Red on the left, blue on the right.
    QImage img = MakeSurface(80, 40);
    img.fill(qRgb(40, 40, 200));
    for (int y = 0; y < 40; ++y) std::fill_n(FixtureRow(img, y), 40, MakePix(255, 200, 40, 40));
    const SharedPicture src = MakeImage(img);
    EXPECT_TRUE(AllGrey(RunSeeded(Pencil6, src, {10, 20, 60, 0, 50}, 3)));
    const QImage tinted = RunSeeded(Pencil6, src, {10, 20, 60, 100, 50}, 3);
    double redness[2] = {0, 0};  // mean R - B on each half
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 80; ++x) {
            const uint32_t p = ConstRow(tinted, y)[x];
            redness[x / 40] += (PixR(p) - PixB(p)) / 1600.0;
        }
    EXPECT_GT(redness[0], 20.0);
    EXPECT_LT(redness[1], -20.0);
}

TEST_F(PencilTest, StrokesLeaveTransparentAreasTransparent) {
    const QImage out = RunSeeded(Pencil6, HalfTransparent("coffee.png", 100, 50), {10, 20, 20, 0, 50}, 9);
    EXPECT_TRUE(IsValidPremultiplied(out));
    EXPECT_TRUE(TransparentColumns(out, 50, 100));
    EXPECT_LT(MeanGreen(out, 0, 50), 250.0);
    const QImage none = RunSeeded(Pencil6, Flat(30, 20, 0), {10, 20, 20, 0, 50}, 9);
    EXPECT_TRUE(TransparentColumns(none, 0, 30));
}

TEST_F(PencilTest, StrokesFinishOnWhiteAndOnThinPictures) {
    // White needs no stroke; a picture one pixel wide or high has no stroke centre.
    const struct {
        int w, h;
    } sizes[] = {{60, 40}, {1, 50}, {50, 1}, {1, 1}, {2, 2}};
    for (const auto& s : sizes) {
        const QImage out = RunSeeded(Pencil6, Flat(s.w, s.h, qRgb(255, 255, 255)), {10, 20, 20, 0, 50}, 5);
        for (int y = 0; y < s.h; ++y)
            for (int x = 0; x < s.w; ++x) ASSERT_EQ(ConstRow(out, y)[x], 0xFFFFFFFFu) << s.w << "x" << s.h;
    }
    const QImage thin = RunSeeded(Pencil6, Flat(2, 40, qRgb(0, 0, 0)), {10, 20, 20, 0, 50}, 5);
    EXPECT_LT(MeanGreen(thin, 1, 2), 255.0);  // the centre column takes strokes
}

TEST_F(PencilTest, StrokeScoringHelpersSleepWhileTheSearchIsHeldUp) {
    // While the thread taking candidates in order is held up, the helpers run out of
    // candidates to score: each may look once more, then must sleep until the next
    // batch is published, not keep looking.
    QThreadPool* pool = QThreadPool::globalInstance();
    const int threads = pool->maxThreadCount();
    pool->setMaxThreadCount(std::max(threads, 4));
    std::atomic<int64_t> idle{0}, busy{0};
    int64_t idleWhileHeld = -1;
    Pencil6Tuning tuning;
    tuning.lookAhead = 64;
    tuning.helpers = 2;
    tuning.idlePasses = &idle;
    tuning.busyPasses = &busy;
    tuning.onIteration = [&](int i) {
        if (i != 40) return;
        // The published batches are left to the helpers: wait until they work on them.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (busy.load() == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const int64_t before = idle.load();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        idleWhileHeld = idle.load() - before;
    };
    const SharedPicture src = Photo("coffee.png", 120);
    QImage dest = MakeSurface(src->width(), src->height());
    SetRandSeed(31);
    Pencil6Tuned(src, dest, 5, 20, 10, 0, 50, true, tuning);
    pool->setMaxThreadCount(threads);
    ASSERT_GT(busy.load(), 0) << "the helpers never scored a candidate";
    EXPECT_GE(idleWhileHeld, 0);
    EXPECT_LE(idleWhileHeld, 2) << "helpers kept looking for work while there was none";
}

TEST_F(PencilTest, StrokesTakeNoTriesWhereNothingCanBeDrawn) {
    // Where the drawing already equals the picture's grey everywhere (white, or no
    // inked pixel at all), no stroke can bring it closer: the search takes no tries.
    // Such a picture of a few megapixels would otherwise keep it busy for hours.
    const struct {
        int w, h;
        QRgb colour;
        bool preview;
    } cases[] = {
        {80, 60, qRgb(255, 255, 255), false},
        {80, 60, qRgb(255, 255, 255), true},
        {70, 50, qRgba(0, 0, 0, 0), false},
    };
    for (const auto& c : cases) {
        int64_t tries = -1;
        Pencil6Tuning tuning;
        tuning.tries = &tries;
        const SharedPicture src = Flat(c.w, c.h, c.colour);
        QImage dest = MakeSurface(c.w, c.h);
        SetRandSeed(8);
        Pencil6Tuned(src, dest, 10, 20, 100, 0, 100, c.preview, tuning);
        EXPECT_EQ(tries, 0) << c.w << "x" << c.h << " preview " << c.preview;
        const uint32_t expected = PixA(qPremultiply(c.colour)) ? 0xFFFFFFFFu : 0u;
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) ASSERT_EQ(ConstRow(dest, y)[x], expected);
    }
    // One dark pixel is enough to search.
    QImage dot = MakeSurface(80, 60);
    dot.fill(Qt::white);
    FixtureRow(dot, 30)[40] = MakePix(255, 0, 0, 0);
    int64_t tries = -1;
    Pencil6Tuning tuning;
    tuning.tries = &tries;
    QImage dest = MakeSurface(80, 60);
    SetRandSeed(8);
    Pencil6Tuned(MakeImage(dot), dest, 10, 20, 10, 0, 100, true, tuning);
    EXPECT_GT(tries, 0);
}

TEST_F(PencilTest, StrokesStopWhenTriesAreAlmostAllRejected) {
    // A small dark square on a white page: once it is drawn, a try is accepted only
    // where the drawing still differs from the picture or with a chance of
    // 1 / (5 pct) elsewhere, and hundreds of tries go into every candidate (about 150
    // on average over this run if it went on to the end). The search stops before
    // tries are expected to cost more than 128 per candidate.
    QImage page = MakeSurface(200, 150);
    page.fill(Qt::white);
    for (int y = 70; y < 80; ++y) std::fill_n(FixtureRow(page, y) + 95, 10, MakePix(255, 0, 0, 0));
    const SharedPicture src = MakeImage(page);
    for (bool preview : {false, true}) {
        int64_t tries = -1, candidates = -1;
        Pencil6Tuning tuning;
        tuning.tries = &tries;
        tuning.candidates = &candidates;
        QImage dest = MakeSurface(200, 150);
        SetRandSeed(17);
        Pencil6Tuned(src, dest, 5, 20, 30, 0, 50, preview, tuning);
        ASSERT_GT(candidates, 0) << "preview " << preview;
        EXPECT_LE(tries, 128 * candidates) << "preview " << preview;
        double square = 0;
        for (int y = 70; y < 80; ++y)
            for (int x = 95; x < 105; ++x) square += PixG(ConstRow(dest, y)[x]) / 100.0;
        EXPECT_LT(square, 128.0) << "the square is drawn";
    }
}

// ---------------------------------------------------------------- 102, dynamic pencil

TEST_F(PencilTest, DynamicPencilIsReproducibleUnderASeed) {
    const SharedPicture src = Photo("chelsea.png", 150);
    const Params p{0, 50, 30, 40, 60};
    const QImage a = RunSeeded(DynamicPencil, src, p, 11);
    EXPECT_EQ(RunSeeded(DynamicPencil, src, p, 11), a);
    EXPECT_NE(RunSeeded(DynamicPencil, src, p, 12), a);
}

TEST_F(PencilTest, DynamicPencilDoesNotDependOnTheThreads) {
    // The walks are traced in parallel and darkened in order: one thread or many
    // give the same drawing.
    const SharedPicture src = Photo("coffee.png", 260);
    const Params p{10, 80, 20, 0, 0};
    QThreadPool* pool = QThreadPool::globalInstance();
    const int threads = pool->maxThreadCount();
    pool->setMaxThreadCount(0);  // every loop on the calling thread
    const QImage single = RunSeeded(DynamicPencil, src, p, 99);
    const uint32_t seedSingle = GetRandSeed();
    pool->setMaxThreadCount(std::max(threads, 4));
    const QImage many = RunSeeded(DynamicPencil, src, p, 99);
    pool->setMaxThreadCount(threads);
    EXPECT_EQ(many, single);
    EXPECT_EQ(GetRandSeed(), seedSingle);
}

TEST_F(PencilTest, DynamicPencilGreyWithoutColourOrContrast) {
    const SharedPicture src = Photo("astronaut.png", 120);
    EXPECT_TRUE(AllGrey(RunSeeded(DynamicPencil, src, {0, 50, 30, 0, 0}, 4)));
    EXPECT_TRUE(AllGrey(RunSeeded(DynamicPencil, src, {0, 50, 30, 70, 0}, 4)));
    EXPECT_GT(CountColoured(RunSeeded(DynamicPencil, src, {0, 50, 30, 0, 100}, 4), 12), 100);
    // Contrast changes the picture the walks follow.
    EXPECT_NE(RunSeeded(DynamicPencil, src, {0, 50, 30, 0, 0}, 4), RunSeeded(DynamicPencil, src, {0, 50, 30, 70, 0}, 4));
}

TEST_F(PencilTest, DynamicPencilDarkensWhereThePictureIsDark) {
    const QImage out = RunSeeded(DynamicPencil, BlackWhite(200, 100), {50, 50, 30, 0, 0}, 21);
    EXPECT_LT(MeanGreen(out, 5, 95), 150.0);
    EXPECT_GT(MeanGreen(out, 110, 195), 250.0);
}

TEST_F(PencilTest, DynamicPencilKeepsTheAlpha) {
    const QImage out = RunSeeded(DynamicPencil, HalfTransparent("coffee.png", 120, 60), {20, 50, 30, 0, 80}, 8);
    EXPECT_TRUE(IsValidPremultiplied(out));
    EXPECT_TRUE(TransparentColumns(out, 60, 120));
    EXPECT_EQ(PixA(ConstRow(out, 30)[20]), 255);
}

TEST_F(PencilTest, DynamicPencilFinishesWithoutDarkPixels) {
    // Pure white and fully transparent pictures offer no start for a stroke; tiny
    // pictures have no room for one.
    const struct {
        int w, h;
        QRgb colour;
        uint32_t expected;
    } cases[] = {
        {80, 60, qRgb(255, 255, 255), 0xFFFFFFFFu},
        {80, 60, qRgba(0, 0, 0, 0), 0u},
        {1, 40, qRgb(0, 0, 0), 0xFFFFFFFFu},
        {40, 1, qRgb(0, 0, 0), 0xFFFFFFFFu},
        {2, 2, qRgb(0, 0, 0), 0xFFFFFFFFu},
    };
    for (const auto& c : cases) {
        const QImage out = RunSeeded(DynamicPencil, Flat(c.w, c.h, c.colour), {0, 50, 30, 0, 50}, 3);
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) ASSERT_EQ(ConstRow(out, y)[x], c.expected) << c.w << "x" << c.h;
    }
    // Three pixels across is enough for walks.
    EXPECT_LT(MeanGreen(RunSeeded(DynamicPencil, Flat(3, 60, qRgb(0, 0, 0)), {0, 50, 30, 0, 0}, 3), 1, 2), 255.0);
}

// ---------------------------------------------------------------- all three

// A host that keeps the pictures pushed to the preview.
class PushRecordingHost : public tq::testing::FakeHost {
public:
    struct Push {
        QImage image;
        int percent;
    };
    std::vector<Push> pushes;
    void ShowPreviewPush(const QImage& img, int p) override {
        pushes.push_back({img, p});
        FakeHost::ShowPreviewPush(img, p);
    }
};

TEST_F(PencilTest, PreviewsEndWithAnUnthrottledPush) {
    // The sketch and the dynamic pencil push their finished picture as 101 even right
    // after an earlier push; the strokes effect shows nothing before it ends. What is
    // pushed last is the finished picture itself, which is what the effect gives.
    const SharedPicture src = Photo("chelsea.png", 80);
    const Params p{20, 30, 10, 50, 50};
    SetFixedSeed(true, 123);
    for (int effect : {100, 101, 102}) {
        const EffectProc proc = effect == 100 ? EffectProc(PencilSketch)
                                 : effect == 101 ? EffectProc(Pencil6)
                                                 : EffectProc(DynamicPencil);
        const QImage expected = RunSeeded(proc, src, p, 123, true);
        PushRecordingHost host;
        LastProgressTick = TickCount32();
        QImage dest = MakeSurface(src->width(), src->height());
        ProcessEffectOnSurface(src, dest, effect, p[0], p[1], p[2], p[3], p[4], true);
        EXPECT_EQ(dest, expected) << effect;
        if (effect == 101) {
            EXPECT_TRUE(host.pushes.empty()) << effect;
        } else {
            ASSERT_FALSE(host.pushes.empty()) << effect;
            EXPECT_EQ(host.pushes.back().percent, 101) << effect;
            EXPECT_EQ(host.pushes.back().image, expected) << effect;
            for (size_t k = 0; k + 1 < host.pushes.size(); ++k) EXPECT_LE(host.pushes[k].percent, 100) << effect;
        }
        ThreadEffectContext() = EffectContext{};
    }
}

TEST_F(PencilTest, CancelledFullRunsAbort) {
    tq::testing::FakeHost host;
    host.cancel = true;
    const SharedPicture src = Photo("camera.png", 60);
    for (EffectProc proc : {EffectProc(PencilSketch), EffectProc(Pencil6), EffectProc(DynamicPencil)}) {
        QImage dest = MakeSurface(src->width(), src->height());
        EXPECT_THROW(proc(src, dest, 20, 30, 50, 50, 50, false), EAbort);
    }
}

TEST_F(PencilTest, CancelledSketchStopsBeforeTurningTheDrawingBack) {
    // Cancelled in its row loop, a full run of the sketch gives up at once: it does not
    // turn the partial drawing back onto Dest (a long step on a large picture) just to
    // have the result thrown away.
    // Cancel is pressed once the rows are being drawn.
    struct LateCancelHost : tq::testing::FakeHost {
        std::atomic<int> asked{0};
        bool GetCancel() override { return ++asked > 3; }
    } host;
    const SharedPicture src = Photo("camera.png", 60);
    QImage dest = MakeSurface(src->width(), src->height());
    const uint32_t marker = MakePix(255, 10, 20, 30);
    dest.fill(marker);
    EXPECT_THROW(PencilSketch(src, dest, 20, 30, 50, 50, 50, false), EAbort);
    EXPECT_GT(host.asked.load(), 3);
    for (int y = 0; y < dest.height(); ++y)
        for (int x = 0; x < dest.width(); ++x) ASSERT_EQ(ConstRow(dest, y)[x], marker) << x << "," << y;
}
