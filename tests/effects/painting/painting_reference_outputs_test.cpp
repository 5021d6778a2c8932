// Every painting effect's output under a fixed seed, pinned as a digest per case, on
// two photographs, the transparency fixture and a preview crop, each with a wide and
// a narrow thread pool. Speed work on the effects must leave every picture byte for
// byte as it was: a changed digest means a changed picture. The table is written
// once from a known-good build and committed (painting_reference_outputs.txt beside
// this file).
//
// To write the table anew (only when a picture is meant to change):
//   TM_WRITE_REFERENCE_OUTPUTS=1 build/tests/effects/painting/test_effects_painting
//       --gtest_filter='*PaintingReferenceOutputs*'
#include "effects/effect_test_pictures.h"
#include "effects/reference_digests.h"
#include "transparency_fixture.h"

#include "core/picture_repository.h"
#include "engine/effect_context.h"
#include "engine/effect_sync_run.h"
#include "gfx/parallel.h"

#include <QThreadPool>

#include <gtest/gtest.h>

namespace tq {
namespace {

const QString kTablePath = QStringLiteral(TM_SOURCE_DIR "/tests/effects/painting/painting_reference_outputs.txt");

enum class Picture { Photo, Fixture, PreviewCrop };

struct ReferenceCase {
    const char* photo;  // unused for the fixture
    int width;          // the photograph scaled to this width
    Picture picture;
    std::array<int, 5> p;
};

// The pool sizes: the effect thread rule's processor count and the global pool's
// largest thread count. Effects that split their work by the processor count give
// other pictures with another count, so each is pinned apart.
struct PoolSize {
    int cpus;
    int poolThreads;
};
constexpr PoolSize kPools[] = {{8, 8}, {3, 2}};

const std::vector<ReferenceCase>& Cases() {
    static const std::vector<ReferenceCase> cases = {
        {"coffee.png", 320, Picture::Photo, {50, 50, 50, 50, 50}},
        {"chelsea.png", 288, Picture::Photo, {35, 65, 50, 80, 20}},
        {"", testing::kFixtureWidth, Picture::Fixture, {50, 50, 50, 50, 50}},
        // A 200 x 150 crop out of the middle of the photograph at 480 wide, run as
        // the window's preview of that region.
        {"chelsea.png", 480, Picture::PreviewCrop, {50, 50, 50, 50, 50}},
    };
    return cases;
}

// The cases of one effect: the common ones and, for some, more of their own.
std::vector<ReferenceCase> EffectCases(int effect) {
    std::vector<ReferenceCase> cases = Cases();
    if (effect == 307) {
        // Strokes from 100 down to 10 pixels (scored on a lattice of every 5th or
        // 8th pixel while above 20, then pixel by pixel), and a scoring step of 1.
        cases.push_back({"coffee.png", 200, Picture::Photo, {5, 50, 50, 50, 50}});
        cases.push_back({"chelsea.png", 200, Picture::Photo, {8, 40, 30, 25, 70}});
        cases.push_back({"coffee.png", 160, Picture::Photo, {30, 45, 40, 95, 60}});
    }
    if (effect == 308) {
        // Strokes stamped in several row bands (large blobs at a wider picture), and
        // strokes at twice the tip's size with the full grain and height.
        cases.push_back({"coffee.png", 600, Picture::Photo, {50, 50, 50, 50, 50}});
        cases.push_back({"chelsea.png", 480, Picture::Photo, {60, 100, 40, 100, 0}});
    }
    return cases;
}

QString CaseKey(int effect, const ReferenceCase& c, const PoolSize& pool) {
    const QString picture = c.picture == Picture::Fixture ? QStringLiteral("fixture")
                                                          : QStringLiteral("%1@%2").arg(QLatin1String(c.photo)).arg(c.width);
    return QStringLiteral("%1 %2 %3,%4,%5,%6,%7 %8 cpus%9/pool%10")
        .arg(effect)
        .arg(picture)
        .arg(c.p[0])
        .arg(c.p[1])
        .arg(c.p[2])
        .arg(c.p[3])
        .arg(c.p[4])
        .arg(c.picture == Picture::PreviewCrop ? QStringLiteral("preview") : QStringLiteral("full"))
        .arg(pool.cpus)
        .arg(pool.poolThreads);
}

QImage RunCase(int effect, const ReferenceCase& c) {
    SharedPicture src = c.picture == Picture::Fixture ? testing::HoleRampAndField() : testing::Photo(c.photo, c.width);
    const bool preview = c.picture == Picture::PreviewCrop;
    EffectContext& ctx = ThreadEffectContext();
    const EffectContext saved = ctx;
    if (preview) {
        const QRect crop(QPoint((src->width() - 200) / 2, (src->height() - 150) / 2), QSize(200, 150));
        ctx = EffectContext{};
        ctx.isPreview = true;
        ctx.generation = 1;
        ctx.previewRect = crop;
        src = MakeSubset(src, crop);
    }
    SetFixedSeed(true, 1000 + effect);
    QImage dest = MakeSurface(src->width(), src->height());
    ProcessEffectOnSurface(src, dest, effect, c.p[0], c.p[1], c.p[2], c.p[3], c.p[4], preview);
    SetFixedSeed(false, 0);
    ctx = saved;
    return dest;
}

class PaintingReferenceOutputs : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        savedPoolThreads_ = QThreadPool::globalInstance()->maxThreadCount();
        CreateRepository();  // the brush sheets, as in the program
    }
    void TearDown() override {
        SetCpuCountForTesting(0);
        QThreadPool::globalInstance()->setMaxThreadCount(savedPoolThreads_);
        SetFixedSeed(false, 0);
        FreeRepository();
    }
    static void UsePool(const PoolSize& pool) {
        SetCpuCountForTesting(pool.cpus);
        QThreadPool::globalInstance()->setMaxThreadCount(pool.poolThreads);
    }

private:
    int savedPoolThreads_ = 0;
};

TEST_P(PaintingReferenceOutputs, EveryCaseMatchesItsPinnedDigest) {
    const int effect = GetParam();
    const bool write = qEnvironmentVariableIsSet("TM_WRITE_REFERENCE_OUTPUTS");
    QMap<QString, QString> table = testing::ReadDigestTable(kTablePath);
    if (!write) {
        ASSERT_FALSE(table.isEmpty()) << "missing " << kTablePath.toStdString();
    }
    for (const PoolSize& pool : kPools) {
        UsePool(pool);
        for (const ReferenceCase& c : EffectCases(effect)) {
            const QString key = CaseKey(effect, c, pool);
            const QString digest = testing::PixelDigest(RunCase(effect, c));
            if (write)
                table.insert(key, digest);
            else
                EXPECT_EQ(digest.toStdString(), table.value(key).toStdString()) << key.toStdString();
        }
    }
    if (!write) return;
    const char* const header =
        "# effect picture P1..P5 mode pool = size:sha256 of the premultiplied pixels (fixed seed 1000+effect).\n"
        "# Written by painting_reference_outputs_test.cpp; see there before changing a line.\n";
    ASSERT_TRUE(testing::WriteDigestTable(kTablePath, header, table));
}

// A preview run after another preview of the same picture with other settings (what
// a slider move makes) gives the same picture as a run on its own.
TEST_P(PaintingReferenceOutputs, APreviewAfterAnotherOfThePictureMatchesItsPinnedDigest) {
    const int effect = GetParam();
    const QMap<QString, QString> table = testing::ReadDigestTable(kTablePath);
    ASSERT_FALSE(table.isEmpty()) << "missing " << kTablePath.toStdString();
    UsePool(kPools[0]);
    const ReferenceCase& pinned = Cases().back();
    ASSERT_EQ(pinned.picture, Picture::PreviewCrop);
    ReferenceCase other = pinned;
    other.p = {20, 80, 35, 65, 90};
    RunCase(effect, other);
    EXPECT_EQ(testing::PixelDigest(RunCase(effect, pinned)).toStdString(),
              table.value(CaseKey(effect, pinned, kPools[0])).toStdString());
}

INSTANTIATE_TEST_SUITE_P(Effects, PaintingReferenceOutputs, ::testing::Range(300, 309),
                         [](const ::testing::TestParamInfo<int>& info) { return std::to_string(info.param); });

} // namespace
} // namespace tq
