#include "effects/classic/pigment.h"
#include "effects/classic/unit_tables.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tq::classic;

TEST(Pigment, TableIndexOfTheEnds) {
    struct Case {
        float v;
        int index;
    };
    // 0 and 1 take the entries 4097 and 4098, not 0 and 4096; halfway rounds to even.
    const Case cases[] = {{0.0f, 4097}, {-0.25f, 4097}, {1.0f, 4098}, {1.5f, 4098},
                          {0.5f, 2048}, {0.5f / 4096, 0},  {1.5f / 4096, 2}, {0.25f, 1024}};
    for (const Case& c : cases) EXPECT_EQ(PigmentIndex(c.v), c.index) << c.v;
    const CPTables& t = ClassicTables();
    EXPECT_EQ(t.SrgbDecode[PigmentIndex(0.0f)], 0.0f);
    EXPECT_EQ(t.SrgbDecode[PigmentIndex(1.0f)], 1.0f);
    EXPECT_EQ(EncodeLinear(0.0f), 0.0f);
    EXPECT_EQ(EncodeLinear(1.0f), 1.0f);
    // Linear 0.2140 is sRGB 0.5 (the standard curve).
    EXPECT_NEAR(EncodeLinear(0.21404f), 0.5f, 0.002f);
}

TEST(Pigment, MixAtNoAmountAndAtFullAmount) {
    struct Case {
        float amount;
        float r, g, b;  // expected
    };
    const Case cases[] = {{0.0f, 0.2f, 0.4f, 0.6f}, {-0.5f, 0.2f, 0.4f, 0.6f}, {1.0f, 0.9f, 0.1f, 0.0f},
                          {3.0f, 0.9f, 0.1f, 0.0f}};
    for (const Case& c : cases) {
        float r = 0.2f, g = 0.4f, b = 0.6f;
        MixPigment(r, g, b, 0.9f, 0.1f, 0.0f, c.amount);
        EXPECT_EQ(r, c.r) << c.amount;
        EXPECT_EQ(g, c.g) << c.amount;
        EXPECT_EQ(b, c.b) << c.amount;
    }
    // Half of white into black: subtractive mixing stays well below the average of
    // the encoded values and above black; the channels stay grey.
    float r = 0, g = 0, b = 0;
    MixPigment(r, g, b, 1, 1, 1, 0.5f);
    EXPECT_GT(r, 0.05f);
    EXPECT_LT(r, 0.5f);
    EXPECT_EQ(r, g);
    EXPECT_EQ(g, b);
}

TEST(Pigment, GlazeOfNoThicknessAndOfAThickLayer) {
    // Below 0.0001 the ground shows unchanged (to the table's precision), whatever
    // the paint.
    for (float ground : {0.0f, 0.3f, 0.5f, 1.0f}) {
        const float thin = GlazeLayer(0.9f, ground, 0.00009f);
        EXPECT_NEAR(thin, ground, 0.003f) << ground;
        EXPECT_EQ(thin, GlazeLayer(0.1f, ground, 0.00009f)) << ground;
    }
    // With m = sqrt(K/S (K/S + 2)) * thickness above 9 the layer hides the ground: the
    // paint's own reflectance 1 + K/S - sqrt(K/S (K/S + 2)), that is the paint.
    for (float paint : {0.2f, 0.5f, 0.8f}) {
        const float onBlack = GlazeLayer(paint, 0.0f, 5000.0f), onWhite = GlazeLayer(paint, 1.0f, 5000.0f);
        EXPECT_EQ(onBlack, onWhite) << paint;
        EXPECT_NEAR(onBlack, paint, 0.003f) << paint;
    }
    // In between the ground shows through.
    const float mid = GlazeLayer(0.2f, 1.0f, 0.05f);
    EXPECT_GT(mid, 0.25f);
    EXPECT_LT(mid, 0.999f);
}

TEST(Pigment, RatiosAndOpacityLoad) {
    float qr, qg, qb, s;
    ToKM(1, 1, 1, qr, qg, qb, s);
    EXPECT_FLOAT_EQ(s, 1.15f);
    EXPECT_NEAR(qr, 0.002 * 0.002 / (2 * 0.998), 1e-9);
    ToKM(0, 0, 0, qr, qg, qb, s);
    EXPECT_FLOAT_EQ(s, 0.15f);
    EXPECT_NEAR(qb, 0.998 * 0.998 / (2 * 0.002), 1e-3);
    // atanh(0.75 / (2 / 0.5 - 1.25)) / 0.75 = atanh(3 / 11) / 0.75 = 0.5 ln(1.75) / 0.75.
    EXPECT_NEAR(OpacityLoad(0.5f), 0.5 * std::log(1.75) / 0.75, 1e-5);
    EXPECT_EQ(OpacityLoad(0.995f), 40.0f);
    EXPECT_EQ(OpacityLoad(0.01f), 0.005f);
    EXPECT_LE(OpacityLoad(0.994f), 40.0f);
}
