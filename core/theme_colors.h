#pragma once
// Light and dark theme colours. The interface is designed dark; the light theme maps
// every designed colour through a fixed table of dark/light pairs. Code that builds
// controls passes its dark design colours through ThemeColor, ThemeTextColor or
// ThemeFrameColor so that they are right in both modes.
//
// Colours are 0xAARRGGBB values.
#include <QColor>
#include <QImage>
#include <QSizeF>
#include <QString>

#include <array>
#include <cstdint>

namespace tq {

using AlphaColor = std::uint32_t;

enum class ThemeMode { tmDark, tmLight };

// The current mode: tmDark until LoadTheme runs. Main thread only.
ThemeMode CurrentThemeMode();
void SetThemeMode(ThemeMode mode);
inline bool IsLightTheme() { return CurrentThemeMode() == ThemeMode::tmLight; }

struct ThemePair {
    AlphaColor dark;   // designed colour (RGB only)
    AlphaColor light;  // light counterpart as designed (RGB only)
};
constexpr int kThemePairCount = 14;
extern const std::array<ThemePair, kThemePairCount> ThemePairs;

// R, G and B multiplied by a single-precision factor and rounded half to even; the
// alpha byte of the result is 0.
AlphaColor ScaleRGB(AlphaColor colour, float factor);
AlphaColor DarkenRGB(AlphaColor colour);    // ScaleRGB(colour, 0.9)
AlphaColor DarkenColor(AlphaColor colour);  // DarkenRGB with the colour's own alpha
// The light colour in use of pair i (scaled by 0.9, or 0.95 for the pair of 314158).
AlphaColor LightPairColor(int i);

// Name of the style resource of the current mode: "CORVANE_LIGHT" or "CORVANE_DARK".
QString ThemeStyleName();

// Plate colours: pair colours swap, translucent white <-> translucent black.
AlphaColor MapThemeColor(AlphaColor colour, bool toLight);
// Text colours: light greys become dark slate in the light theme and back.
AlphaColor MapTextColor(AlphaColor colour, bool toLight);

AlphaColor ThemeColor(AlphaColor colour);      // MapThemeColor for the current mode
AlphaColor ThemeTextColor(AlphaColor colour);  // MapTextColor for the current mode
// Light mode: the alpha of `colour` with D1D4DA; dark mode: `colour` unchanged.
AlphaColor ThemeFrameColor(AlphaColor colour);

// Sets the mode from the "theme" setting or, when that is empty, from the legacy
// file "theme.txt" beside the settings file. Light only for exactly "light" (after
// trimming and lower-casing).
void LoadTheme();
// Stores the current mode in the "theme" setting ("light" or "dark").
void SaveTheme();
// Full path of the legacy "theme.txt" (read, never written).
QString LegacyThemeFileName();

// Conversions between 0xAARRGGBB and QColor.
inline QColor ToQColor(AlphaColor c) { return QColor::fromRgba(c); }
inline AlphaColor FromQColor(const QColor& c) { return c.rgba(); }

// The signature is designed black. Dark mode shows it whitened: every pixel with
// alpha a > 0 becomes the premultiplied white pixel whose four bytes are all t[a],
// t[i] = Round(255 * (i / 255)^0.72). Light mode shows the design as it is.
const std::array<std::uint8_t, 256>& SignatureGammaTable();
QImage RecolorSignatureImage(const QImage& blackDesign, bool light);

// The word mark is designed for the dark bar: white letters and an accent part. Light
// mode shows the white (any unsaturated light pixel) as the light text colour 2A3744
// and the accent (any saturated pixel) as the deeper accent 0E7490, each pixel keeping
// its alpha; dark mode shows the design as it is.
QImage RecolorLogoImage(const QImage& design, bool light);

// The empty preview while no picture is loaded: `bitmap` is cleared to transparent and
// filled with a rounded rectangle in ThemeColor(FF314158) whose corner radii are 16
// display units converted to bitmap pixels (`displaySize` is the size the bitmap is
// shown at).
void PaintEmptyPreviewBg(QImage& bitmap, const QSizeF& displaySize);

} // namespace tq
