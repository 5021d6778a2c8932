/*
 * Checks the functions that write single script lines, first against their exact text and then by
 * parsing the lines and comparing the fields. Both tests run twice, with a point and with a comma
 * as the decimal sign of the default locale, which the fixture sets before and restores after each
 * run. Reading back also shows what a line loses: rounded digits and a tile value that has no
 * place in it.
 */
#include "scripting/script_line_writers.h"

#include "scripting/script_parser.h"

#include <QLocale>
#include <gtest/gtest.h>

#include <clocale>

namespace tq {
namespace {

// After a failed parse a default command is returned, so the caller's checks report wrong fields
// instead of reading past an empty list.
ScriptCommand ParseOne(const QString& line) {
    std::vector<ScriptCommand> commands;
    QStringList errors;
    EXPECT_TRUE(ParseScript({line}, commands, errors)) << line.toStdString() << ": " << errors.join('\n').toStdString();
    EXPECT_EQ(commands.size(), 1u) << line.toStdString();
    return commands.empty() ? ScriptCommand() : commands[0];
}

// Writers run with a comma-decimal locale in force: the lines must not change.
class ScriptLineWriters : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        if (GetParam()) {
            QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
            // Qt and the C library keep separate locales, so both are switched. If the system
            // lacks this locale, setlocale changes nothing and only the Qt half is tested.
            std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
        }
    }
    // Runs for both parameters. The locales belong to the whole process and would otherwise leak
    // into later tests.
    void TearDown() override {
        QLocale::setDefault(QLocale::c());
        std::setlocale(LC_NUMERIC, "C");
    }
};

TEST_P(ScriptLineWriters, LinesAsWritten) {
    struct Case {
        QString line;
        const char* expected;
    };
    // The name is empty, so "Waves" in the expected line must come from the kind. The last value,
    // 0.3, does not appear in the line.
    TruchetTileSet waves{QString(), tkWave, 3, 0.1f, 0.46f, 0, 1, 0, 0.3f};
    // The lines are built inside the test body, after SetUp has switched the locale. A negative or
    // NaN strength or scale reduces TEXTURE to the bare word and drops even its index, while FRAME
    // without a size keeps the index but loses the colour. A brush size of 40 is the default and
    // is left out. Scales keep two decimals (1.257 gives 1.26), font sizes one (10.26 gives 10.3).
    // The "%1" inside names must survive, which a careless chain of arg() calls would replace.
    const Case cases[] = {
        {ScriptEffectLine(301, 50, 60, 70, 80, 90), "EFFECT 301 50 60 70 80 90"},
        {ScriptBlendLine("before", 40, "multiply"), "BLEND before 40 multiply"},
        {ScriptBlendLine("b%1", 40, ""), "BLEND b%1 40"},
        {ScriptTextureLine(-1, 40, 1.5f), "TEXTURE 40 1.5"},
        {ScriptTextureLine(2, 40, 1), "TEXTURE #2 40 1"},
        {ScriptTextureLine(2, -1, 1), "TEXTURE"},
        {ScriptTextureLine(2, 40, -1), "TEXTURE"},
        {ScriptTextureLine(2, 40, std::nanf("")), "TEXTURE"},
        {ScriptTextureLine(-1, 40, 1.257f), "TEXTURE 40 1.26"},
        {ScriptFrameLine(-1, -1, "#FFFFFFFF"), "FRAME"},
        {ScriptFrameLine(3, 20, "#FF000000"), "FRAME #3 20 #FF000000"},
        {ScriptFrameLine(3, -1, "#FF000000"), "FRAME #3"},
        {ScriptBrushstrokesFrameLine(60, "", 40), "FRAME brushstrokes 60"},
        {ScriptBrushstrokesFrameLine(20, "#FFFFFFFF", 40), "FRAME brushstrokes 20 #FFFFFFFF"},
        {ScriptBrushstrokesFrameLine(60, "", 25), "FRAME brushstrokes 60 brush=25"},
        {ScriptTextLine("95%", "120", "Hello world"), "TEXT 95% 120 \"Hello world\""},
        {ScriptWatermarkLine("95%", "95%", "logo %1.png", 80), "WATERMARK 95% 95% \"logo %1.png\" alpha=80%"},
        {ScriptFontLine("Georgia", "italic", "#AAFFFFFF", 24), "FONT Georgia 24 italic #AAFFFFFF"},
        {ScriptFontLine("Open Sans", "", "", 10.26f), "FONT \"Open Sans\" 10.3"},
        {ScriptTruchetTileLine(waves), "TRUCHET_TILE Waves 3 10 46 0 100 0"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.line, QString::fromUtf8(c.expected));
}

TEST_P(ScriptLineWriters, LinesParseBack) {
    const ScriptCommand effect = ParseOne(ScriptEffectLine(301, 50, 60, 70, 80, 90));
    EXPECT_EQ(effect.EffectNumber, 301);
    EXPECT_EQ(effect.P5, 90);

    const ScriptCommand blend = ParseOne(ScriptBlendLine("before", 40, "difference"));
    EXPECT_EQ(blend.BlendSlot, QStringLiteral("before"));
    // The line says 40 percent; the parser stores a fraction. The watermark's alpha below stays a
    // percentage, 80.
    EXPECT_FLOAT_EQ(blend.BlendOpacity, 0.4f);
    EXPECT_EQ(blend.BlendMode, QPainter::CompositionMode_Difference);

    const ScriptCommand texture = ParseOne(ScriptTextureLine(2, 40, 1.257f));
    EXPECT_EQ(texture.TextureIndex, 2);
    EXPECT_EQ(texture.TextureStrength, 40);
    // The scale comes back as written, rounded to two decimals, not as the 1.257 passed in.
    EXPECT_FLOAT_EQ(texture.TextureScale, 1.26f);

    const ScriptCommand frame = ParseOne(ScriptFrameLine(3, 20, "#FF336699"));
    EXPECT_EQ(frame.FrameIndex, 3);
    EXPECT_EQ(frame.FrameSize, 20);
    EXPECT_EQ(frame.FrameColor, 0xFF336699u);

    const ScriptCommand brushFrame = ParseOne(ScriptBrushstrokesFrameLine(20, "#80FFFFFF", 40));
    EXPECT_EQ(brushFrame.FrameStyle, QStringLiteral("brushstrokes"));
    EXPECT_EQ(brushFrame.FrameSize, 20);
    EXPECT_EQ(brushFrame.FrameColor, 0x80FFFFFFu);
    EXPECT_EQ(brushFrame.FrameBrushSize, 40);
    // A brush size other than 40 is written out and must survive next to a colour of six digits.
    EXPECT_EQ(ParseOne(ScriptBrushstrokesFrameLine(60, "#000000", 25)).FrameBrushSize, 25);

    const ScriptCommand text = ParseOne(ScriptTextLine("95%", "120", "Hello world"));
    EXPECT_EQ(text.TextString, QStringLiteral("Hello world"));
    // The percent sign is kept as a flag beside the number, so "95%" and "120" can be mixed in one
    // line.
    EXPECT_TRUE(text.TextXPercent);
    EXPECT_FLOAT_EQ(text.TextY, 120);

    const ScriptCommand watermark = ParseOne(ScriptWatermarkLine("95%", "95%", "my logo.png", 80));
    EXPECT_EQ(watermark.WmPath, QStringLiteral("my logo.png"));
    EXPECT_FLOAT_EQ(watermark.WmAlpha, 80);

    const ScriptCommand font = ParseOne(ScriptFontLine("Open Sans", "bold", "#AAFFFFFF", 10.26f));
    EXPECT_EQ(font.FontName, QStringLiteral("Open Sans"));
    EXPECT_FLOAT_EQ(font.FontSize, 10.3f);
    EXPECT_EQ(font.FontStyleStr, QStringLiteral("bold"));
    EXPECT_EQ(font.FontColor, 0xAAFFFFFFu);

    // Weight, curvature, fill and jitter travel as whole percentages, so finer steps are lost on
    // the way.
    TruchetTileSet tile{QStringLiteral("Mine"), tkScale, 3, 0.125f, 0.46f, 0.5f, 1, 7, 0.3f};
    const ScriptCommand tileLine = ParseOne(ScriptTruchetTileLine(tile));
    EXPECT_EQ(tileLine.TruchetTile.Kind, tkScale);
    EXPECT_EQ(tileLine.TruchetTile.Bands, 3);
    EXPECT_FLOAT_EQ(tileLine.TruchetTile.Weight, 0.12f);  // 12.5 rounds to even
    EXPECT_FLOAT_EQ(tileLine.TruchetTile.Curvature, 0.46f);
    EXPECT_FLOAT_EQ(tileLine.TruchetTile.Fill, 0.5f);
    EXPECT_FLOAT_EQ(tileLine.TruchetTile.Jitter, 1.0f);
    EXPECT_EQ(tileLine.TruchetTile.Seed, 7);
    EXPECT_FLOAT_EQ(tileLine.TruchetTile.EdgeWeight, 0);  // not written
}

INSTANTIATE_TEST_SUITE_P(Locales, ScriptLineWriters, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             // The suffix becomes part of the test name, where GoogleTest accepts
                             // no blanks or punctuation such as hyphens.
                             return info.param ? std::string("CommaDecimal") : std::string("PointDecimal");
                         });

} // namespace
} // namespace tq
