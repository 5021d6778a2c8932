#include "core/theme_colors.h"

#include "core/settings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tq {
namespace {

// The table as designed: dark colour, light colour, light colour in use.
struct PairRow {
    AlphaColor dark, light, inUse;
};
constexpr PairRow kPairTable[kThemePairCount] = {
    {0x111827, 0xE8ECF2, 0xD1D4DA}, {0x0C1624, 0xE2E7EF, 0xCBD0D7}, {0x06121E, 0xDCE2EB, 0xC6CBD3},
    {0x1F2937, 0xFFFFFF, 0xE5E5E5}, {0x1E2A3C, 0xF7FAFD, 0xDEE1E4}, {0x314158, 0xFEFFFF, 0xF1F2F2},
    {0x2D3B51, 0xF4F7FA, 0xDCDEE1}, {0x415168, 0xF1F5F9, 0xD9DCE0}, {0x374151, 0xDCE3EB, 0xC6CCD3},
    {0x4B5563, 0x9AA7B8, 0x8B96A6}, {0x999999, 0xBCC6D2, 0xA9B2BD}, {0x545F72, 0xD7DFEA, 0xC1C9D3},
    {0x7E7D83, 0xE2E8F0, 0xCBD1D8}, {0xAAAAAA, 0x94A3B8, 0x8593A6},
};

class ThemeModeGuard : public testing::Test {
protected:
    void TearDown() override { SetThemeMode(ThemeMode::tmDark); }
};

TEST(ThemeColors, ScaleRgbUsesSinglePrecisionFactorAndHalfEvenRounding) {
    // 255 * 0.89999998 = 229.49999 -> 229, not 230.
    EXPECT_EQ(ScaleRGB(0xFFFFFFFF, 0.9f), 0x00E5E5E5u);
    EXPECT_EQ(DarkenRGB(0x80FFFFFF), 0x00E5E5E5u);
    // 254 * 0.94999999 = 241.3 -> 241; 255 * 0.95 = 242.25 -> 242.
    EXPECT_EQ(ScaleRGB(0xFEFFFF, 0.95f), 0xF1F2F2u);
    // Exact halves go to the even neighbour: 5 * 0.5 = 2.5 -> 2, 3 * 0.5 = 1.5 -> 2.
    EXPECT_EQ(ScaleRGB(0x050301, 0.5f), 0x020200u);
    EXPECT_EQ(DarkenColor(0x80FFFFFF), 0x80E5E5E5u);
}

TEST(ThemeColors, PairTableAndLightColoursInUse) {
    for (int i = 0; i < kThemePairCount; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(ThemePairs[i].dark, kPairTable[i].dark);
        EXPECT_EQ(ThemePairs[i].light, kPairTable[i].light);
        EXPECT_EQ(LightPairColor(i), kPairTable[i].inUse);
    }
    // No light colour in use is also a dark colour: the round trip cannot be ambiguous.
    for (const auto& a : kPairTable)
        for (const auto& b : kPairTable) EXPECT_NE(a.inUse, b.dark);
}

TEST(ThemeColors, EveryPairMapsDarkToLightAndBackWithAlphaKept) {
    for (const auto& row : kPairTable) {
        for (AlphaColor alpha : {0xFF000000u, 0xF0000000u, 0x14000000u}) {
            const AlphaColor dark = alpha | row.dark;
            const AlphaColor light = MapThemeColor(dark, true);
            EXPECT_EQ(light, alpha | row.inUse) << std::hex << dark;
            EXPECT_EQ(MapThemeColor(light, false), dark) << std::hex << dark;
            // Mapping twice in the same direction changes nothing more.
            EXPECT_EQ(MapThemeColor(light, true), light);
            EXPECT_EQ(MapThemeColor(dark, false), dark);
        }
    }
}

TEST(ThemeColors, MapThemeColorOutsideThePairs) {
    struct Case {
        AlphaColor in;
        bool toLight;
        AlphaColor out;
    };
    const Case cases[] = {
        {0xFFFFFFFF, true, 0xFFFFFFFF},   // opaque white: no pair, not translucent
        {0x80FFFFFF, true, 0x80000000},   // translucent white becomes translucent black
        {0x80000000, false, 0x80FFFFFF},  // and back
        {0x00FFFFFF, true, 0x00FFFFFF},   // fully transparent is not translucent
        {0xFF000000, false, 0xFF000000},  // opaque black stays
        {0xFF61B9D2, true, 0xFF61B9D2},   // accent colour
        {0xFF61B9D2, false, 0xFF61B9D2},
        {0xFF111827, false, 0xFF111827},  // a dark colour mapped to dark stays
    };
    for (const auto& c : cases)
        EXPECT_EQ(MapThemeColor(c.in, c.toLight), c.out) << std::hex << c.in << " toLight=" << c.toLight;
}

TEST(ThemeColors, MapTextColor) {
    struct Case {
        AlphaColor in;
        bool toLight;
        AlphaColor out;
    };
    const Case cases[] = {
        {0xFFD5D5D5, true, 0xFF2A3744},   // light grey text
        {0x80D5D5D5, true, 0x802A3744},   // alpha kept
        {0xFF9CA3AF, true, 0xFF7A8699},   // luma 162, spread 19
        {0xFF808080, true, 0xFF808080},   // luma 128: darker greys stay
        {0xFF61B9D2, true, 0xFF61B9D2},   // spread 113: coloured text stays
        {0x00D5D5D5, true, 0x00D5D5D5},   // invisible text stays
        {0xFF2A3744, true, 0xFF2A3744},   // already light-theme text
        {0xFF7A8699, true, 0xFF7A8699},
        {0xFFC3C3C3, true, 0xFF2A3744},   // luma 195
        {0xFFC2C2C2, true, 0xFF7A8699},   // luma 194
        {0xFF8C8C8C, true, 0xFF7A8699},   // luma 140
        {0xFF8B8B8B, true, 0xFF8B8B8B},   // luma 139
        {0xFFC8C8F0, true, 0xFF2A3744},   // spread 40 still counts as grey
        {0xFFC8C8F1, true, 0xFFC8C8F1},   // spread 41 is coloured
        {0xFF2A3744, false, 0xFFD5D5D5},
        {0x402A3744, false, 0x40D5D5D5},
        {0xFF7A8699, false, 0xFFB5B5B5},
        {0xFFD5D5D5, false, 0xFFD5D5D5},
        {0xFF123456, false, 0xFF123456},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MapTextColor(c.in, c.toLight), c.out) << std::hex << c.in << " toLight=" << c.toLight;
    // A grey text that is not one of the designed ones comes back as the muted grey.
    EXPECT_EQ(MapTextColor(MapTextColor(0xFFB0B0B0, true), false), 0xFFB5B5B5u);
}

TEST_F(ThemeModeGuard, CurrentModeHelpers) {
    SetThemeMode(ThemeMode::tmDark);
    EXPECT_EQ(ThemeColor(0xFF314158), 0xFF314158u);
    EXPECT_EQ(ThemeTextColor(0xFFD5D5D5), 0xFFD5D5D5u);
    EXPECT_EQ(ThemeFrameColor(0xF0314158), 0xF0314158u);
    EXPECT_EQ(ThemeStyleName(), QStringLiteral("CORVANE_DARK"));

    SetThemeMode(ThemeMode::tmLight);
    EXPECT_EQ(ThemeColor(0xFF314158), 0xFFF1F2F2u);
    EXPECT_EQ(ThemeTextColor(0xFFD5D5D5), 0xFF2A3744u);
    EXPECT_EQ(ThemeFrameColor(0xF0314158), 0xF0D1D4DAu);
    EXPECT_EQ(ThemeStyleName(), QStringLiteral("CORVANE_LIGHT"));
}

class ThemeStore : public ThemeModeGuard {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp_.isValid());
        SetSettingsBaseFolderForTesting(tmp_.path());
        ASSERT_TRUE(QDir().mkpath(SettingsFolder()));
    }
    void WriteLegacy(const QByteArray& bytes) {
        QFile f(LegacyThemeFileName());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QTemporaryDir tmp_;
};

TEST_F(ThemeStore, LegacyFileLivesBesideTheSettings) {
    EXPECT_EQ(LegacyThemeFileName(), QDir(SettingsFolder()).filePath("theme.txt"));
}

TEST_F(ThemeStore, LoadThemeVariants) {
    struct Case {
        const char* setting;  // nullptr: absent
        const char* legacy;   // nullptr: no legacy file
        ThemeMode expected;
    };
    const Case cases[] = {
        {nullptr, nullptr, ThemeMode::tmDark},
        {"light", nullptr, ThemeMode::tmLight},
        {"  Light \t", nullptr, ThemeMode::tmLight},
        {"LIGHT", nullptr, ThemeMode::tmLight},
        {"white", nullptr, ThemeMode::tmDark},
        {"lights", nullptr, ThemeMode::tmDark},
        {"dark", nullptr, ThemeMode::tmDark},
        {nullptr, "light", ThemeMode::tmLight},
        {nullptr, "\xEF\xBB\xBF Light\r\n", ThemeMode::tmLight},  // byte-order mark, CR LF
        {nullptr, "light\nsecond line", ThemeMode::tmDark},      // whole text must be "light"
        {nullptr, "dark", ThemeMode::tmDark},
        {"dark", "light", ThemeMode::tmDark},  // the setting wins over the legacy file
        {"   ", "light", ThemeMode::tmLight},  // a blank setting counts as empty
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "setting=" << (c.setting ? c.setting : "<none>")
                                        << " legacy=" << (c.legacy ? c.legacy : "<none>"));
        SetSetting("theme", c.setting ? QString::fromUtf8(c.setting) : QString());
        QFile::remove(LegacyThemeFileName());
        if (c.legacy) WriteLegacy(c.legacy);
        // LoadTheme starts from dark whatever the mode was.
        SetThemeMode(c.expected == ThemeMode::tmDark ? ThemeMode::tmLight : ThemeMode::tmDark);
        LoadTheme();
        EXPECT_EQ(CurrentThemeMode(), c.expected);
    }

    // A legacy file in UTF-16 with its byte-order mark.
    SetSetting("theme", QString());
    WriteLegacy(QByteArray("\xFF\xFEL\0i\0g\0h\0t\0\n\0", 14));
    LoadTheme();
    EXPECT_EQ(CurrentThemeMode(), ThemeMode::tmLight);
}

TEST_F(ThemeStore, LegacyLightIsCarriedIntoTheSettingAndTheFileIsLeftAlone) {
    SetSetting("theme", QString());
    WriteLegacy("light");
    LoadTheme();
    ASSERT_EQ(CurrentThemeMode(), ThemeMode::tmLight);
    SaveTheme();
    EXPECT_EQ(GetSetting("theme", "?"), QStringLiteral("light"));
    QFile f(LegacyThemeFileName());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("light"));

    SetThemeMode(ThemeMode::tmDark);
    SaveTheme();
    EXPECT_EQ(GetSetting("theme", "?"), QStringLiteral("dark"));
    LoadTheme();
    EXPECT_EQ(CurrentThemeMode(), ThemeMode::tmDark);
}

TEST(ThemeSignature, GammaTable) {
    const auto& t = SignatureGammaTable();
    EXPECT_EQ(t[0], 0);
    EXPECT_EQ(t[255], 255);
    for (int i = 1; i < 256; ++i) EXPECT_GE(t[i], t[i - 1]);
    // The curve lifts faint edges: 255 * (64/255)^0.72 = 94.25, 255 * (128/255)^0.72 = 155.24.
    EXPECT_EQ(t[64], 94);
    EXPECT_EQ(t[128], 155);
}

TEST(ThemeSignature, DarkModeWhitensWithLiftedAlphaLightModeKeepsTheDesign) {
    QImage black(3, 1, QImage::Format_ARGB32_Premultiplied);
    black.setPixel(0, 0, 0x00000000);
    black.setPixel(1, 0, 0x40000000);  // faint black edge
    black.setPixel(2, 0, 0xFF000000);
    const QImage dark = RecolorSignatureImage(black, false);
    ASSERT_EQ(dark.format(), QImage::Format_ARGB32_Premultiplied);
    const auto& t = SignatureGammaTable();
    const auto* px = reinterpret_cast<const uint32_t*>(dark.constScanLine(0));
    EXPECT_EQ(px[0], 0u);
    const uint32_t v = t[0x40];
    EXPECT_EQ(px[1], (v << 24) | (v << 16) | (v << 8) | v);
    EXPECT_EQ(px[2], 0xFFFFFFFFu);

    const QImage light = RecolorSignatureImage(black, true);
    EXPECT_EQ(light, black);
    // The design itself is never touched.
    EXPECT_EQ(black.pixel(2, 0), 0xFF000000u);
}

TEST(ThemeLogo, LightModeInksTheWhiteLettersAndDeepensTheAccent) {
    QImage design(5, 1, QImage::Format_ARGB32_Premultiplied);
    design.setPixel(0, 0, 0x00000000);  // ground
    design.setPixel(1, 0, 0xFFFFFFFF);  // white letter
    design.setPixel(2, 0, 0x80808080);  // half-covered white edge
    design.setPixel(3, 0, 0xFF61B9D2);  // accent
    design.setPixel(4, 0, 0x80306869);  // half-covered accent edge (61,B9,D2 at alpha 128, rounded)
    const QImage light = RecolorLogoImage(design, true);
    const auto* px = reinterpret_cast<const uint32_t*>(light.constScanLine(0));
    EXPECT_EQ(px[0], 0u);
    EXPECT_EQ(px[1], 0xFF2A3744u);
    // 2A,37,44 at alpha 128: (42*128+127)/255 = 21, (55*128+127)/255 = 28, (68*128+127)/255 = 34.
    EXPECT_EQ(px[2], 0x80151C22u);
    EXPECT_EQ(px[3], 0xFF0E7490u);
    // 0E,74,90 at alpha 128: 7, 58, 72.
    EXPECT_EQ(px[4], 0x80073A48u);
    // Dark mode shows the design; the design itself is never touched.
    EXPECT_EQ(RecolorLogoImage(design, false), design);
    EXPECT_EQ(design.pixel(1, 0), 0xFFFFFFFFu);
}

TEST_F(ThemeModeGuard, EmptyPreviewBackgroundFollowsThemeAndScalesItsCorners) {
    for (ThemeMode mode : {ThemeMode::tmDark, ThemeMode::tmLight}) {
        SetThemeMode(mode);
        QImage bmp(100, 100, QImage::Format_ARGB32_Premultiplied);
        bmp.fill(Qt::red);
        PaintEmptyPreviewBg(bmp, QSizeF(100, 100));  // radius 16 pixels
        EXPECT_EQ(bmp.pixel(50, 50), ThemeColor(0xFF314158));
        EXPECT_EQ(qAlpha(bmp.pixel(0, 0)), 0);
        EXPECT_EQ(bmp.pixel(8, 8), ThemeColor(0xFF314158));

        PaintEmptyPreviewBg(bmp, QSizeF(50, 50));  // shown at half size: radius 32 pixels
        EXPECT_EQ(qAlpha(bmp.pixel(8, 8)), 0);
        EXPECT_EQ(bmp.pixel(50, 50), ThemeColor(0xFF314158));
    }
}

} // namespace
} // namespace tq
