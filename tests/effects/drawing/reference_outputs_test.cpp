// Every drawing effect's output under a fixed seed, pinned as a digest per case.
// Speed work on the effects must leave every picture byte for byte as it was:
// a changed digest means a changed picture. The table is written once from a
// known-good build and committed (reference_outputs.txt beside this file).
//
// To write the table anew (only when a picture is meant to change):
//   TM_WRITE_REFERENCE_OUTPUTS=1 build/tests/effects/drawing/test_effects_drawing
//       --gtest_filter='*DrawingReferenceOutputs*'
#include "effects/effect_test_pictures.h"
#include "effects/reference_digests.h"

#include "engine/effect_context.h"
#include "engine/effect_sync_run.h"
#include "gfx/large_buffer.h"
#include "gfx/parallel.h"


#include <gtest/gtest.h>

namespace tq {
namespace {

const QString kTablePath = QStringLiteral(TM_SOURCE_DIR "/tests/effects/drawing/reference_outputs.txt");

struct ReferenceCase {
    int effect;
    const char* photo;
    int width;  // the photograph scaled to this width
    int p[5];
    bool preview;
};

QString CaseKey(const ReferenceCase& c) {
    return QStringLiteral("%1 %2@%3 %4,%5,%6,%7,%8 %9")
        .arg(c.effect)
        .arg(QLatin1String(c.photo))
        .arg(c.width)
        .arg(c.p[0])
        .arg(c.p[1])
        .arg(c.p[2])
        .arg(c.p[3])
        .arg(c.p[4])
        .arg(c.preview ? QStringLiteral("preview") : QStringLiteral("full"));
}

std::vector<ReferenceCase> Cases() {
    const int effects[] = {100, 101, 102, 103, 104, 200, 201, 202, 203, 204};
    std::vector<ReferenceCase> cases;
    for (int e : effects) {
        cases.push_back({e, "coffee.png", 600, {50, 50, 50, 50, 50}, false});
        cases.push_back({e, "coffee.png", 600, {20, 80, 35, 65, 90}, false});
        cases.push_back({e, "coffee.png", 600, {100, 0, 100, 0, 100}, false});
        cases.push_back({e, "coffee.png", 600, {0, 100, 0, 100, 0}, false});
        cases.push_back({e, "astronaut.png", 512, {50, 50, 50, 50, 50}, false});
        cases.push_back({e, "astronaut.png", 512, {70, 30, 60, 40, 10}, false});
        cases.push_back({e, "page.png", 384, {50, 50, 50, 50, 50}, false});
        cases.push_back({e, "camera.png", 512, {50, 50, 50, 50, 50}, true});
        cases.push_back({e, "chelsea.png", 451, {35, 65, 50, 80, 20}, true});
        // Large enough for many bands and tiles.
        cases.push_back({e, "chelsea.png", 1800, {50, 50, 50, 50, 50}, false});
    }
    return cases;
}

QImage RunCase(const ReferenceCase& c) {
    const SharedPicture src = testing::Photo(c.photo, c.width);
    SetFixedSeed(true, 1000 + c.effect);
    QImage dest = MakeSurface(src->width(), src->height());
    ProcessEffectOnSurface(src, dest, c.effect, c.p[0], c.p[1], c.p[2], c.p[3], c.p[4], c.preview);
    SetFixedSeed(false, 0);
    return dest;
}

class DrawingReferenceOutputs : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override { SetCpuCountForTesting(8); }
    void TearDown() override {
        SetCpuCountForTesting(0);
        SetFixedSeed(false, 0);
        FillReusedLargeBlocksForTesting(-1);
        SetLargeBlockReuse(0);
    }
};

TEST_P(DrawingReferenceOutputs, EveryCaseMatchesItsPinnedDigest) {
    const int effect = GetParam();
    const bool write = qEnvironmentVariableIsSet("TM_WRITE_REFERENCE_OUTPUTS");
    QMap<QString, QString> table = testing::ReadDigestTable(kTablePath);
    if (!write) {
        ASSERT_FALSE(table.isEmpty()) << "missing " << kTablePath.toStdString();
    }
    for (const ReferenceCase& c : Cases()) {
        if (c.effect != effect) continue;
        const QString key = CaseKey(c);
        const QString digest = testing::PixelDigest(RunCase(c));
        if (write)
            table.insert(key, digest);
        else
            EXPECT_EQ(digest.toStdString(), table.value(key).toStdString()) << key.toStdString();
    }
    if (!write) return;
    const char* const header =
        "# effect photo@width P1..P5 mode = size:sha256 of the premultiplied pixels (fixed seed 1000+effect,\n"
        "# 8 cores). Written by reference_outputs_test.cpp; see there before changing a line.\n";
    ASSERT_TRUE(testing::WriteDigestTable(kTablePath, header, table));
}

// The windowed program keeps freed large blocks for the next preview, so a run there
// may get memory that holds an earlier run's bytes where a fresh mapping reads as
// zero. Every case run a second time over its first run's blocks, refilled with a
// pattern, must still give its pinned picture.
TEST_P(DrawingReferenceOutputs, EveryCaseMatchesOverReusedMemory) {
    SetLargeBlockReuse(kInteractiveBlockReuseBytes);
    if (KeptLargeBlockBytes() == 0) {
        QImage probe = MakeSurface(1024, 1024);
        probe = QImage();
        if (KeptLargeBlockBytes() == 0) GTEST_SKIP() << "blocks are not kept in this build";
    }
    FillReusedLargeBlocksForTesting(0xA5);
    const QMap<QString, QString> table = testing::ReadDigestTable(kTablePath);
    ASSERT_FALSE(table.isEmpty()) << "missing " << kTablePath.toStdString();
    for (const ReferenceCase& c : Cases()) {
        if (c.effect != GetParam()) continue;
        RunCase(c);  // leaves its blocks kept for the run that counts
        const QString key = CaseKey(c);
        EXPECT_EQ(testing::PixelDigest(RunCase(c)).toStdString(), table.value(key).toStdString()) << key.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Effects, DrawingReferenceOutputs,
                         ::testing::Values(100, 101, 102, 103, 104, 200, 201, 202, 203, 204),
                         [](const ::testing::TestParamInfo<int>& info) { return "Effect" + std::to_string(info.param); });

} // namespace
} // namespace tq
