/*
 * Tests the brush benchmarks by running them with small fake effects and reading back the CSV
 * lines and PNG files they write. The fixture registers the fakes under real effect numbers before
 * each test and removes them afterwards, FakeBenchHost supplies picture, parameters and cache keys
 * while recording how it is called, and Lines and Path look into the output folder. Invert also
 * logs its parameters in g_seenParams, which is global and must be cleared before a run whose
 * calls are to be examined. Times vary from run to run, so the tests check the shape of the lines
 * and the values that do not depend on speed.
 */
#include "brushes/brush_bench.h"

#include "brushes/bench_report.h"
#include "brushes/bench_stroke.h"
#include "engine/effect_dispatch.h"
#include "gfx/exceptions.h"
#include "gfx/random.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

using namespace tq;

namespace {

// Fake effects under real numbers, so the real key policy applies: 404 (look-up
// tables, reach 48) and 300 (reach 0) invert; 301 raises; 302 differs at every
// run; 303 draws noise from the run's generator.
std::mutex g_mutex;
// One entry for each call of Invert, added under g_mutex so that calls may overlap. Tests read it
// without the lock once the run has returned.
std::vector<EffectParams> g_seenParams;
// Not reset between tests: Drift needs only that two successive runs see different counts.
std::atomic<int> g_counter{0};

// Each result pixel depends on the same source pixel alone, so cutting the work into crops or
// tiles cannot change the picture.
void Invert(const SharedPicture& source, QImage& dest, int p1, int p2, int p3, int p4, int p5, bool) {
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_seenParams.push_back({p1, p2, p3, p4, p5});
    }
    for (int y = 0; y < dest.height(); ++y)
        for (int x = 0; x < dest.width(); ++x) dest.setPixel(x, y, 0xFF000000u | (~source->pixel(x, y) & 0xFFFFFFu));
}
void Throw(const SharedPicture&, QImage&, int, int, int, int, int, bool) { throw Exception("boom"); }
void Drift(const SharedPicture&, QImage& dest, int, int, int, int, int, bool) {
    // Red is the count modulo 256, so successive runs differ by one step, or by 255 at the wrap.
    dest.fill(MakePix(255, g_counter++ & 0xFF, 0, 0));
}
void Noise(const SharedPicture&, QImage& dest, int, int, int, int, int, bool) {
    for (int y = 0; y < dest.height(); ++y)
        for (int x = 0; x < dest.width(); ++x) dest.setPixel(x, y, MakePix(255, Random(256), Random(256), 0));
}

class FakeBenchHost : public BrushBenchHost {
public:
    explicit FakeBenchHost(int w = 300, int h = 200) {
        Surface s = MakeSurface(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) s.setPixel(x, y, MakePix(255, x & 0xFF, y & 0xFF, (x ^ y) & 0xFF));
        picture = MakeImage(s);
    }
    SharedPicture CurrentPicture() override { return picture; }
    SharedPicture SourcePicture() override { return picture; }
    // The first value tells the effects apart: 404 gives 4 and 300 gives 0, which is the 0
    // expected in FiveValuesOverrideTheTableOthersAreIgnored.
    EffectParams TableParams(int effect) override { return {effect % 100, 11, 12, 13, 14}; }
    BrushEffectKey CacheKey(int effect, const EffectParams& params) override {
        ++keys;
        BrushEffectKey k;
        k.reach = BrushEffectReach(effect, params);
        // The reach comes from the real policy. With reach 0 the key stays empty, as for effect
        // 300.
        if (k.reach > 0) k.key = QStringLiteral("key%1").arg(effect);
        return k;
    }
    void ResetForRun(const SharedPicture& current) override {
        ++resets;
        lastReset = current;
    }
    SharedPicture picture, lastReset;
    int resets = 0, keys = 0;
};

QStringList Lines(const QString& path) {
    QFile f(path);
    // A file that cannot be opened gives an empty list, so the callers' size assertions fail
    // before an index is used.
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) return {};
    QStringList lines = QString::fromUtf8(f.readAll()).split('\n');
    // The newline at the end of the file leaves an empty last piece after the split, which is no
    // line.
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines;
}

class BrushBench : public ::testing::Test {
protected:
    void SetUp() override {
        // The registrations outlast the fixture object, which is why TearDown sets the same five
        // numbers back to nullptr.
        SetTestEffectProc(404, Invert);
        SetTestEffectProc(300, Invert);
        SetTestEffectProc(301, Throw);
        SetTestEffectProc(302, Drift);
        SetTestEffectProc(303, Noise);
        g_seenParams.clear();
    }
    void TearDown() override {
        for (int e : {404, 300, 301, 302, 303}) SetTestEffectProc(e, nullptr);
    }
    QString Path(const QString& name) const { return QDir(out).filePath(name); }

    QTemporaryDir dir;
    // Depends on dir being declared above it, since members are initialised in order of
    // declaration.
    QString out = QDir(dir.path()).filePath("a/b");  // missing parents are made
    FakeBenchHost host;
};

} // namespace

TEST_F(BrushBench, BenchWritesHeadersLinesImagesAndErrors) {
    RunBrushBench(host, out, {300, 301}, false);
    const QStringList lines = Lines(Path("bench.csv"));
    // Two header lines, two runs for each of the two effects and the closing line. An effect that
    // throws gets an error line for each run and does not end the bench.
    ASSERT_EQ(lines.size(), 7);
    EXPECT_EQ(lines[0], "# image 300x200");
    EXPECT_EQ(lines[1], "effect,run,crop_w,crop_h,t_bounds_ms,t_effect_ms,t_mask_ms,t_composite_ms");
    EXPECT_TRUE(lines[2].startsWith("300,1,")) << lines[2].toStdString();
    EXPECT_EQ(lines[2].split(',').size(), 8);
    EXPECT_TRUE(lines[3].startsWith("300,2,"));
    EXPECT_EQ(lines[4], "301,1,ERROR Exception: boom");
    EXPECT_EQ(lines[5], "301,2,ERROR Exception: boom");
    EXPECT_EQ(lines[6], "# done");
    EXPECT_TRUE(QFile::exists(Path("mask.png")));
    EXPECT_TRUE(QFile::exists(Path("e300_run1.png")));
    EXPECT_TRUE(QFile::exists(Path("e300_run2.png")));
    EXPECT_FALSE(QFile::exists(Path("e301_run1.png")));
    EXPECT_EQ(host.keys, 0);  // no key without the application path
    EXPECT_EQ(host.lastReset, host.picture);
}

TEST_F(BrushBench, ApplicationPathFetchesTheKeyAndStartsColdEveryRun) {
    RunBrushBench(host, out, {404}, true);
    EXPECT_EQ(host.keys, 2);
    // The tile path with an emptied cache runs the same tiles in both runs.
    const size_t runs = g_seenParams.size();
    ASSERT_GE(runs, 2u);
    // Two equal runs give an even total. If the second run could reuse cached tiles, it would call
    // Invert less often.
    EXPECT_EQ(runs % 2, 0u);
    const QStringList lines = Lines(Path("bench.csv"));
    ASSERT_EQ(lines.size(), 5);
    EXPECT_EQ(lines.last(), "# done");
    // Both runs give the same picture.
    QImage a(Path("e404_run1.png")), b(Path("e404_run2.png"));
    ASSERT_FALSE(a.isNull());
    EXPECT_EQ(a, b);
}

TEST_F(BrushBench, VerifyReportsPolicyDeterminismAndErrors) {
    RunBrushVerify(host, out, {404, 300, 302, 301}, {});
    const QStringList lines = Lines(Path("verify.csv"));
    // Two header lines, one line for each of the four effects and the closing line.
    ASSERT_EQ(lines.size(), 7);
    const BenchStroke stroke = TestStrokeFor(300, 200);
    EXPECT_EQ(stroke.brush, 14);  // 0.04 * sqrt(300^2 + 200^2) = 14.42
    EXPECT_TRUE(lines[0].startsWith("# image 300x200 brush 14 crop ")) << lines[0].toStdString();
    EXPECT_EQ(lines[1], "effect,det_max,det_frac,basedep_max,t_old_ms,reach:max:frac:t_ms:mpx x5,"
                        "cache_reach,s2_old_ms,s2_cached_ms,s2_max,s2_mpx");
    // 404: deterministic, exact at every reach, the cache columns, the policy 48:0:0.
    const QStringList e404 = lines[2].split(',');
    // Five fields up to t_old_ms, five reach trials, five cache fields, and the policy, which has
    // no heading of its own.
    ASSERT_EQ(e404.size(), 16) << lines[2].toStdString();
    EXPECT_EQ(e404[0], "404");
    EXPECT_EQ(e404[1], "0");
    EXPECT_EQ(e404[3], "0");
    // Reach, largest difference and share of differing pixels. Invert looks at no neighbours, so
    // even the smallest reach tried is exact, while the policy at the end still names 48 for this
    // number.
    EXPECT_TRUE(e404[5].startsWith("8:0:0.0000:")) << e404[5].toStdString();
    EXPECT_EQ(e404[10], "8");  // the first exact reach
    EXPECT_EQ(e404[13], "0");  // the cached second stroke is exact
    EXPECT_EQ(e404[15], "policy:48:0:0");
    // 300: reach 0 under the policy.
    EXPECT_TRUE(lines[3].startsWith("300,0,0.0000,0,")) << lines[3].toStdString();
    EXPECT_TRUE(lines[3].endsWith(",policy:off")) << lines[3].toStdString();
    // 302 differs between two runs: three fields, base dependence, time, the word.
    const QStringList e302 = lines[4].split(',');
    ASSERT_EQ(e302.size(), 6) << lines[4].toStdString();
    EXPECT_NE(e302[1], "0");
    EXPECT_EQ(e302[5], "nondeterministic");
    EXPECT_EQ(lines[5], "301,ERROR Exception: boom");
    EXPECT_EQ(lines[6], "# done");
}

TEST_F(BrushBench, FiveValuesOverrideTheTableOthersAreIgnored) {
    struct Case {
        std::vector<int> params;
        EffectParams seen;
    } cases[] = {
        {{1, 2, 3, 4, 5}, {1, 2, 3, 4, 5}},
        {{1, 2, 3, 4}, {0, 11, 12, 13, 14}},
        {{1, 2, 3, 4, 5, 6}, {0, 11, 12, 13, 14}},
        {{}, {0, 11, 12, 13, 14}},
    };
    // Only a list of exactly five values replaces the table. Lists of four, six and none fall back
    // to it, in all three benches.
    for (const Case& c : cases) {
        for (int mode = 0; mode < 3; ++mode) {
            g_seenParams.clear();
            if (mode == 0) RunBrushVerify(host, out, {300}, c.params);
            if (mode == 1) RunBrushWorkBench(host, out, {300}, c.params);
            if (mode == 2) RunFullBench(host, out, {300}, c.params);
            // Without a recorded call the loop below would pass without checking anything.
            ASSERT_FALSE(g_seenParams.empty());
            for (const EffectParams& p : g_seenParams) EXPECT_EQ(p, c.seen) << mode << " " << c.params.size();
        }
    }
}

TEST_F(BrushBench, WorkBenchWritesFourRunsAndTheirImages) {
    RunBrushWorkBench(host, out, {300, 301}, {});
    const QStringList lines = Lines(Path("work.csv"));
    // One header line here, with no image line before it, then one line for each effect and the
    // closing line.
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[0], "effect,old1_ms,old2_ms,work1_ms,work2_ms");
    EXPECT_EQ(lines[1].split(',').size(), 5);
    EXPECT_EQ(lines[2], "301,ERROR Exception: boom");
    EXPECT_EQ(lines[3], "# done");
    for (const char* name : {"mask_crop.png", "e300_old1.png", "e300_old2.png", "e300_work1.png", "e300_work2.png"})
        EXPECT_TRUE(QFile::exists(Path(name))) << name;
}

TEST_F(BrushBench, FullBenchSeedsBothRunsAlike) {
    RunFullBench(host, out, {303, 301}, {});
    const QStringList lines = Lines(Path("full.csv"));
    ASSERT_EQ(lines.size(), 6);
    EXPECT_EQ(lines[0], "# image 300x200");
    EXPECT_EQ(lines[1], "effect,run,ms,phases");
    EXPECT_TRUE(lines[2].startsWith("303,1,"));
    EXPECT_TRUE(lines[3].startsWith("303,2,"));
    // One error line stands for the whole effect here, without a run number, unlike in bench.csv.
    EXPECT_EQ(lines[4], "301,ERROR Exception: boom");
    EXPECT_EQ(lines[5], "# done");
    QImage a(Path("f303_run1.png")), b(Path("f303_run2.png"));
    ASSERT_FALSE(a.isNull());
    // Equal only if the generator is seeded alike before each run, since Noise would otherwise
    // continue the sequence.
    EXPECT_EQ(a, b);
    // Noise indeed: not one colour.
    EXPECT_NE(a.pixel(0, 0), a.pixel(1, 0));
}

TEST(BenchReport, LinesAreOnDiskAsSoonAsAdded) {
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath("r.csv");
    BenchReport report(path);
    report.AddLine("first");
    // The report is still alive while the file is read through a second handle, so AddLine itself
    // must flush. Lines written before a crash are then kept.
    EXPECT_EQ(Lines(path), QStringList{"first"});
    report.AddLine("second");
    EXPECT_EQ(Lines(path), (QStringList{"first", "second"}));
}

TEST(BenchReport, AFolderInTheWayFailsQuietly) {
    QTemporaryDir dir;
    BenchReport report(dir.path());  // a folder, not a file
    EXPECT_FALSE(report.Ok());
    // There is nothing to compare: the test fails if this call throws or crashes.
    report.AddLine("x");
}
