// Every brush painting effect keeps the picture's alpha: a transparent hole stays
// transparent, a semi-transparent ramp keeps its opacity and an opaque field comes
// out opaque.
#include "effects/effect_test_pictures.h"
#include "effects/painting/source_alpha.h"

#include "core/picture_repository.h"
#include "engine/effect_sync_run.h"
#include "fixture_rows.h"
#include "gfx/image.h"
#include "workflow/parameter_table.h"

#include <gtest/gtest.h>

namespace tq {
namespace {

constexpr int kWidth = 151, kHeight = 101;
// The hole: columns and rows [20, 50); the ramp: columns from kRampStart on, alpha
// falling from 255 to 0 across them; the rest is the opaque field.
constexpr int kHole0 = 20, kHole1 = 50, kRampStart = 80;

uint32_t FixtureAlpha(int x, int y) {
    if (x >= kHole0 && x < kHole1 && y >= kHole0 && y < kHole1) return 0;
    if (x >= kRampStart) return 255 - (x - kRampStart) * 255 / (kWidth - 1 - kRampStart);
    return 255;
}

SharedPicture HoleRampAndField() {
    QImage img = *testing::Photo("coffee.png", kWidth);
    EXPECT_EQ(img.height(), kHeight);
    for (int y = 0; y < kHeight; ++y) {
        uint32_t* row = FixtureRow(img, y);
        for (int x = 0; x < kWidth; ++x)
            row[x] = Premultiply((FixtureAlpha(x, y) << 24) | (Unpremultiply(row[x]) & 0xFFFFFFu));
    }
    return MakeImage(img);
}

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
