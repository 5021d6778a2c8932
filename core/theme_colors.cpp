/*
 * Converts dark design colours and pictures to the theme in use, and loads and stores that theme.
 * The mode lives in one variable that LoadTheme and SetThemeMode write; ThemeColor, ThemeTextColor
 * and ThemeFrameColor read it, while the Map functions take the direction as an argument. Plate
 * colours go through ThemePairs, whose light side is scaled once into a cached table that serves
 * both directions of the lookup. The picture functions work on premultiplied ARGB pixels and
 * return a new image.
 */
#include "core/theme_colors.h"

#include "core/settings.h"
#include "gfx/rounding.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QPainterPath>
#include <QStringDecoder>

#include <algorithm>
#include <cmath>

namespace tq {

namespace {

ThemeMode g_themeMode = ThemeMode::tmDark;

constexpr AlphaColor kRgbMask = 0x00FFFFFFu;
constexpr AlphaColor kAlphaMask = 0xFF000000u;

constexpr AlphaColor kLightText = 0x2A3744;      // light-theme text for light greys
constexpr AlphaColor kLightTextMuted = 0x7A8699;  // light-theme text for mid greys
constexpr AlphaColor kDarkText = 0xD5D5D5;
constexpr AlphaColor kDarkTextMuted = 0xB5B5B5;

// The pair whose light colour is scaled less, so that it stays a touch brighter.
constexpr AlphaColor kSoftPairDark = 0x314158;

int Red(AlphaColor c) { return (c >> 16) & 0xFF; }
int Green(AlphaColor c) { return (c >> 8) & 0xFF; }
int Blue(AlphaColor c) { return c & 0xFF; }

// Trim as the settings files expect: every character up to the blank is cut off both ends.
QString TrimControls(const QString& s) {
    qsizetype b = 0, e = s.size();
    while (b < e && s[b].unicode() <= 0x20) ++b;
    while (e > b && s[e - 1].unicode() <= 0x20) --e;
    // A text of nothing but blanks ends with b equal to e and gives an empty string, which
    // LoadTheme takes as "not set".
    return s.mid(b, e - b);
}

// Whole text of a small file: a UTF-8 or UTF-16 byte-order mark selects that
// encoding, otherwise UTF-8. A file too large to hold one word gives no text, so that
// a stray huge file cannot stall the start.
QString ReadWholeText(const QString& path) {
    constexpr qint64 kMaxBytes = 64 * 1024;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || f.size() > kMaxBytes) return QString();
    const QByteArray data = f.read(kMaxBytes);
    auto enc = QStringConverter::encodingForData(data);
    QStringDecoder decoder(enc.value_or(QStringConverter::Utf8));
    QString text = decoder(data);
    // A mark left at the front is above the blank, so TrimControls would keep it and the word
    // "light" would no longer match.
    if (!text.isEmpty() && text[0] == QChar(0xFEFF)) text.remove(0, 1);
    return text;
}

std::array<AlphaColor, kThemePairCount> ComputeLightInUse() {
    std::array<AlphaColor, kThemePairCount> out{};
    for (int i = 0; i < kThemePairCount; ++i) {
        // The softer factor also keeps the pair distinct: FEFFFF becomes F1F2F2 at 0.95, but at
        // 0.9 it would become E5E5E5, the same as the scaled FFFFFF of the pair 1F2937, and the
        // way back to dark would pick that pair instead.
        const float factor = ThemePairs[i].dark == kSoftPairDark ? 0.95f : 0.9f;
        out[i] = ScaleRGB(ThemePairs[i].light, factor);
    }
    return out;
}

const std::array<AlphaColor, kThemePairCount>& LightInUse() {
    // Computed on the first call and constant from then on; a changed pair or factor therefore
    // alters both mapping directions together.
    static const std::array<AlphaColor, kThemePairCount> table = ComputeLightInUse();
    return table;
}

} // namespace

const std::array<ThemePair, kThemePairCount> ThemePairs = {{
    {0x111827, 0xE8ECF2},
    {0x0C1624, 0xE2E7EF},
    {0x06121E, 0xDCE2EB},
    {0x1F2937, 0xFFFFFF},
    {0x1E2A3C, 0xF7FAFD},
    {0x314158, 0xFEFFFF},
    {0x2D3B51, 0xF4F7FA},
    {0x415168, 0xF1F5F9},
    {0x374151, 0xDCE3EB},
    {0x4B5563, 0x9AA7B8},
    {0x999999, 0xBCC6D2},
    {0x545F72, 0xD7DFEA},
    {0x7E7D83, 0xE2E8F0},
    {0xAAAAAA, 0x94A3B8},
}};

ThemeMode CurrentThemeMode() { return g_themeMode; }
void SetThemeMode(ThemeMode mode) { g_themeMode = mode; }

AlphaColor ScaleRGB(AlphaColor colour, float factor) {
    // The product is formed in double from the single-precision factor, so 0.9 acts
    // as 0.89999998: 255 * 0.9 is 229.49999 and rounds to 229 (a float product
    // would round up to 229.5 and then to 230).
    const double f = static_cast<double>(factor);
    auto scale = [f](int channel) {
        return static_cast<AlphaColor>(ClampByte(RoundI(channel * f)));
    };
    return (scale(Red(colour)) << 16) | (scale(Green(colour)) << 8) | scale(Blue(colour));
}

AlphaColor DarkenRGB(AlphaColor colour) { return ScaleRGB(colour, 0.9f); }

AlphaColor DarkenColor(AlphaColor colour) {
    // The OR needs no mask because ScaleRGB leaves the alpha byte 0.
    return (colour & kAlphaMask) | DarkenRGB(colour);
}

AlphaColor LightPairColor(int i) {
    if (i < 0 || i >= kThemePairCount) return 0;
    return LightInUse()[i];
}

QString ThemeStyleName() {
    return CurrentThemeMode() == ThemeMode::tmLight ? QStringLiteral("CORVANE_LIGHT")
                                              : QStringLiteral("CORVANE_DARK");
}

AlphaColor MapThemeColor(AlphaColor colour, bool toLight) {
    const AlphaColor rgb = colour & kRgbMask;
    const AlphaColor alpha = colour & kAlphaMask;
    // Fully transparent and fully opaque colours are excluded here, so opaque white and a plain
    // RGB value of FFFFFF are not turned black.
    const bool translucent = alpha != 0 && alpha != kAlphaMask;
    if (toLight) {
        // The pair match ignores alpha and carries it over: FF1F2937 becomes FFE5E5E5, and a plain
        // 1F2937 becomes 00E5E5E5.
        for (int i = 0; i < kThemePairCount; ++i)
            if (rgb == ThemePairs[i].dark) return alpha | LightInUse()[i];
        // White with its RGB bits dropped is black at the same alpha: 40FFFFFF becomes 40000000.
        if (translucent && rgb == 0xFFFFFF) return alpha;
        return colour;
    }
    // Compares with the scaled colours, not the designed ones: E5E5E5 leads back to 1F2937, while
    // an opaque FFFFFF matches no pair and stays.
    for (int i = 0; i < kThemePairCount; ++i)
        if (rgb == LightInUse()[i]) return alpha | ThemePairs[i].dark;
    if (translucent && rgb == 0) return alpha | 0xFFFFFF;
    return colour;
}

AlphaColor MapTextColor(AlphaColor colour, bool toLight) {
    const AlphaColor rgb = colour & kRgbMask;
    const AlphaColor alpha = colour & kAlphaMask;
    if (!toLight) {
        // Only the two light-theme text colours are mapped back. Many greys share each of them, so
        // the way back is not exact: E0E0E0 becomes 2A3744 and returns as D5D5D5.
        if (rgb == kLightText) return alpha | kDarkText;
        if (rgb == kLightTextMuted) return alpha | kDarkTextMuted;
        return colour;
    }
    if (alpha == 0 || rgb == kLightText || rgb == kLightTextMuted) return colour;
    const int r = Red(colour), g = Green(colour), b = Blue(colour);
    if (std::max({r, g, b}) - std::min({r, g, b}) > 40) return colour;  // coloured text
    // The weights add up to 100, so a pure grey has its own value as luma: C3 (195) becomes the
    // main text colour, C2 (194) down to 8C (140) the muted one, and anything darker stays.
    const int luma = (59 * g + 30 * r + 11 * b) / 100;
    if (luma > 194) return alpha | kLightText;
    if (luma >= 140) return alpha | kLightTextMuted;
    return colour;
}

AlphaColor ThemeColor(AlphaColor colour) { return MapThemeColor(colour, IsLightTheme()); }
AlphaColor ThemeTextColor(AlphaColor colour) { return MapTextColor(colour, IsLightTheme()); }

AlphaColor ThemeFrameColor(AlphaColor colour) {
    if (!IsLightTheme()) return colour;
    // E8ECF2 is the light side of the first pair, so the frame has the same RGB as
    // LightPairColor(0).
    return (colour & kAlphaMask) | DarkenRGB(0xE8ECF2);
}

QString LegacyThemeFileName() {
    return QDir(SettingsFolder()).filePath(QStringLiteral("theme.txt"));
}

void LoadTheme() {
    // Dark is set first, so a missing or unknown value ends in dark even when the mode was light
    // before the call.
    g_themeMode = ThemeMode::tmDark;
    QString s = TrimControls(GetSetting(QStringLiteral("theme"), QString())).toLower();
    // Any non-empty setting wins, even an unknown word; the legacy file is consulted only when
    // nothing is left after trimming.
    if (s.isEmpty()) {
        const QString legacy = LegacyThemeFileName();
        if (QFile::exists(legacy)) s = TrimControls(ReadWholeText(legacy)).toLower();
    }
    if (s == QLatin1String("light")) g_themeMode = ThemeMode::tmLight;
}

void SaveTheme() {
    // Dark is written out as a word too: an empty setting would let a legacy file holding "light"
    // decide at the next load.
    SetSetting(QStringLiteral("theme"),
               IsLightTheme() ? QStringLiteral("light") : QStringLiteral("dark"));
}

const std::array<std::uint8_t, 256>& SignatureGammaTable() {
    static const std::array<std::uint8_t, 256> table = [] {
        std::array<std::uint8_t, 256> t{};
        // An exponent below 1 lifts partial coverage and keeps both ends: 0 stays 0, 128 becomes
        // 155, 255 stays 255.
        for (int i = 0; i < 256; ++i)
            t[i] = ClampByte(RoundI(255.0 * std::pow(i / 255.0, 0.72)));
        return t;
    }();
    return table;
}

QImage RecolorSignatureImage(const QImage& blackDesign, bool light) {
    if (blackDesign.isNull()) return QImage();
    QImage out = blackDesign.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (light || out.isNull()) return out;
    const auto& t = SignatureGammaTable();
    for (int y = 0; y < out.height(); ++y) {
        // The non-const scanLine detaches the image, so the caller's picture stays untouched even
        // if the conversion shared its pixels.
        auto* row = reinterpret_cast<std::uint32_t*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const std::uint32_t a = row[x] >> 24;
            if (a == 0) continue;
            const std::uint32_t v = t[a];
            // Only the alpha of the design counts. Premultiplied white has every channel equal to
            // its alpha, so alpha 128 gives 9B9B9B9B.
            row[x] = (v << 24) | (v << 16) | (v << 8) | v;
        }
    }
    return out;
}

QImage RecolorLogoImage(const QImage& design, bool light) {
    if (design.isNull()) return QImage();
    QImage out = design.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (!light || out.isNull()) return out;
    for (int y = 0; y < out.height(); ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const std::uint32_t a = row[x] >> 24;
            if (a == 0) continue;
            const std::uint32_t r = (row[x] >> 16) & 0xFF, g = (row[x] >> 8) & 0xFF, b = row[x] & 0xFF;
            // Saturation on the premultiplied bytes: the spread against the largest.
            const std::uint32_t hi = std::max({r, g, b}), lo = std::min({r, g, b});
            // Premultiplying scales the spread and the largest byte alike, so the test hardly
            // depends on alpha. With a largest byte of 200, a smallest of 140 is accent (240 >
            // 200) and 160 is not (160 < 200).
            const bool accent = hi > 0 && (hi - lo) * 4 > hi;
            const std::uint32_t ink = accent ? 0x0E7490u : 0x2A3744u;
            // Adding 127 rounds to the nearest byte: 55 at alpha 128 is 27.6 and is stored as 28.
            // No channel can exceed the alpha, as the premultiplied format requires.
            auto premul = [a](std::uint32_t c) { return (c * a + 127) / 255; };
            row[x] = (a << 24) | (premul((ink >> 16) & 0xFF) << 16) | (premul((ink >> 8) & 0xFF) << 8) |
                     premul(ink & 0xFF);
        }
    }
    return out;
}

void PaintEmptyPreviewBg(QImage& bitmap, const QSizeF& displaySize) {
    if (bitmap.isNull()) return;
    // Clears old pixels first, because the rounded rectangle leaves the corners unpainted.
    bitmap.fill(Qt::transparent);
    // Each axis has its own scale, so corners look round even if the bitmap is shown stretched:
    // 600 pixels shown at 300 units give a radius of 32. Without a positive display size, 16
    // pixels are used.
    const double rx = displaySize.width() > 0 ? 16.0 * bitmap.width() / displaySize.width() : 16.0;
    const double ry = displaySize.height() > 0 ? 16.0 * bitmap.height() / displaySize.height() : 16.0;
    QPainter p(&bitmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(ToQColor(ThemeColor(0xFF314158)));
    p.drawRoundedRect(QRectF(0, 0, bitmap.width(), bitmap.height()), rx, ry, Qt::AbsoluteSize);
}

} // namespace tq
