// The photo lab effects' outputs pinned as digests per case. Speed work on these
// effects must leave every picture byte for byte as it was: a changed digest means a
// changed picture. The table is written once from a known-good build and committed
// (reference_outputs.txt beside this file).
//
// To write the table anew (only when a picture is meant to change):
//   TM_WRITE_REFERENCE_OUTPUTS=1 build/tests/effects/photolab/test_effects_photolab
//       --gtest_filter='*PhotoLabReferenceOutputs*'
#include "effects/effect_test_pictures.h"
#include "effects/reference_digests.h"

#include "effects/photolab/lut_effect.h"
#include "effects/photolab/palette_transfer_effect.h"
#include "engine/effect_context.h"
#include "engine/effect_dispatch.h"
#include "engine/fake_host.h"
#include "gfx/parallel.h"


#include <gtest/gtest.h>

namespace tq {
namespace {

const QString kTablePath = QStringLiteral(TM_SOURCE_DIR "/tests/effects/photolab/reference_outputs.txt");

struct ReferenceCase {
    int effect;
    const char* photo;
    int width;  // the photograph scaled to this width
    int p[5];
    bool alpha;  // a ramp of alpha over the left third and a transparent corner
};

QString CaseKey(const ReferenceCase& c) {
    return QStringLiteral("%1 %2@%3 %4,%5,%6,%7,%8%9")
        .arg(c.effect)
        .arg(QLatin1String(c.photo))
        .arg(c.width)
        .arg(c.p[0])
        .arg(c.p[1])
        .arg(c.p[2])
        .arg(c.p[3])
        .arg(c.p[4])
        .arg(c.alpha ? QStringLiteral(" alpha") : QString());
}

std::vector<ReferenceCase> Cases() {
    std::vector<ReferenceCase> cases;
    for (int e : {400, 402, 403}) {
        cases.push_back({e, "coffee.png", 600, {50, 50, 50, 50, 50}, false});
        cases.push_back({e, "coffee.png", 600, {20, 80, 35, 65, 90}, false});
        cases.push_back({e, "coffee.png", 600, {100, 0, 100, 0, 100}, false});
        cases.push_back({e, "astronaut.png", 512, {70, 30, 60, 40, 10}, true});
        cases.push_back({e, "chelsea.png", 1800, {50, 60, 40, 55, 45}, false});
    }
    for (int e : {401, 404, 406}) {
        cases.push_back({e, "coffee.png", 600, {50, 50, 50, 50, 50}, false});
        cases.push_back({e, "coffee.png", 600, {20, 80, 35, 65, 90}, false});
        cases.push_back({e, "coffee.png", 600, {100, 0, 100, 0, 100}, false});
        cases.push_back({e, "coffee.png", 600, {0, 100, 0, 100, 0}, false});
        cases.push_back({e, "coffee.png", 600, {70, 50, 50, 50, 50}, true});
        cases.push_back({e, "astronaut.png", 512, {70, 30, 60, 40, 10}, true});
        cases.push_back({e, "page.png", 384, {50, 50, 50, 50, 50}, false});
        cases.push_back({e, "chelsea.png", 1800, {50, 60, 40, 55, 45}, false});
    }
    cases.push_back({401, "chelsea.png", 1800, {52, 52, 55, 15, 52}, true});  // the factory settings
    cases.push_back({401, "coffee.png", 600, {52, 52, 55, 15, 30}, false});
    cases.push_back({405, "coffee.png", 400, {50, 50, 50, 50, 50}, false});
    cases.push_back({405, "coffee.png", 400, {20, 80, 35, 65, 90}, false});
    cases.push_back({405, "coffee.png", 400, {100, 0, 100, 0, 100}, false});
    cases.push_back({405, "coffee.png", 400, {0, 100, 0, 100, 0}, false});
    cases.push_back({405, "coffee.png", 400, {100, 100, 100, 100, 100}, true});
    cases.push_back({405, "astronaut.png", 300, {70, 30, 60, 40, 10}, true});
    cases.push_back({405, "chelsea.png", 900, {50, 60, 40, 55, 45}, false});
    cases.push_back({405, "chelsea.png", 700, {20, 40, 60, 50, 25}, true});  // the factory settings
    return cases;
}

SharedPicture CasePicture(const ReferenceCase& c) {
    const SharedPicture photo = testing::Photo(c.photo, c.width);
    return c.alpha ? testing::WithAlphaRampAndHole(photo) : photo;
}

// A 17-point table that is no identity, so every lookup path runs.
QByteArray CurvedCube() {
    QByteArray t = "LUT_3D_SIZE 17\n";
    for (int b = 0; b < 17; ++b)
        for (int g = 0; g < 17; ++g)
            for (int r = 0; r < 17; ++r) {
                const double R = r / 16.0, G = g / 16.0, B = b / 16.0;
                t += QByteArray::number(R * R * (3 - 2 * R) * 0.9 + 0.05 * B, 'f', 6) + ' ' +
                     QByteArray::number(0.8 * G + 0.2 * R * B, 'f', 6) + ' ' +
                     QByteArray::number(std::sqrt(B) * 0.95, 'f', 6) + '\n';
            }
    return t;
}

QImage RunCase(const ReferenceCase& c) {
    const SharedPicture src = CasePicture(c);
    SetFixedSeed(true, 1000 + c.effect);
    QImage dest = MakeSurface(src->width(), src->height());
    tq::testing::FakeHost host;  // the chosen LUT and the palette reference
    host.lut.data = CurvedCube();
    host.lut.name = QStringLiteral("curved");
    host.paletteReference = BuiltInPaletteReference();
    FindEffectProc(c.effect)(src, dest, c.p[0], c.p[1], c.p[2], c.p[3], c.p[4], false);
    SetFixedSeed(false, 0);
    return dest;
}

class PhotoLabReferenceOutputs : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        SetCpuCountForTesting(8);
        ClearLutCache();
        ClearPaletteTransferCaches();
    }
    void TearDown() override {
        SetCpuCountForTesting(0);
        SetFixedSeed(false, 0);
    }
};

TEST_P(PhotoLabReferenceOutputs, EveryCaseMatchesItsPinnedDigest) {
    const int effect = GetParam();
    const bool write = qEnvironmentVariableIsSet("TM_WRITE_REFERENCE_OUTPUTS");
    QMap<QString, QString> table = testing::ReadDigestTable(kTablePath);
    if (!write) {
        ASSERT_FALSE(table.isEmpty()) << "missing " << kTablePath.toStdString();
    }
    ASSERT_TRUE(FindEffectProc(effect));
    for (const ReferenceCase& c : Cases()) {
        if (c.effect != effect) continue;
        const QString key = CaseKey(c);
        // The same picture on eight processors and on three.
        for (int cpus : {8, 3}) {
            SetCpuCountForTesting(cpus);
            const QString digest = testing::PixelDigest(RunCase(c));
            if (write && cpus == 8)
                table.insert(key, digest);
            else
                EXPECT_EQ(digest.toStdString(), table.value(key).toStdString()) << key.toStdString() << " cpus " << cpus;
        }
    }
    if (!write) return;
    const char* const header =
        "# effect photo@width P1..P5 [alpha] = size:sha256 of the premultiplied pixels (full runs, fixed\n"
        "# seed 1000+effect, 8 cores). Written by reference_outputs_test.cpp; see there before changing a line.\n";
    ASSERT_TRUE(testing::WriteDigestTable(kTablePath, header, table));
}

INSTANTIATE_TEST_SUITE_P(Effects, PhotoLabReferenceOutputs, ::testing::Values(400, 401, 402, 403, 404, 405, 406));

} // namespace
} // namespace tq
