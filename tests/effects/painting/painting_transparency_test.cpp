// Every brush painting effect keeps the picture's alpha: a transparent hole stays
// transparent, a semi-transparent ramp keeps its opacity and an opaque field comes
// out opaque.
#include "effects/effect_test_pictures.h"
#include "transparency_fixture.h"
#include "effects/painting/source_alpha.h"

#include "core/picture_repository.h"
#include "engine/effect_sync_run.h"
#include "fixture_rows.h"
#include "gfx/image.h"
#include "workflow/parameter_table.h"

#include <gtest/gtest.h>

namespace tq {
namespace {

using testing::FixtureAlpha;
using testing::HoleRampAndField;
using testing::kRampStart;
constexpr int kWidth = testing::kFixtureWidth, kHeight = testing::kFixtureHeight;

TEST(PaintingTransparency, EveryPaintingEffectKeepsTheHoleTheRampAndTheField) {
    const SharedPicture src = HoleRampAndField();
    CreateRepository();  // the brush sheets, as in the program
    for (int effect = 300; effect <= 308; ++effect) {
        SCOPED_TRACE(effect);
        const std::array<int, 5> p = FactoryParameters(effect).Values();
        QImage dest = MakeSurface(kWidth, kHeight);
        ProcessEffectOnSurface(src, dest, effect, p[0], p[1], p[2], p[3], p[4], false);
        EXPECT_TRUE(IsValidPremultiplied(dest));
        int painted = 0, wrongRamp = 0, seeThrough = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const uint32_t a = PixA(ConstRow(dest, y)[x]), expected = FixtureAlpha(x, y);
                if (expected == 0) painted += ConstRow(dest, y)[x] != 0;
                else if (expected == 255) seeThrough += a != 255;
                // A ramp pixel keeps its alpha; one that is mostly transparent may
                // also be left unpainted (Watercolor 2 paints only opaque-enough pixels).
                else wrongRamp += a != expected && !(expected < 128 && a == 0);
            }
        EXPECT_EQ(painted, 0) << "pixels painted in the hole";
        EXPECT_EQ(wrongRamp, 0) << "ramp pixels off their alpha";
        EXPECT_EQ(seeThrough, 0) << "see-through pixels in the opaque field";
        // The painting is still there: the opaque field is not the source.
        int changed = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kRampStart; ++x) changed += ConstRow(dest, y)[x] != ConstRow(*src, y)[x];
        EXPECT_GT(changed, kRampStart * kHeight / 4);
    }
    FreeRepository();
}

TEST(PaintingTransparency, SourceAlphaIsKeptWithThePaintingOverTheSource) {
    QImage painting = MakeSurface(4, 1), source = MakeSurface(4, 1);
    const uint32_t p[4] = {MakePix(255, 200, 100, 50), MakePix(128, 100, 50, 0), 0u, MakePix(255, 10, 20, 30)};
    const uint32_t s[4] = {MakePix(128, 1, 2, 3), MakePix(255, 9, 9, 9), MakePix(51, 51, 0, 51), 0u};
    for (int x = 0; x < 4; ++x) {
        FixtureRow(painting, 0)[x] = p[x];
        FixtureRow(source, 0)[x] = s[x];
    }
    KeepSourceAlpha(painting, source);
    const uint32_t* out = ConstRow(painting, 0);
    EXPECT_EQ(out[0], MakePix(128, 100, 50, 25));   // opaque paint at half alpha
    // Half-covered paint over the source's colour: 100 + 9 x 127 / 255 = 104.48, and so on.
    EXPECT_EQ(out[1], MakePix(255, 104, 54, 4));
    EXPECT_EQ(out[2], MakePix(51, 51, 0, 51));      // unpainted: the source as it is
    EXPECT_EQ(out[3], 0u);                          // transparent source: nothing
}

} // namespace
} // namespace tq
