#pragma once
// A small photograph with a transparent hole, a ramp of falling alpha and an opaque
// field: what the painting effects must keep of a picture's alpha.
#include "effects/effect_test_pictures.h"
#include "fixture_rows.h"
#include "gfx/image.h"

namespace tq::testing {

inline constexpr int kFixtureWidth = 151, kFixtureHeight = 101;
// The hole: columns and rows [20, 50); the ramp: columns from kRampStart on, alpha
// falling from 255 to 0 across them; the rest is the opaque field.
inline constexpr int kHole0 = 20, kHole1 = 50, kRampStart = 80;

inline uint32_t FixtureAlpha(int x, int y) {
    if (x >= kHole0 && x < kHole1 && y >= kHole0 && y < kHole1) return 0;
    if (x >= kRampStart) return 255 - (x - kRampStart) * 255 / (kFixtureWidth - 1 - kRampStart);
    return 255;
}

inline SharedPicture HoleRampAndField() {
    QImage img = *Photo("coffee.png", kFixtureWidth);
    EXPECT_EQ(img.height(), kFixtureHeight);
    for (int y = 0; y < kFixtureHeight; ++y) {
        uint32_t* row = FixtureRow(img, y);
        for (int x = 0; x < kFixtureWidth; ++x)
            row[x] = Premultiply((FixtureAlpha(x, y) << 24) | (Unpremultiply(row[x]) & 0xFFFFFFu));
    }
    return MakeImage(img);
}

} // namespace tq::testing
