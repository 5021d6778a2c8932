// What an effect asks of a picture before it runs: the memory of its measured peak
// and its smallest picture, in the headless run, the synchronous run and the
// interactive run.
#include "engine/effect_admission.h"

#include "engine/effect_dispatch.h"
#include "engine/effect_run.h"
#include "engine/effect_sync_run.h"
#include "engine/fake_host.h"
#include "engine/headless_mode.h"
#include "engine/picture_decoding.h"
#include "gfx/image.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <atomic>

namespace tq {
namespace {

constexpr int kHungryEffect = 9711;  // peaks at 80 bytes per pixel
constexpr int kFussyEffect = 9712;   // gives nothing to see under 10 x 6 pixels
constexpr int kPlainEffect = 9713;   // not in the table

const EffectAdmission kTable[] = {
    {kHungryEffect, 80, 1, 1},
    {kFussyEffect, 16, 10, 6},
};

std::atomic<int> g_runs{0};

// Paints the whole picture green (opaque).
void PaintsGreen(const SharedPicture&, QImage& dest, int, int, int, int, int, bool) {
    ++g_runs;
    dest.fill(QColor(0, 200, 0));
}

// As the faulty effects did on tiny pictures: a fully transparent result.
void LeavesItBlank(const SharedPicture&, QImage& dest, int, int, int, int, int, bool) {
    ++g_runs;
    dest.fill(Qt::transparent);
}

QImage Picture(int w, int h) {
    QImage img = MakeSurface(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) img.setPixel(x, y, qRgb(10 + 20 * x % 240, 30 + 15 * y % 220, 90));
    return img;
}

// Pixel for pixel, whatever the formats.
::testing::AssertionResult SamePixels(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return ::testing::AssertionFailure() << "sizes differ";
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                return ::testing::AssertionFailure() << "(" << x << ", " << y << "): " << std::hex << a.pixel(x, y)
                                                     << " vs " << b.pixel(x, y);
    return ::testing::AssertionSuccess();
}

class EffectAdmissionTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_runs = 0;
        installed_ = InstalledEffectAdmissions();
        InstallEffectAdmissions(kTable);
        SetTestEffectProc(kHungryEffect, PaintsGreen);
        SetTestEffectProc(kFussyEffect, LeavesItBlank);
        SetTestEffectProc(kPlainEffect, PaintsGreen);
    }
    void TearDown() override {
        SetAvailableMemoryForTesting(-1);
        SetTestEffectProc(kHungryEffect, nullptr);
        SetTestEffectProc(kFussyEffect, nullptr);
        SetTestEffectProc(kPlainEffect, nullptr);
        InstallEffectAdmissions(installed_);
    }

private:
    std::span<const EffectAdmission> installed_;
};

TEST_F(EffectAdmissionTest, TheTableGivesEachEffectItsOwnFigures) {
    EXPECT_EQ(AdmissionFor(kHungryEffect).bytesPerPixel, 80);
    EXPECT_EQ(AdmissionFor(kFussyEffect).minWidth, 10);
    EXPECT_EQ(AdmissionFor(kFussyEffect).minHeight, 6);
    // Not in the table: the general figure, any size.
    EXPECT_EQ(AdmissionFor(kPlainEffect).bytesPerPixel, kRunBytesPerPixel);
    EXPECT_FALSE(BelowEffectMinimum(kPlainEffect, QSize(1, 1)));

    const QSize size(1000, 1000);
    struct Case {
        int effect;
        qint64 available;
        bool fits;
    } cases[] = {
        {kHungryEffect, 80'000'000, true},  {kHungryEffect, 79'999'999, false},
        {kHungryEffect, 64'000'000, false},  // enough by the general figure, not for this effect
        {kFussyEffect, 16'000'000, true},   {kFussyEffect, 15'999'999, false},
        {kPlainEffect, 64'000'000, true},   {kPlainEffect, 63'999'999, false},
        {kHungryEffect, -1, true},  // cannot be told: only the reader's limit counts
    };
    for (const Case& c : cases)
        EXPECT_EQ(EffectFitsInMemory(c.effect, size, c.available), c.fits) << c.effect << " " << c.available;

    struct SizeCase {
        QSize size;
        bool below;
    } sizes[] = {{{10, 6}, false}, {{9, 6}, true}, {{10, 5}, true}, {{1, 400}, true}, {{400, 1}, true},
                 {{400, 400}, false}};
    for (const SizeCase& c : sizes) EXPECT_EQ(BelowEffectMinimum(kFussyEffect, c.size), c.below) << c.size.width();
}

// A picture that would fit at 64 bytes per pixel but not at the effect's own 80 is
// refused before it is decoded, with the message of a picture too large.
TEST_F(EffectAdmissionTest, TheHeadlessRunAdmitsByTheEffectsOwnPeak) {
    QTemporaryDir dir;
    const QString input = dir.path() + "/in.png";
    ASSERT_TRUE(Picture(100, 100).save(input));
    struct Case {
        int effect;
        bool ok;
    } cases[] = {{kHungryEffect, false}, {kPlainEffect, true}};
    for (const Case& c : cases) {
        SetAvailableMemoryForTesting(100 * 100 * 70);
        g_runs = 0;
        const WcTestOutcome out = RunWcTest({"prog", "--wctest", input, dir.path() + "/out.png", "50", "50", "50",
                                             "50", "50", QString::number(c.effect)});
        EXPECT_EQ(out.ok, c.ok) << c.effect << ": " << out.status.toStdString();
        if (!c.ok) {
            EXPECT_EQ(out.status, "ERROR Exception: Image too large for available memory: " + input);
            EXPECT_EQ(g_runs.load(), 0);
        }
        SetAvailableMemoryForTesting(100 * 100 * 80);
        EXPECT_TRUE(RunWcTest({"prog", "--wctest", input, dir.path() + "/out.png", "50", "50", "50", "50", "50",
                               QString::number(c.effect)})
                        .ok)
            << c.effect;
    }
}

// Under the effect's smallest picture the result is the picture as it was, in the
// headless run (status ok) and in the synchronous run; from the minimum on the
// effect runs.
TEST_F(EffectAdmissionTest, UnderItsSmallestPictureTheEffectGivesThePictureBack) {
    QTemporaryDir dir;
    for (const QSize size : {QSize(9, 6), QSize(10, 5), QSize(1, 1), QSize(400, 1)}) {
        SCOPED_TRACE(size.width() * 1000 + size.height());
        const QImage picture = Picture(size.width(), size.height());
        const QString input = dir.path() + "/small.png";
        ASSERT_TRUE(picture.save(input));
        g_runs = 0;
        const WcTestOutcome out = RunWcTest({"prog", "--wctest", input, dir.path() + "/out.png", "50", "50", "50",
                                             "50", "50", QString::number(kFussyEffect)});
        EXPECT_TRUE(out.ok) << out.status.toStdString();
        EXPECT_EQ(g_runs.load(), 0);
        const QImage written(dir.path() + "/out.png");
        ASSERT_EQ(written.size(), size);
        EXPECT_TRUE(SamePixels(written, picture));

        QImage dest = MakeSurface(size.width(), size.height());
        ProcessEffectOnSurface(MakeImage(picture), dest, kFussyEffect, 50, 50, 50, 50, 50, false);
        EXPECT_TRUE(SamePixels(dest, picture));
    }
    QImage dest = MakeSurface(10, 6);
    ProcessEffectOnSurface(MakeImage(Picture(10, 6)), dest, kFussyEffect, 50, 50, 50, 50, 50, false);
    EXPECT_EQ(g_runs.load(), 1);
}

class EffectAdmissionRunTest : public EffectAdmissionTest {
protected:
    void Drain() {
        ASSERT_TRUE(WaitForEffectWorkers(120000));
        QCoreApplication::processEvents();
    }
    testing::FakeHost host;
};

// The window's full run: a picture too large for the effect's peak is refused with a
// message and the picture stays; a picture under the effect's minimum is handed back
// as it was.
TEST_F(EffectAdmissionRunTest, TheWindowsRunAdmitsByTheEffectsOwnFigures) {
    host.source = MakeImage(Picture(100, 100));
    host.current = host.source;
    const SharedPicture before = host.current;
    SetAvailableMemoryForTesting(100 * 100 * 70);
    ProcessEffect(kHungryEffect, 50, 50, 50, 50, 50, false);
    Drain();
    EXPECT_EQ(g_runs.load(), 0);
    EXPECT_EQ(host.current, before);
    EXPECT_EQ(host.failures, QStringList{"Exception: Image too large for available memory"});

    SetAvailableMemoryForTesting(100 * 100 * 80);
    ProcessEffect(kHungryEffect, 50, 50, 50, 50, 50, false);
    Drain();
    EXPECT_EQ(g_runs.load(), 1);
    ASSERT_TRUE(host.current);
    EXPECT_EQ(host.current->pixel(5, 5), qRgb(0, 200, 0));

    const QImage small = Picture(9, 40);
    host.source = MakeImage(small);
    host.current = host.source;
    g_runs = 0;
    ProcessEffect(kFussyEffect, 50, 50, 50, 50, 50, false);
    Drain();
    EXPECT_EQ(g_runs.load(), 0);
    ASSERT_TRUE(host.current);
    EXPECT_TRUE(SamePixels(*host.current, small));
}

} // namespace
} // namespace tq
