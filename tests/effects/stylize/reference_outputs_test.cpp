// The stylize effects' outputs pinned as digests per case. Speed work on these effects
// must leave every picture byte for byte as it was: a changed digest means a changed
// picture. The table is written once from a known-good build and committed
// (reference_outputs.txt beside this file).
//
// The space-filling effects place their shapes with one worker per processor, so their
// pictures depend on the processor count: each of their cases is pinned for 4 and for 8
// processors, and each must come out the same whatever the size of the thread pool the
// workers run on.
//
// To write the table anew (only when a picture is meant to change):
//   TM_WRITE_REFERENCE_OUTPUTS=1 build/tests/effects/stylize/test_effects_stylize
//       --gtest_filter='*StylizeReferenceOutputs*'
#include "effects/effect_test_pictures.h"
#include "effects/reference_digests.h"

#include "engine/effect_context.h"
#include "engine/effect_sync_run.h"
#include "engine/fake_host.h"
#include "gfx/parallel.h"

#include <QThreadPool>

#include <gtest/gtest.h>

namespace tq {
namespace {

const QString kTablePath = QStringLiteral(TM_SOURCE_DIR "/tests/effects/stylize/reference_outputs.txt");

struct ReferenceCase {
    int effect;
    const char* photo;
    int width;  // the photograph scaled to this width
    int p[5];
    bool alpha;     // a ramp of alpha over the left third and a transparent corner
    bool preview;   // a preview run of the whole picture
    bool contours;  // shape contours in half-opaque red over the shown picture
};

bool SpaceFilling(int effect) { return effect == 500 || effect == 502 || effect == 503; }

QString CaseKey(const ReferenceCase& c, int cpus) {
    QString key = QStringLiteral("%1 %2@%3 %4,%5,%6,%7,%8")
                      .arg(c.effect)
                      .arg(QLatin1String(c.photo))
                      .arg(c.width)
                      .arg(c.p[0])
                      .arg(c.p[1])
                      .arg(c.p[2])
                      .arg(c.p[3])
                      .arg(c.p[4]);
    if (c.alpha) key += QStringLiteral(" alpha");
    if (c.preview) key += QStringLiteral(" preview");
    if (c.contours) key += QStringLiteral(" contours");
    if (SpaceFilling(c.effect)) key += QStringLiteral(" cpus%1").arg(cpus);
    return key;
}

std::vector<ReferenceCase> Cases() {
    std::vector<ReferenceCase> cases;
    const int factory[5][5] = {
        {20, 20, 80, 35, 25}, {50, 50, 50, 50, 50}, {20, 30, 80, 35, 25}, {10, 30, 50, 35, 25}, {10, 50, 70, 50, 100}};
    const int other[5][5] = {
        {0, 60, 40, 60, 90}, {80, 20, 70, 30, 10}, {0, 10, 100, 20, 25}, {0, 50, 90, 70, 80}, {40, 20, 30, 80, 60}};
    for (int i = 0; i < 5; ++i) {
        const int e = 500 + i;
        const int* f = factory[i];
        const int* o = other[i];
        cases.push_back({e, "coffee.png", 320, {f[0], f[1], f[2], f[3], f[4]}, false, false, false});
        cases.push_back({e, "chelsea.png", 300, {o[0], o[1], o[2], o[3], o[4]}, false, false, false});
        cases.push_back({e, "astronaut.png", 256, {f[0], f[1], f[2], f[3], f[4]}, true, false, false});
        cases.push_back({e, "coffee.png", 240, {f[0], f[1], f[2], f[3], f[4]}, false, true, false});
        if (SpaceFilling(e)) cases.push_back({e, "chelsea.png", 200, {o[0], o[1], o[2], o[3], o[4]}, false, false, true});
    }
    return cases;
}

SharedPicture CasePicture(const ReferenceCase& c) {
    const SharedPicture photo = testing::Photo(c.photo, c.width);
    return c.alpha ? testing::WithAlphaRampAndHole(photo) : photo;
}

QImage RunCase(const ReferenceCase& c) {
    const SharedPicture src = CasePicture(c);
    testing::FakeHost host;
    host.eraseBackground = !c.contours;
    host.current = src;
    host.drawContours = c.contours;
    host.contourColor = 0x80FF0000u;
    ThreadEffectContext() = EffectContext();
    SetFixedSeed(true, 1000 + c.effect);
    QImage dest = MakeSurface(src->width(), src->height());
    ProcessEffectOnSurface(src, dest, c.effect, c.p[0], c.p[1], c.p[2], c.p[3], c.p[4], c.preview);
    SetFixedSeed(false, 0);
    return dest;
}

class StylizeReferenceOutputs : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override { savedPool_ = QThreadPool::globalInstance()->maxThreadCount(); }
    void TearDown() override {
        SetCpuCountForTesting(0);
        SetFixedSeed(false, 0);
        QThreadPool::globalInstance()->setMaxThreadCount(savedPool_);
    }
    int savedPool_ = 1;
};

TEST_P(StylizeReferenceOutputs, EveryCaseMatchesItsPinnedDigest) {
    const int effect = GetParam();
    const bool write = qEnvironmentVariableIsSet("TM_WRITE_REFERENCE_OUTPUTS");
    QMap<QString, QString> table = testing::ReadDigestTable(kTablePath);
    if (!write) {
        ASSERT_FALSE(table.isEmpty()) << "missing " << kTablePath.toStdString();
    }
    for (const ReferenceCase& c : Cases()) {
        if (c.effect != effect) continue;
        for (int cpus : {4, 8}) {
            if (!SpaceFilling(effect) && cpus == 4) continue;
            SetCpuCountForTesting(cpus);
            const QString key = CaseKey(c, cpus);
            // The pool's size must not matter: a pool of two threads and one of eight.
            for (int pool : {8, 2}) {
                QThreadPool::globalInstance()->setMaxThreadCount(pool);
                const QString digest = testing::PixelDigest(RunCase(c));
                if (write && pool == 8)
                    table.insert(key, digest);
                else
                    EXPECT_EQ(digest.toStdString(), table.value(key).toStdString()) << key.toStdString() << " pool " << pool;
            }
        }
    }
    if (!write) return;
    const char* const header =
        "# effect photo@width P1..P5 [alpha] [preview] [contours] [cpusN] = size:sha256 of the premultiplied\n"
        "# pixels (fixed seed 1000+effect; N processors for the space-filling effects, else 8).\n"
        "# Written by reference_outputs_test.cpp; see there before changing a line.\n";
    ASSERT_TRUE(testing::WriteDigestTable(kTablePath, header, table));
}

INSTANTIATE_TEST_SUITE_P(Effects, StylizeReferenceOutputs, ::testing::Values(500, 501, 502, 503, 504));

} // namespace
} // namespace tq
