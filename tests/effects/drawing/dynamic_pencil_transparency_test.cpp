// The dynamic pencil on a partly transparent picture draws what it draws on the same
// picture laid over white, and gives the drawing the picture's alpha.
#include "effects/drawing/drawing_effects.h"
#include "effects/effect_test_pictures.h"
#include "engine/effect_context.h"
#include "fixture_rows.h"
#include "gfx/image.h"
#include "gfx/random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>

namespace tq {
namespace {

// Alpha of the test picture at (x, y): a fully transparent band, a nearly transparent
// one (drawn as white), then alpha varying over the rest.
int AlphaAt(int x, int y) {
    if (x < 12) return 0;
    if (x < 20) return 1 + (x + y) % 9;
    return 10 + (x * 7 + y * 13) % 246;
}

class DynamicPencilTransparency : public ::testing::Test {
protected:
    void SetUp() override { SetFixedSeed(false, 0); }
};

TEST_F(DynamicPencilTransparency, DrawsThePictureOverWhiteWithItsAlpha) {
    const QImage photo = *testing::Photo("coffee.png", 150);
    const int w = photo.width(), h = photo.height();
    // The photograph with alpha (premultiplied words), and by hand the same over white:
    // c + (255 - a) for each premultiplied channel, white where alpha is at most 9.
    QImage clear = photo.copy(), overWhite = photo.copy();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint32_t p = FixtureRow(clear, y)[x];
            const int a = AlphaAt(x, y);
            const int c[3] = {PixR(p) * a / 255, PixG(p) * a / 255, PixB(p) * a / 255};
            FixtureRow(clear, y)[x] = MakePix(a, c[0], c[1], c[2]);
            FixtureRow(overWhite, y)[x] =
                a <= 9 ? 0xFFFFFFFFu
                       : MakePix(255, std::min(255, c[0] + 255 - a), std::min(255, c[1] + 255 - a),
                                 std::min(255, c[2] + 255 - a));
        }
    const std::array<int, 5> params[] = {
        {50, 50, 50, 50, 50},   // local contrast and colour
        {30, 70, 20, 90, 100},  // strong contrast, full colour
        {60, 40, 80, 0, 60},    // no contrast
    };
    for (const auto& p : params) {
        for (bool preview : {false, true}) {
            QImage drawn = MakeSurface(w, h), expected = MakeSurface(w, h);
            SetRandSeed(4321);
            DynamicPencil(MakeImage(clear), drawn, p[0], p[1], p[2], p[3], p[4], preview);
            SetRandSeed(4321);
            DynamicPencil(MakeImage(overWhite), expected, p[0], p[1], p[2], p[3], p[4], preview);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const uint32_t opaque = FixtureRow(expected, y)[x];
                    ASSERT_EQ(PixA(opaque), 255);
                    FixtureRow(expected, y)[x] =
                        Premultiply((opaque & 0x00FFFFFFu) | (static_cast<uint32_t>(AlphaAt(x, y)) << 24));
                }
            EXPECT_EQ(drawn, expected) << "P4 " << p[3] << " P5 " << p[4] << (preview ? " preview" : " full");
        }
    }
}

} // namespace
} // namespace tq
