// Every effect of the catalogue keeps an opaque picture opaque: no pixel of the
// result, edges and corners included, lets the background through.
#include "effects/effect_table.h"
#include "effects/effect_test_pictures.h"

#include "core/picture_repository.h"
#include "engine/effect_sync_run.h"
#include "gfx/image.h"
#include "workflow/parameter_table.h"

#include <gtest/gtest.h>

namespace tq {
namespace {

// Odd width and height, so that no halving or pairing of rows and columns comes out
// even.
constexpr int kWidth = 67, kHeight = 45;

TEST(OpaqueOutput, EveryEffectKeepsAnOpaquePictureOpaqueAtItsDefaults) {
    const SharedPicture photo = testing::Photo("coffee.png", kWidth);
    ASSERT_EQ(photo->height(), kHeight);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) ASSERT_EQ(PixA(ConstRow(*photo, y)[x]), 255u);
    // The brush sheets and textures some effects paint with, as in the program.
    CreateRepository();
    for (const EffectTableEntry& e : BuiltInEffectTable()) {
        SCOPED_TRACE(e.number);
        const std::array<int, 5> p = FactoryParameters(e.number).Values();
        QImage dest = MakeSurface(kWidth, kHeight);
        ProcessEffectOnSurface(photo, dest, e.number, p[0], p[1], p[2], p[3], p[4], false);
        int seeThrough = 0, firstX = -1, firstY = -1;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                if (PixA(ConstRow(dest, y)[x]) != 255 && seeThrough++ == 0) {
                    firstX = x;
                    firstY = y;
                }
        EXPECT_EQ(seeThrough, 0) << "first at (" << firstX << ", " << firstY << ")";
    }
    FreeRepository();
}

} // namespace
} // namespace tq
