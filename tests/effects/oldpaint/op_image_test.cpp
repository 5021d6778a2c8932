#include "effects/oldpaint/op_image.h"

#include "effects/oldpaint/painter_hooks.h"
#include "engine/effect_context.h"

#include <gtest/gtest.h>

namespace tq {
namespace {

TEST(OPImage, SetSizeFillAndRows) {
    OPImage img;
    img.SetSize(0, 5);
    EXPECT_TRUE(img.Px.empty());
    img.Fill(9);  // nothing to fill
    EXPECT_TRUE(img.Px.empty());
    img.SetSize(4, 3);
    ASSERT_EQ(img.Px.size(), 36u);
    EXPECT_EQ(img.Px[35], 0);
    img.Fill(200);
    EXPECT_EQ(img.Row(2), img.Px.data() + 24);
    img.Row(1)[3] = 1;  // pixel (1, 1), blue
    EXPECT_EQ(img.Px[(1 * 4 + 1) * 3], 1);
    // Growing keeps the old bytes where they were and zeroes the new ones.
    img.SetSize(4, 4);
    ASSERT_EQ(img.Px.size(), 48u);
    EXPECT_EQ(img.Px[15], 1);
    EXPECT_EQ(img.Px[36], 0);
    // Copies share nothing.
    OPImage copy = img;
    copy.Px[0] = 5;
    EXPECT_EQ(img.Px[0], 200);
}

TEST(OPSeed, WithoutHookOrFixedSeedTheDefaultStays) {
    SetOPSeedHook(nullptr);
    EXPECT_EQ(OPSeed(1969), 1969);
    SetOPSeedHook(&GraphicsSeedHook);
    SetFixedSeed(false, 0);
    EXPECT_EQ(OPSeed(1969), 1969);
    SetFixedSeed(true, 4242);
    EXPECT_EQ(OPSeed(1969), 4242);
    SetFixedSeed(false, 0);
    SetOPSeedHook(nullptr);
}

} // namespace
} // namespace tq
