/*
 * Checks how the insert buttons of the script editor produce their lines and where a line lands in
 * the text. The line builders read one state object that the tests change step by step, so values
 * set earlier stay in force and also show which of them a builder ignores. The placement function
 * takes lines and a caret and returns both anew, which lets one result feed the next insert. Many
 * generated lines are passed to the real parser as a cross-check.
 */
#include "scripting/script_insert_lines.h"
#include "scripting/script_insert_placement.h"

#include "scripting/script_parser.h"

#include <gtest/gtest.h>

namespace tq {
namespace {

// Comparing the counts makes this stricter than a parse without errors: a blank or comment line
// yields no command and would fail here.
bool Parses(const QStringList& lines) {
    std::vector<ScriptCommand> commands;
    QStringList errors;
    return ParseScript(lines, commands, errors) && commands.size() == size_t(lines.size());
}

TEST(ScriptInsertPlacement, WhereTheLineGoes) {
    struct Case {
        const char* what;
        QStringList lines;
        // Counted from 0, so caret 1 in a text of one line already lies beyond its end.
        int caret;
        QStringList expected;
        int caretLine;
    };
    const Case cases[] = {
        {"blank line replaced", {"RESET", "", "SWAP"}, 1, {"RESET", "SAVE myslot", "SWAP"}, 1},
        {"blanks only count as blank", {"RESET", "   ", "SWAP"}, 1, {"RESET", "SAVE myslot", "SWAP"}, 1},
        {"below a non-blank line", {"RESET", "SWAP"}, 0, {"RESET", "SAVE myslot", "SWAP"}, 1},
        {"below the last line", {"RESET"}, 0, {"RESET", "SAVE myslot"}, 1},
        {"empty text", {}, 0, {"SAVE myslot"}, 0},
        {"caret beyond the last line", {"RESET"}, 1, {"RESET", "SAVE myslot"}, 1},
    };
    for (const Case& c : cases) {
        const ScriptInsertPlacement p = InsertScriptLine(c.lines, c.caret, QStringLiteral("SAVE myslot"));
        EXPECT_EQ(p.Lines, c.expected) << c.what;
        EXPECT_EQ(p.CaretLine, c.caretLine) << c.what;
        // The caret ends behind the inserted text; "SAVE myslot" has 11 characters.
        EXPECT_EQ(p.CaretColumn, 11) << c.what;
    }
}

TEST(ScriptInsertPlacement, ConsecutiveInsertsComeOutOneBelowTheOther) {
    ScriptInsertPlacement p = InsertScriptLine({"RESET", "", "TEXTURE"}, 1, "LUT_EMBEDDED HDR");
    p = InsertScriptLine(p.Lines, p.CaretLine, "EFFECT 404 1 2 3 4 5");
    EXPECT_EQ(p.Lines, (QStringList{"RESET", "LUT_EMBEDDED HDR", "EFFECT 404 1 2 3 4 5", "TEXTURE"}));
    EXPECT_EQ(p.CaretLine, 2);
}

TEST(ScriptInsertLines, EffectButton) {
    ScriptInsertState none;
    // A state nobody has touched still gives a complete line, with effect 100 and every parameter
    // at 50.
    EXPECT_EQ(InsertEffectLines(none), QStringList{"EFFECT 100 50 50 50 50 50"});

    ScriptInsertState s;
    s.EffectNumber = 300;
    const int params[5] = {30, 40, 41, 100, 0};
    std::copy_n(params, 5, s.P);
    EXPECT_EQ(InsertEffectLines(s), QStringList{"EFFECT 300 30 40 41 100 0"});

    s.EffectNumber = 404;
    // Both a path and a name are set, and the path wins. Its blank makes the quotes necessary; the
    // path without one further down is written bare.
    s.LutFilePath = "/home/me/My LUTs/warm.cube";
    s.LutName = "HDR";
    EXPECT_EQ(InsertEffectLines(s),
              (QStringList{"LUT_FILE \"/home/me/My LUTs/warm.cube\"", "EFFECT 404 30 40 41 100 0"}));
    s.LutFilePath = "/luts/warm.cube";
    EXPECT_EQ(InsertEffectLines(s).first(), "LUT_FILE /luts/warm.cube");
    s.LutFilePath.clear();
    EXPECT_EQ(InsertEffectLines(s).first(), "LUT_EMBEDDED HDR");
    // With neither path nor name the line carries a placeholder path for the user to replace.
    s.LutName.clear();
    EXPECT_EQ(InsertEffectLines(s).first(), "LUT_FILE C:\\path\\to\\your.cube");

    s.EffectNumber = 504;
    // The LUT fields play no part for this effect number.
    EXPECT_EQ(InsertEffectLines(s), QStringList{"EFFECT 504 30 40 41 100 0"});  // no stored tile
    s.TruchetValid = true;
    s.TruchetTile.Kind = tkArc;
    s.TruchetTile.Bands = 2;
    // The fractions are written as whole percentages: 0.12 becomes 12, 0.46 becomes 46 and a
    // jitter of 1 becomes 100. The seed is written as it is.
    s.TruchetTile.Weight = 0.12f;
    s.TruchetTile.Curvature = 0.46f;
    s.TruchetTile.Fill = 0;
    s.TruchetTile.Jitter = 1;
    s.TruchetTile.Seed = 7;
    EXPECT_EQ(InsertEffectLines(s), (QStringList{"TRUCHET_TILE Arcs 2 12 46 0 100 7", "EFFECT 504 30 40 41 100 0"}));

    // The tile is still valid in the state, yet no TRUCHET_TILE line appears: the effect number
    // decides which companion line precedes the effect.
    s.EffectNumber = 406;
    EXPECT_EQ(InsertEffectLines(s), (QStringList{"PALETTE_EMBEDDED", "EFFECT 406 30 40 41 100 0"}));
    s.PaletteRefPath = "/pictures/sun set.jpg";
    EXPECT_EQ(InsertEffectLines(s), (QStringList{"PALETTE_FILE \"/pictures/sun set.jpg\"", "EFFECT 406 30 40 41 100 0"}));
    EXPECT_TRUE(Parses(InsertEffectLines(s)));
}

TEST(ScriptInsertLines, TextureAndFrames) {
    ScriptInsertState s;
    // Unset values give the bare commands, except that the brushstroke frame always names a width,
    // 60 by default.
    EXPECT_EQ(InsertTextureLine(s), "TEXTURE");
    EXPECT_EQ(InsertFrameLine(s), "FRAME");
    EXPECT_EQ(InsertBrushstrokesFrameLine(s), "FRAME brushstrokes 60");
    s.TextureStrength = 30;
    s.TextureScale = 1.25f;
    s.TextureNumber = 2;
    EXPECT_EQ(InsertTextureLine(s), "TEXTURE #2 30 1.25");
    // A whole scale is written without a decimal point.
    s.TextureScale = 1.0f;
    EXPECT_EQ(InsertTextureLine(s), "TEXTURE #2 30 1");
    // A number of -1 drops only the "#N" part; strength and scale stay.
    s.TextureNumber = -1;
    EXPECT_EQ(InsertTextureLine(s), "TEXTURE 30 1");
    s.FrameSize = 20;
    s.FrameColor = 0xFFF5F0E6u;
    s.FrameNumber = 3;
    EXPECT_EQ(InsertFrameLine(s), "FRAME #3 20 #FFF5F0E6");
    s.FrameNumber = -1;
    // The digits come out in upper case and the alpha of 80 is kept.
    s.FrameColor = 0x80ab00cdu;
    EXPECT_EQ(InsertFrameLine(s), "FRAME 20 #80AB00CD");
    EXPECT_EQ(InsertBrushstrokesFrameLine(s), "FRAME brushstrokes 20 #80AB00CD");
    EXPECT_TRUE(Parses({InsertTextureLine(s), InsertFrameLine(s), InsertBrushstrokesFrameLine(s)}));
}

TEST(ScriptInsertLines, WatermarkOnlyWithAChosenFile) {
    EXPECT_TRUE(InsertWatermarkLines(QString()).isEmpty());  // the dialog was cancelled
    EXPECT_EQ(InsertWatermarkLines("/logos/my logo.png"),
              QStringList{"WATERMARK 99% 99% \"/logos/my logo.png\" alpha=100%"});
    EXPECT_TRUE(Parses(InsertWatermarkLines("/logos/my logo.png")));
}

TEST(ScriptInsertLines, ButtonsInOrderWithTheirFixedLines) {
    QStringList captions, fixed;
    for (const ScriptInsertButton& b : ScriptInsertButtons()) {
        captions << QString::fromUtf8(b.Caption);
        // Hint and Fixed are dereferenced here, so an entry without one needs an empty string, not
        // a null pointer.
        if (*b.Fixed) fixed << QString::fromUtf8(b.Fixed);
        // An entry without a hint is a group heading such as SLOTS and must be in capitals.
        if (!*b.Hint) {
            EXPECT_EQ(QString::fromUtf8(b.Caption), QString::fromUtf8(b.Caption).toUpper());
        }
    }
    EXPECT_EQ(captions, (QStringList{"EFFECT", "Effect (current)", "Blend", "SLOTS", "Save", "Load", "Swap", "CANVAS",
                                     "Reset", "Clear", "Do not clear", "Resize", "FINALIZE", "Texture", "Frame",
                                     "Frame (brushstrokes)", "Text", "Watermark", "Font"}));
    EXPECT_EQ(fixed, (QStringList{"BLEND myslot 50 normal", "SAVE myslot", "LOAD myslot", "SWAP", "RESET", "CLEAR",
                                  "NOCLEAR", "RESIZE 1920 1080", "TEXT 50% 50% \"Tintoramique\"",
                                  "FONT Arial 48 bold #FFFFFFFF"}));
    EXPECT_TRUE(Parses(fixed));
}

TEST(ScriptInsertLines, SliderValuesRoundHalvesToEven) {
    // Ties go to the even neighbour, so 49.5 and 50.5 both give 50; other values go to the nearest
    // whole number.
    const std::pair<double, int> cases[] = {{2.5, 2}, {3.5, 4}, {49.5, 50}, {50.5, 50}, {0.49, 0}, {99.51, 100}};
    for (const auto& [value, rounded] : cases) EXPECT_EQ(RoundSliderValue(value), rounded) << value;
}

} // namespace
} // namespace tq
