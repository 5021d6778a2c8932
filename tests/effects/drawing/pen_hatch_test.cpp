/*
 * Tests pen hatching from its parts up to the whole effect: random numbers, paper tint, the cap on
 * stroke counts, parallel band jobs, the sample range of a hatch line, and PenHatch itself on
 * synthetic pictures. The job tests hand one stroke painter to many PenBandJob entries, let
 * RunPenDrawJobs spread them over threads and count the strokes with atomics. The effect tests
 * compare the result with recomputed paper, with average ink or with a marker colour. Several
 * tests change global settings such as the log folder, thread limit or processor count, and have
 * to put them back for later tests.
 */
#include "effects/drawing/pen_hatch_effect.h"
#include "random_polylines.h"
#include "fixture_rows.h"
#include "effects/drawing/stroke_building_questions.h"

#include "core/debug_log.h"
#include "effects/drawing/drawing_effects.h"
#include "engine/effect_context.h"
#include "engine/fake_host.h"
#include "gfx/exceptions.h"
#include "gfx/image.h"
#include "gfx/parallel.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>
#include <set>
#include <thread>

using namespace tq;

namespace {

// A picture of one colour, with a darker disc in the middle when `disc` is set.
SharedPicture FlatPicture(int w, int h, uint32_t argb, uint32_t discArgb = 0) {
    QImage img = MakeSurface(w, h);
    img.fill(argb);
    // Zero stands for no disc, so a fully transparent disc cannot be asked for. The radius is a
    // quarter of the shorter side.
    if (discArgb) {
        const float r = std::min(w, h) / 4.0f;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (std::hypot(x - w / 2.0f, y - h / 2.0f) < r) FixtureRow(img, y)[x] = discArgb;
    }
    return MakeImage(img);
}

// Runs the effect into a fresh surface of the source's size. In the tests below p1 acts as the
// colour amount of the ink and p3 as the shading.
QImage RunPenHatch(const SharedPicture& src, int p1, int p2, int p3, int p4, int p5, bool preview = false) {
    QImage dest = MakeSurface(src->width(), src->height());
    PenHatch(src, dest, p1, p2, p3, p4, p5, preview);
    return dest;
}

// True when every pixel is the paper tint (no ink anywhere).
bool IsBarePaper(const QImage& img) {
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            // The paper colour is rebuilt from the tint of each pixel and compared exactly, so a
            // single faintly inked pixel already makes the answer false.
            const int g = PaperTint(x, y, 1);
            if (ConstRow(img, y)[x] != MakePix(255, 244 + g, 240 + g, 233 + g)) return false;
        }
    return true;
}

} // namespace

TEST(HatchRandomTest, XorshiftSequenceFromOne) {
    uint32_t s = 1;
    // The generator steps the state first, then returns its upper 24 bits as a fraction of 2^24:
    // 270369 >> 8 = 1056. The result therefore stays below 1 and fits a float exactly.
    EXPECT_FLOAT_EQ(HatchRandom(s), 1056.0f / 16777216.0f);
    EXPECT_EQ(s, 270369u);
    EXPECT_FLOAT_EQ(HatchRandom(s), 264198.0f / 16777216.0f);
    EXPECT_EQ(s, 67634689u);
    HatchRandom(s);
    EXPECT_EQ(s, 2647435461u);  // wraps past 2^31 without losing bits
}

TEST(PaperTintTest, ReferenceValues) {
    struct Case {
        int x, y, cell, tint;
    };
    // Coordinates are divided by the cell size without remainder before the tint is looked up: 11
    // / 2 = 5 and 15 / 2 = 7 give the same 3 as pixel (5, 7) with cells of one pixel.
    const Case cases[] = {
        {0, 0, 1, 0}, {1, 0, 1, 3}, {0, 1, 1, 3}, {5, 7, 1, 3}, {1000, 2000, 1, 6},
        {11, 15, 2, 3},  // the cell (5, 7) of size 2
        {5, 7, 2, 6},    // the cell (2, 3)
        {3, 3, 4, 0},    // inside cell (0, 0)
    };
    for (const Case& c : cases) EXPECT_EQ(PaperTint(c.x, c.y, c.cell), c.tint) << c.x << "," << c.y << "/" << c.cell;
}

// Sends the debug log to a temporary folder for the length of one test. The log is switched off
// and its folder reset in TearDown, before the temporary folder is deleted along with the fixture,
// so nothing is left pointing at a removed directory.
class StrokeCapTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(temp_.isValid());
        SetDebugLogFolderForTesting(temp_.path());
        SetDebugLogEnabledForTesting(true);
    }
    void TearDown() override {
        SetDebugLogEnabledForTesting(false);
        SetDebugLogFolderForTesting(QString());
    }
    QStringList LogMessages() const {
        QFile f(QDir(temp_.path()).filePath("Tintoramique_debug.log"));
        // No log file counts as no messages, which is what a test that expects silence needs.
        if (!f.open(QIODevice::ReadOnly)) return {};
        QStringList out;
        // The first 14 characters of a line come before the message and are cut off, so tests can
        // compare the bare text.
        for (const QString& line : QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts)) out << line.mid(14);
        return out;
    }
    QTemporaryDir temp_;
};

TEST_F(StrokeCapTest, UnderTheCapBuildsOnceAndLogsNothing) {
    std::vector<float> factors;
    // Exactly 1000 strokes against a cap of 1000 is still allowed; only a count above the cap
    // leads to another build.
    const int tries = RunStrokeCap([&](float f) { factors.push_back(f); return int64_t{1000}; }, 1000, "PenHatch");
    EXPECT_EQ(tries, 1);
    EXPECT_EQ(factors, std::vector<float>{1.0f});
    EXPECT_TRUE(LogMessages().isEmpty());
}

TEST_F(StrokeCapTest, WidensSpacingByTheSquareRootOfTheExcess) {
    // Strokes fall with the square of the spacing, as with hatching over an area.
    std::vector<float> factors;
    const int tries = RunStrokeCap(
        [&](float f) {
            factors.push_back(f);
            return static_cast<int64_t>(4000.0 / (f * f));
        },
        1000, "PenHatch");
    EXPECT_EQ(tries, 2);
    ASSERT_EQ(factors.size(), 2u);
    // The excess is 4000 / 1000 = 4, its root 2, and a further 5 percent gives 2.10. The second
    // build then makes 4000 / 4.41 = 907 strokes, under the cap, so the tries end at two.
    EXPECT_NEAR(factors[1], 2.0f * 1.05f, 1e-5);
    EXPECT_EQ(LogMessages(), QStringList{"PenHatch: 4000 strokes exceed the cap of 1000, widening spacing x2.10"});
}

TEST_F(StrokeCapTest, GivesUpAfterSixBuildsEachLogged) {
    int builds = 0;
    // The count never drops, whatever the factor, so only the limit on tries can end the loop. The
    // sixth build is logged like the others although no seventh follows it.
    const int tries = RunStrokeCap([&](float) { ++builds; return int64_t{5000}; }, 1000, "PenSketch");
    EXPECT_EQ(tries, 6);
    EXPECT_EQ(builds, 6);
    const QStringList log = LogMessages();
    ASSERT_EQ(log.size(), 6);
    EXPECT_TRUE(log[0].startsWith("PenSketch: 5000 strokes exceed the cap of 1000, widening spacing x"));
    float last = 0;
    for (const QString& line : log) {
        // The factor is what follows the last x in the line; the word "exceed" holds an earlier
        // one, so splitting at the first would not work.
        const float f = line.section('x', -1).toFloat();
        EXPECT_GT(f, last);  // keeps widening
        last = f;
    }
}

// The parallel drawing: jobs of many slow strokes on four surfaces.
class PenDrawJobsTest : public ::testing::Test {
protected:
    // Prepares four surfaces with four bands of 64 rows each, sixteen jobs in all. Every job lists
    // the same 2000 items and shares one painter, so a full run paints 32000 strokes.
    void SetUp() override {
        for (QImage& s : surfaces_) {
            s = MakeSurface(64, 256);
            s.fill(0xFFFFFFFFu);
        }
        items_.resize(2000);
        for (uint32_t i = 0; i < items_.size(); ++i) items_[i] = i;
        paint_ = [this](QPainter& p, uint32_t i) {
            inFlight_.fetch_add(1);
            if (failAt_ >= 0 && static_cast<int>(i) == failAt_) {
                // The count has to drop before the throw as well, or inFlight_ would stay above
                // zero and look like a task still drawing.
                inFlight_.fetch_sub(1);
                throw Exception("stroke failed");
            }
            // The pause makes a full run long enough for an abort or a failure to arrive while
            // most strokes are still waiting.
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            p.fillRect(QRectF(i % 64, 0, 1, 1), Qt::black);
            painted_.fetch_add(1);
            inFlight_.fetch_sub(1);
        };
        for (QImage& s : surfaces_)
            for (int b = 0; b < 4; ++b) {
                PenBandJob j;
                j.surface = &s;
                j.y0 = 64 * b;
                j.rows = 64;
                // Jobs hold plain pointers into the fixture. Shrinking items_ keeps its storage,
                // so the pointer stays good, but count is a copy that a test must update itself;
                // assigning a new function to paint_ reaches all jobs without further work.
                j.items = items_.data();
                j.count = items_.size();
                j.paint = &paint_;
                jobs_.push_back(j);
            }
    }
    QImage surfaces_[4];
    std::vector<uint32_t> items_;
    PenStrokePainter paint_;
    std::vector<PenBandJob> jobs_;
    std::atomic<int> inFlight_{0}, painted_{0};
    // Index of the item whose painting throws; negative means that none fails.
    int failAt_ = -1;
};

TEST_F(PenDrawJobsTest, DrawsEveryStrokeAndCountsThem) {
    items_.resize(50);
    for (PenBandJob& j : jobs_) j.count = items_.size();
    PHDrawCtx ctx;
    int slices = 0;
    RunPenDrawJobs(jobs_, ctx, [&] { ++slices; });
    EXPECT_EQ(painted_.load(), 16 * 50);
    EXPECT_EQ(ctx.Drawn.load(), 16 * 50);
    EXPECT_GE(slices, 1);  // at least once, after the drawing ended
}

TEST_F(PenDrawJobsTest, AThrowingProgressStopsEveryTaskBeforeItPasses) {
    // With tasks on the pool, and with a single effect thread drawing alone (as on a
    // two-core machine).
    for (const int threadLimit : {0, 1}) {
        SCOPED_TRACE(threadLimit);
        SetThreadLimit(threadLimit);
        // Both rounds run on the same fixture, so the strokes of the first must not count in the
        // second.
        painted_ = 0;
        PHDrawCtx ctx;
        // The progress callback throws on its first call. The exception may only reach the caller
        // once all tasks have ended, because they still use the surfaces, items and painter that
        // the caller owns.
        EXPECT_THROW(RunPenDrawJobs(jobs_, ctx, [] { throw EAbort(); }), EAbort);
        EXPECT_TRUE(ctx.Abort.load());
        EXPECT_EQ(inFlight_.load(), 0);  // no task still drawing
        const int stopped = painted_.load();
        EXPECT_LT(stopped, 16 * 2000);
        // A stroke takes at least 200 microseconds, so 50 milliseconds leave ample time for a
        // forgotten task to raise the count.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(painted_.load(), stopped);  // and none starts again
    }
    SetThreadLimit(0);
}

TEST_F(PenDrawJobsTest, AFailingTaskFailsTheDrawingAndStopsTheOthers) {
    // Item 300 is in each of the sixteen jobs, so more than one task may fail; the caller still
    // gets a single exception, with its type and text intact.
    failAt_ = 300;
    PHDrawCtx ctx;
    try {
        RunPenDrawJobs(jobs_, ctx, [] {});
        FAIL() << "the failure of a draw task was swallowed";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "stroke failed");
    }
    EXPECT_EQ(inFlight_.load(), 0);
    EXPECT_LT(painted_.load(), 16 * 2000);
}

TEST_F(PenDrawJobsTest, SurfacesSharedWithPicturesAreDetachedBeforeDrawing) {
    // The pictures made from the surfaces before drawing keep their white pixels.
    items_.resize(64);
    for (PenBandJob& j : jobs_) j.count = items_.size();
    std::vector<SharedPicture> pictures;
    // QImage shares its pixels between copies until one is written to. Tasks drawing into a
    // surface must find it already detached, or the black strokes would show up in these pictures
    // too.
    for (QImage& s : surfaces_) pictures.push_back(MakeImage(s));
    PHDrawCtx ctx;
    RunPenDrawJobs(jobs_, ctx, [] {});
    QImage white = MakeSurface(64, 256);
    white.fill(0xFFFFFFFFu);
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(*pictures[k], white) << "surface " << k << " drew into a picture that shared it";
        EXPECT_EQ(ConstRow(surfaces_[k], 0)[5], 0xFF000000u) << k;  // every job paints row 0
    }
}

TEST_F(PenDrawJobsTest, TheCallingThreadDrawsTooWithinTheEffectThreadCount) {
    // Sixteen jobs of 50 slow strokes for at most EffectThreadCount() threads (8
    // processors: 6), the calling one among them, whatever the pool has free.
    SetCpuCountForTesting(8);
    items_.resize(50);
    for (PenBandJob& j : jobs_) j.count = items_.size();
    std::mutex m;
    std::set<std::thread::id> threads;
    // The jobs point at paint_ itself, so they pick up this replacement. The lock covers only the
    // insertion; holding it during the pause would make the strokes run one after another.
    paint_ = [&](QPainter& p, uint32_t i) {
        {
            std::lock_guard<std::mutex> lock(m);
            threads.insert(std::this_thread::get_id());
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        p.fillRect(QRectF(i % 64, 0, 1, 1), Qt::black);
        painted_.fetch_add(1);
    };
    PHDrawCtx ctx;
    RunPenDrawJobs(jobs_, ctx, [] {});
    // The processor count goes back to its default before the checks, so later tests do not
    // inherit the eight.
    SetCpuCountForTesting(0);
    EXPECT_EQ(painted_.load(), 16 * 50);
    EXPECT_EQ(threads.count(std::this_thread::get_id()), 1u) << "the calling thread only waited";
    EXPECT_LE(threads.size(), 6u);
}

namespace {

using tq::testing::RandomPolylines;

} // namespace

TEST(PenDrawBandsTest, BandedHatchDrawingEqualsOnePainterOverTheWholeSurface) {
    // A height of 203 gives three bands of 64 rows and a last one of 11, while bands of 7 rows
    // divide it exactly into 29.
    const int w = 181, h = 203;
    const RandomPolylines set(1500, w, h, 77, {0.4f, 60, true});
    // The plain loop: one painter, every stroke in order, on the whole surface.
    QImage plain = MakeSurface(w, h);
    plain.fill(0xFFFFFFFFu);
    {
        QPainter p(&plain);
        p.setRenderHint(QPainter::Antialiasing, true);
        for (uint32_t i = 0; i < set.strokes.size(); ++i) set.Paint(p, i);
    }
    const PenStrokePainter paint = [&set](QPainter& p, uint32_t i) { set.Paint(p, i); };
    for (int bandRows : {64, 7}) {
        QImage banded = MakeSurface(w, h);
        banded.fill(0xFFFFFFFFu);
        std::vector<PenBandJob> jobs;
        std::vector<std::vector<uint32_t>> lists;
        // The extent tells which bands a stroke touches. One that crosses a border is painted in
        // both bands, and each must keep just its own rows for the sum to match the plain loop.
        AddPenBandJobs(jobs, lists, banded, bandRows, 0, set.strokes.size(),
                       [&set](size_t i, float& top, float& bottom) { set.Extent(i, top, bottom); }, paint);
        PHDrawCtx ctx;
        RunPenDrawJobs(jobs, ctx, [] {});
        int differing = 0, worst = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const uint32_t a = ConstRow(plain, y)[x], b = ConstRow(banded, y)[x];
                if (a == b) continue;
                ++differing;
                // The largest channel difference serves the failure message only: it tells a
                // rounding slip of one step from a stroke that is missing or out of order.
                worst = std::max({worst, std::abs(PixR(a) - PixR(b)), std::abs(PixG(a) - PixG(b)),
                                  std::abs(PixB(a) - PixB(b))});
            }
        EXPECT_EQ(differing, 0) << "bands of " << bandRows << " rows; largest difference " << worst;
    }
}

TEST(PenHatchTest, ShadingZeroDrawsNoHatching) {
    // A flat mid-grey picture has no edges: without hatching only paper remains,
    // with shading its dark tone gets hatched.
    const SharedPicture grey = FlatPicture(160, 120, 0xFF404040u);
    EXPECT_TRUE(IsBarePaper(RunPenHatch(grey, 50, 50, 0, 50, 50)));
    const QImage hatched = RunPenHatch(grey, 50, 50, 50, 50, 50);
    EXPECT_FALSE(IsBarePaper(hatched));
    // Hatching only darkens the paper.
    for (int y = 0; y < hatched.height(); ++y)
        for (int x = 0; x < hatched.width(); ++x) {
            const int g = PaperTint(x, y, 1);
            // Red on bare paper is 244 plus the tint, which makes that the upper limit for any
            // pixel that ink has been laid over.
            ASSERT_LE(PixR(ConstRow(hatched, y)[x]), 244 + g);
        }
}

TEST(PenHatchTest, LightPictureGetsNoHatchingDarkGetsMoreLayers) {
    // Average darkness of the green channel. Bare paper has green 240 plus the tint, so it scores
    // at most 255 - 240 = 15, just under the limit of 16 used for the white picture.
    auto ink = [](const QImage& img) {
        double sum = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) sum += 255 - PixG(ConstRow(img, y)[x]);
        return sum / (img.width() * img.height());
    };
    const double white = ink(RunPenHatch(FlatPicture(120, 120, 0xFFFFFFFFu), 0, 50, 60, 50, 30));
    const double mid = ink(RunPenHatch(FlatPicture(120, 120, 0xFF707070u), 0, 50, 60, 50, 30));
    const double dark = ink(RunPenHatch(FlatPicture(120, 120, 0xFF101010u), 0, 50, 60, 50, 30));
    EXPECT_LT(white, 16.0);  // the paper tint alone
    EXPECT_GT(mid, white + 10.0);
    EXPECT_GT(dark, mid + 10.0);
}

TEST(PenHatchTest, ColourAmountChoosesBetweenBlackAndPictureColouredInk) {
    const SharedPicture red = FlatPicture(120, 120, 0xFF900000u);
    // Average of red minus green. Paper alone gives 244 - 240 = 4 whatever its tint, since the
    // tint is added to both channels; grey ink adds no red, so the result stays below 8.
    auto redness = [](const QImage& img) {
        double sum = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                const uint32_t p = ConstRow(img, y)[x];
                sum += PixR(p) - PixG(p);
            }
        return sum / (img.width() * img.height());
    };
    EXPECT_LT(redness(RunPenHatch(red, 0, 50, 80, 50, 30)), 8.0);  // grey ink on warm paper
    EXPECT_GT(redness(RunPenHatch(red, 100, 50, 80, 50, 30)), 20.0);
}

TEST(PenHatchTest, TransparentPixelsStayTransparentOthersBecomeOpaque) {
    QImage img = MakeSurface(100, 80);
    img.fill(0xFF606060u);
    // Columns 0 to 14 are empty and 15 to 29 have alpha 9, while column 40 gets alpha 10. The pair
    // 9 and 10 pins the border: up to 9 a pixel ends up fully transparent, from 10 on it becomes
    // opaque.
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 30; ++x) FixtureRow(img, y)[x] = x < 15 ? 0u : Premultiply(0x09FFFFFFu);
    for (int y = 0; y < 80; ++y) FixtureRow(img, y)[40] = Premultiply(0x0A000000u);
    const QImage out = RunPenHatch(MakeImage(img), 50, 50, 50, 50, 50);
    EXPECT_TRUE(IsValidPremultiplied(out));
    for (int y = 0; y < 80; ++y) {
        for (int x = 0; x < 30; ++x) ASSERT_EQ(ConstRow(out, y)[x], 0u) << x << "," << y;
        for (int x = 30; x < 100; ++x) ASSERT_EQ(PixA(ConstRow(out, y)[x]), 255) << x << "," << y;
    }
}

TEST(PenHatchTest, TwoRunsAreIdentical) {
    QImage img = MakeSurface(200, 150);
    for (int y = 0; y < 150; ++y)
        for (int x = 0; x < 200; ++x) FixtureRow(img, y)[x] = MakePix(255, x, (x + y) / 2, y);
    const SharedPicture src = MakeImage(img);
    const QImage a = RunPenHatch(src, 40, 60, 70, 30, 80);
    const QImage b = RunPenHatch(src, 40, 60, 70, 30, 80);
    EXPECT_EQ(a, b);
    // Two sheets of bare paper would be equal as well, so the comparison only counts if something
    // was drawn.
    EXPECT_FALSE(IsBarePaper(a));
}

TEST(PenHatchTest, TooSmallOrMissingPicturesLeaveTheDestinationAlone) {
    // One pixel in either direction is too little; the marker colour in the destination shows that
    // nothing was written.
    for (QSize size : {QSize(1, 40), QSize(40, 1)}) {
        QImage src = MakeSurface(size.width(), size.height());
        src.fill(0xFF000000u);
        QImage dest = MakeSurface(size.width(), size.height());
        dest.fill(0xFF123456u);
        PenHatch(MakeImage(src), dest, 50, 50, 50, 50, 50, false);
        EXPECT_EQ(ConstRow(dest, 0)[0], 0xFF123456u) << size.width() << "x" << size.height();
    }
    QImage dest = MakeSurface(4, 4);
    dest.fill(0xFF123456u);
    PenHatch(nullptr, dest, 50, 50, 50, 50, 50, false);
    EXPECT_EQ(ConstRow(dest, 0)[0], 0xFF123456u);
}

namespace {

// Makes the preview stale once the drawing reports its first progress.
class CancelWhileDrawingHost : public tq::testing::FakeHost {
public:
    std::atomic<int> drawingReports{0};
    void SetProgressPercent(int p) override {
        FakeHost::SetProgressPercent(p);
        // Reports below 40 percent are not counted, because the second condition is not evaluated
        // for them. The first report from 40 on passes; the second and later ones each move the
        // generation on.
        if (p >= 40 && ++seen40_ >= 2) {
            ++drawingReports;
            IncrementPreviewGeneration();  // the preview went stale

        }
    }

private:
    int seen40_ = 0;
};

} // namespace

TEST(PenHatchTest, CancelWhileDrawingLeavesTheDestinationUntouched) {
    CancelWhileDrawingHost host;
    host.eraseBackground = true;
    // Dark and wide enough that drawing takes more than one progress slice.
    const SharedPicture src = FlatPicture(1200, 900, 0xFF202020u, 0xFF000000u);
    host.source = src;
    host.current = src;
    EffectContext& ctx = ThreadEffectContext();
    // The context belongs to the thread and outlives this test, so it is copied here and put back
    // after the run. EXPECT_THROW catches the exception, which means the restoring line is
    // reached.
    const EffectContext saved = ctx;
    ctx.isPreview = true;
    ctx.generation = host.PreviewGeneration();
    QImage dest = MakeSurface(src->width(), src->height());
    dest.fill(0xFF123456u);
    EXPECT_THROW(PenHatch(src, dest, 50, 50, 100, 100, 50, true), EAbort);
    ctx = saved;
    // At least one report proves that the run got as far as drawing and was not dropped earlier,
    // when an untouched destination would say little.
    EXPECT_GE(host.drawingReports.load(), 1);
    for (int y = 0; y < dest.height(); y += 7)
        for (int x = 0; x < dest.width(); x += 7) ASSERT_EQ(ConstRow(dest, y)[x], 0xFF123456u);
}

TEST(PenHatchTest, KeptPictureShowsThroughInsteadOfPaper) {
    tq::testing::FakeHost host;
    // With the background not erased, the host's current picture takes the place of the paper. The
    // source passed in is a separate white picture, so the blue can only come from the host.
    host.eraseBackground = false;
    QImage kept = MakeSurface(80, 60);
    kept.fill(0xFF2080F0u);
    host.current = MakeImage(kept);
    host.source = host.current;
    const QImage out = RunPenHatch(FlatPicture(80, 60, 0xFFFFFFFFu), 50, 50, 0, 50, 50);
    // No hatching, no lines on a white picture: the kept picture as it was.
    EXPECT_EQ(ConstRow(out, 30)[40], 0xFF2080F0u);
}

using tq::testing::StrokeBuildingQuestions;


TEST(PenHatchTest, BuildingTheStrokesAsksForCancellationAlongTheWay) {
    // The densest hatching of a dark picture: each of the four layers walks some
    // 360 lines; the run must not go through them without asking.
    EXPECT_GE(StrokeBuildingQuestions(PenHatch, {0, 50, 100, 0, 50}), 10);
}

TEST(HatchLineSamplesTest, EverySampleInThePictureLiesInTheRangeAndPositionsAreExact) {
    // Lines at the hatch angles (and two odd ones) across pictures of several
    // shapes, at offsets from well outside to the middle: the plain walk over every
    // sample from -R to R finds no sample inside the picture outside the range.
    const float kPi = 3.14159265358979f;
    const int sizes[][2] = {{1632, 1224}, {600, 400}, {97, 1300}, {2, 2}};
    const float angles[] = {45.0f, -45.0f, 0.0f, 90.0f, 38.0f, -12.0f};
    for (const auto& size : sizes) {
        const int w = size[0], h = size[1];
        // Half the diagonal plus one pixel, so a line through the centre leaves the picture at
        // both ends: about 361.6 for 600 x 400.
        const float R = std::sqrt(static_cast<float>(w) * w + static_cast<float>(h) * h) / 2.0f + 1.0f;
        for (float deg : angles) {
            const float alpha = deg * kPi / 180.0f;
            const float dx = std::cos(alpha), dy = std::sin(alpha), nx = -dy, ny = dx;
            const float cx = w / 2.0f, cy = h / 2.0f;
            for (float t = -R - 3.5f; t <= R + 3.5f; t += R / 23.0f + 0.37f) {
                const float bx = cx + t * nx, by = cy + t * ny;
                double kFirst = 0, kLast = 0;
                HatchLineSamples(bx, by, dx, dy, R, w, h, kFirst, kLast);
                double k = 0;
                int inside = 0;
                for (float u = -R; u <= R; u += 1.0f, k += 1.0) {
                    // Adding 1 step by step must give the same float as computing -R + k at once;
                    // only then can a walk start at kFirst and still hit the positions of the full
                    // walk.
                    ASSERT_EQ(u, -R + static_cast<float>(k)) << "sample " << k << " of a " << w << "x" << h;
                    const float px = bx + u * dx, py = by + u * dy;
                    // The signs are tested before the casts, because a cast rounds towards zero
                    // and would turn -0.5 into column 0, inside the picture.
                    if (px >= 0.0f && py >= 0.0f && static_cast<int>(px) < w && static_cast<int>(py) < h) {
                        ++inside;
                        ASSERT_GE(k, kFirst) << deg << " deg, t " << t << ", " << w << "x" << h;
                        ASSERT_LE(k, kLast) << deg << " deg, t " << t << ", " << w << "x" << h;
                    }
                }
                // The range is the line's stretch over the picture, not the whole walk.
                if (inside > 0) {
                    // The range may overshoot by a few samples. At 45 degrees the larger component
                    // is 0.707, which allows 8 / 0.707 + 6, about 17 more than the samples inside.
                    EXPECT_LE(kLast - kFirst, inside + 8.0 / std::max(std::fabs(dx), std::fabs(dy)) + 6.0);
                }
            }
        }
    }
}
