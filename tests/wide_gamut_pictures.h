#pragma once
// Pictures whose pixels are in a wide-gamut colour space (Adobe RGB (1998) or Display
// P3), tagged so that Qt's writers embed the space's ICC profile, and the sRGB
// colours they stand for, worked out by hand:
//   linear := decode(v / 255) per channel (Adobe RGB: v^(563/256); Display P3: the
//   sRGB curve), sRGB linear := M × linear with M = sRGB's XYZ matrix inverted times
//   the space's XYZ matrix (both from the primaries and D65 white, as in the spaces'
//   definitions), then the sRGB curve and × 255:
//     Adobe RGB -> sRGB: [1.39836 -0.39836 0; 0 1 0; 0 -0.04293 1.04293]
//     Display P3 -> sRGB: [1.22494 -0.22494 0; -0.04206 1.04206 0; -0.01964 -0.07864 1.09827]
// The colours are inside sRGB's gamut (no clipping), and each moves by many levels
// when taken as sRGB, except grey in Display P3 (same curve, same white).
#include <QColorSpace>
#include <QImage>
#include <QRgb>

#include <string>

#include <gtest/gtest.h>

namespace widegamut {

// One flat block of the picture: its colour in the wide space and in sRGB (to the
// nearest level).
struct Block {
    QRgb wide;
    QRgb fromAdobeRgb;
    QRgb fromDisplayP3;
};

// Grey 128; (100, 150, 50) -> Adobe (65.98, 151.41, 33.53), P3 (83.47, 151.66, 22.96);
// (200, 80, 60) -> Adobe (229.63, 78.97, 56.28), P3 (216.39, 68.88, 50.07);
// (180, 160, 40) -> Adobe (188.71, 161.49, 7.71), P3 (184.12, 159.09, 0 (−0.0133 linear, clipped)).
inline constexpr Block kBlocks[4] = {
    {0xFF808080u, 0xFF818181u, 0xFF808080u},
    {0xFF649632u, 0xFF429722u, 0xFF539817u},
    {0xFFC8503Cu, 0xFFE64F38u, 0xFFD84532u},
    {0xFFB4A028u, 0xFFBDA108u, 0xFFB89F00u},
};

inline constexpr int kWidth = 64, kHeight = 48;

// The block under pixel (x, y): four quarters, 32 × 24 each.
inline int BlockAt(int x, int y) { return (y >= kHeight / 2) * 2 + (x >= kWidth / 2); }

// The probe points: the quarters' centres.
inline constexpr int kProbes[4][2] = {{16, 12}, {48, 12}, {16, 36}, {48, 36}};

// The four blocks' wide colours, tagged with `space` (AdobeRgb, DisplayP3 or SRgb).
inline QImage WidePicture(QColorSpace::NamedColorSpace space) {
    QImage picture(kWidth, kHeight, QImage::Format_ARGB32);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) picture.setPixel(x, y, kBlocks[BlockAt(x, y)].wide);
    picture.setColorSpace(space);
    return picture;
}

// The sRGB colour block `b` must have after conversion from `space`.
inline QRgb SrgbTruth(int b, QColorSpace::NamedColorSpace space) {
    return space == QColorSpace::AdobeRgb ? kBlocks[b].fromAdobeRgb
           : space == QColorSpace::DisplayP3 ? kBlocks[b].fromDisplayP3
                                             : kBlocks[b].wide;
}

// Every probe of `picture` within `tolerance` of the sRGB truth for `space`; the
// picture opaque.
inline void ExpectSrgbTruth(const QImage& picture, QColorSpace::NamedColorSpace space, int tolerance,
                            const std::string& what) {
    ASSERT_EQ(picture.size(), QSize(kWidth, kHeight)) << what;
    for (int b = 0; b < 4; ++b) {
        const QRgb got = picture.pixel(kProbes[b][0], kProbes[b][1]);
        const QRgb want = SrgbTruth(b, space);
        EXPECT_NEAR(qRed(got), qRed(want), tolerance) << what << ", block " << b;
        EXPECT_NEAR(qGreen(got), qGreen(want), tolerance) << what << ", block " << b;
        EXPECT_NEAR(qBlue(got), qBlue(want), tolerance) << what << ", block " << b;
        EXPECT_EQ(qAlpha(got), 255) << what << ", block " << b;
    }
}

} // namespace widegamut
