/*
 * Pins down how script text becomes commands: which lines yield one, which fields it carries and
 * the exact wording of each message. Two tests parse several lines at once to check line numbers
 * and that parsing goes on after an error. The others feed tables of single lines to one runner,
 * usually with small factories that build the field check for a row. Errors and commands are
 * checked separately, because a faulty argument may be reported while its line is still kept.
 */
#include "scripting/script_parser.h"

#include <gtest/gtest.h>

#include <functional>

namespace tq {
namespace {

using K = ScriptCommandKind;

// Bundles the return value and both output lists of one parse.
struct Parsed {
    bool ok = false;
    std::vector<ScriptCommand> commands;
    QStringList errors;
};

Parsed Parse(const QStringList& lines) {
    Parsed p;
    // Both lists start empty, so whatever they hold afterwards comes from this call.
    p.ok = ParseScript(lines, p.commands, p.errors);
    return p;
}

// One line → one command whose fields the check looks at, or its exact messages.
struct LineCase {
    const char* line;
    QStringList errors;                              // exact messages for line 1
    // Independent of the messages: a frame or font with a bad colour has an error and is kept all
    // the same.
    bool kept;                                       // whether the line yields a command
    std::function<void(const ScriptCommand&)> check;  // fields (when kept)
};

void RunCases(const std::vector<LineCase>& cases) {
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.line);
        const Parsed p = Parse({QString::fromUtf8(c.line)});
        EXPECT_EQ(p.errors, c.errors);
        // Success means that there were no messages, even when a command was produced.
        EXPECT_EQ(p.ok, c.errors.isEmpty());
        // The assertion leaves this function on a wrong count, which protects the access to the
        // first command below; the remaining rows are then not run.
        ASSERT_EQ(p.commands.size(), c.kept ? 1u : 0u);
        if (c.kept) {
            EXPECT_EQ(p.commands[0].LineNumber, 1);
            // A row may pass no check, as the rows without a command do.
            if (c.check) c.check(p.commands[0]);
        }
    }
}

TEST(ScriptParser, BlankAndCommentLinesAreSkippedButCounted) {
    // A "#" at the start of a line makes it a comment even with no blank behind it, and one after
    // the arguments does no harm. "//" is no comment sign and is reported as an unknown command.
    const Parsed p = Parse({"", "   # note", "#EFFECT 100 1 2 3 4 5", "\t", "SWAP", "EFFECT 300 50 50 50 50 50 # note",
                            "// note"});
    ASSERT_EQ(p.commands.size(), 2u);
    EXPECT_EQ(p.commands[0].Kind, K::Swap);
    // The number counts every line from 1, including the four skipped ones before it, so messages
    // match what the user sees in the editor.
    EXPECT_EQ(p.commands[0].LineNumber, 5);
    EXPECT_EQ(p.commands[1].Kind, K::Effect);
    EXPECT_EQ(p.commands[1].EffectNumber, 300);
    EXPECT_EQ(p.commands[1].LineNumber, 6);
    EXPECT_EQ(p.errors, QStringList{"Line 7: Unknown command \"//\""});
    // One faulty line makes the whole parse fail although two commands were kept.
    EXPECT_FALSE(p.ok);

    const Parsed onlyComments = Parse({"", "# a", "  # b"});
    EXPECT_TRUE(onlyComments.ok);
    EXPECT_TRUE(onlyComments.commands.empty());
}

TEST(ScriptParser, EveryFaultyLineGetsItsMessageAndParsingGoesOn) {
    // Three of the four lines are faulty in different ways. The messages must follow the order of
    // the lines, and the good LOAD between them must survive with its own number, 3.
    const Parsed p = Parse({"SAVE", "EFFECT 100 1 2 3 4", "LOAD a", "SEED x"});
    EXPECT_EQ(p.errors, (QStringList{"Line 1: SAVE requires a slot name",
                                     "Line 2: EFFECT requires 6 arguments (id P1 P2 P3 P4 P5)",
                                     "Line 4: SEED requires a whole number or AUTO"}));
    ASSERT_EQ(p.commands.size(), 1u);
    EXPECT_EQ(p.commands[0].Kind, K::Load);
    EXPECT_EQ(p.commands[0].LineNumber, 3);
}

TEST(ScriptParser, EffectLines) {
    // Returns a check that holds copies of the expected values, since it runs long after this call
    // has ended.
    auto effect = [](int id, int p1, int p2, int p3, int p4, int p5) {
        return [=](const ScriptCommand& c) {
            EXPECT_EQ(c.Kind, K::Effect);
            EXPECT_EQ(c.EffectNumber, id);
            EXPECT_EQ(c.P1, p1);
            EXPECT_EQ(c.P2, p2);
            EXPECT_EQ(c.P3, p3);
            EXPECT_EQ(c.P4, p4);
            EXPECT_EQ(c.P5, p5);
        };
    };
    // An effect may be given by number, by its short name in either case, or by its quoted title.
    // Parameters are not limited here: -5 and 500 pass through. Text that is no number becomes 0,
    // and so does 99999999999, which does not fit an int. A tab does not separate words, so
    // "SAVE\tbefore" is taken as one unknown command.
    RunCases({
        {"EFFECT Watercolor2 1 2 3 4 5", {}, true, effect(301, 1, 2, 3, 4, 5)},
        {"effect watercolor2 1 2 3 4 5", {}, true, effect(301, 1, 2, 3, 4, 5)},
        {"EFFECT 301 1 2 3 4 5", {}, true, effect(301, 1, 2, 3, 4, 5)},
        {"EFFECT \"Watercolor 2\" 1 2 3 4 5", {}, true, effect(301, 1, 2, 3, 4, 5)},
        {"EFFECT 'Watercolor 2' 1 2 3 4 5", {}, true, effect(301, 1, 2, 3, 4, 5)},
        {"EFFECT 612 1 2 3 4 5", {}, true, effect(612, 1, 2, 3, 4, 5)},
        {"EFFECT 614 1 2 3 4 5", {"Line 1: Unknown effect \"614\""}, false, nullptr},
        {"EFFECT 999 1 2 3 4 5", {"Line 1: Unknown effect \"999\""}, false, nullptr},
        {"EFFECT 100 a b 3 4 5", {}, true, effect(100, 0, 0, 3, 4, 5)},
        {"EFFECT 100 -5 500 3 4 99999999999", {}, true, effect(100, -5, 500, 3, 4, 0)},
        {"EFFECT 100 1 2 3 4", {"Line 1: EFFECT requires 6 arguments (id P1 P2 P3 P4 P5)"}, false, nullptr},
        {"SAVE\tbefore", {"Line 1: Unknown command \"SAVE\tbefore\""}, false, nullptr},
    });
}

TEST(ScriptParser, SlotLines) {
    // Slot names are compared in lower case, so "Before" and "BEFORE" must lead to the same slot.
    auto slot = [](K kind, const char* name) {
        return [=](const ScriptCommand& c) {
            EXPECT_EQ(c.Kind, kind);
            EXPECT_EQ(c.SlotName, QString::fromUtf8(name));
        };
    };
    auto kind = [](K k) { return [=](const ScriptCommand& c) { EXPECT_EQ(c.Kind, k); }; };
    // Words beyond what a command needs are ignored: "extra", "now" and "x" cause no message. A
    // missing slot name, in contrast, rejects the line.
    RunCases({
        {"SAVE Before", {}, true, slot(K::Save, "before")},
        {"load BEFORE extra", {}, true, slot(K::Load, "before")},
        {"SAVE Ärger", {}, true, slot(K::Save, "Ärger")},  // only A..Z are lowered
        {"LOAD", {"Line 1: LOAD requires a slot name"}, false, nullptr},
        {"SWAP", {}, true, kind(K::Swap)},
        {"Reset now", {}, true, kind(K::Reset)},
        {"ENHANCE", {}, true, kind(K::Enhance)},
        {"PALETTE_EMBEDDED x", {}, true, [](const ScriptCommand& c) {
             EXPECT_EQ(c.Kind, K::PaletteEmbedded);
             // The stray "x" must not be taken for a path.
             EXPECT_TRUE(c.PaletteFilePath.isEmpty());
         }},
    });
}

TEST(ScriptParser, BlendLines) {
    // The opacity is expected as a fraction from 0 to 1, though scripts write a percentage.
    auto blend = [](const char* slot, float opacity, QPainter::CompositionMode mode) {
        return [=](const ScriptCommand& c) {
            EXPECT_EQ(c.Kind, K::Blend);
            EXPECT_EQ(c.BlendSlot, QString::fromUtf8(slot));
            EXPECT_FLOAT_EQ(c.BlendOpacity, opacity);
            EXPECT_EQ(c.BlendMode, mode);
        };
    };
    // The percentage is limited first, so 150 gives 1.0 and -20 gives 0.0. A comma counts as a
    // decimal sign: "0,5" is half a percent, hence 0.005. An unreadable opacity falls back to 0.5
    // without a message, and a missing mode means plain painting over.
    RunCases({
        {"BLEND before 150 multiply", {}, true, blend("before", 1.0f, QPainter::CompositionMode_Multiply)},
        {"BLEND before -20", {}, true, blend("before", 0.0f, QPainter::CompositionMode_SourceOver)},
        {"BLEND before 0,5", {}, true, blend("before", 0.005f, QPainter::CompositionMode_SourceOver)},
        {"BLEND Before x difference", {}, true, blend("before", 0.5f, QPainter::CompositionMode_Difference)},
        {"BLEND before 40 normal", {}, true, blend("before", 0.4f, QPainter::CompositionMode_SourceOver)},
        {"BLEND before", {"Line 1: BLEND requires at least slot and opacity"}, false, nullptr},
    });
}

TEST(ScriptParser, TextureLines) {
    // In each field -1 stands for "not given", which the engine can tell apart from an explicit 0.
    auto texture = [](int index, int strength, float scale) {
        return [=](const ScriptCommand& c) {
            EXPECT_EQ(c.Kind, K::Texture);
            EXPECT_EQ(c.TextureIndex, index);
            EXPECT_EQ(c.TextureStrength, strength);
            EXPECT_FLOAT_EQ(c.TextureScale, scale);
        };
    };
    // Strength and scale are taken only as a pair, so "#2 40" keeps the index and drops the 40.
    // Values are not limited, as -5 shows. A "#" with eight hex digits is no index and fills the
    // strength's place instead: it cannot be read as a number, so strength stays -1 and the
    // following 40 becomes the scale.
    RunCases({
        {"TEXTURE", {}, true, texture(-1, -1, -1)},
        {"TEXTURE 40", {}, true, texture(-1, -1, -1)},  // a lone strength is ignored
        {"TEXTURE #2 40 1.5", {}, true, texture(2, 40, 1.5f)},
        {"TEXTURE #2 40", {}, true, texture(2, -1, -1)},
        {"TEXTURE 0 0", {}, true, texture(-1, 0, 0)},
        {"TEXTURE -5 2", {}, true, texture(-1, -5, 2)},
        {"TEXTURE 40 1,5", {}, true, texture(-1, 40, 1.5f)},
        {"TEXTURE #FF336699 40 2", {}, true, texture(-1, -1, 40)},  // a colour, not an index
        {"TEXTURE #Ff336699 40 2", {}, true, texture(-1, -1, 40)},
        {"TEXTURE x y", {}, true, texture(-1, -1, -1)},
    });
}

TEST(ScriptParser, PictureFrameLines) {
    // The style must stay empty, which separates a picture frame from a brushstroke frame. The
    // brush size keeps its default of 40 although such a frame has no use for it in the line.
    auto frame = [](int index, int size, QRgb color) {
        return [=](const ScriptCommand& c) {
            EXPECT_EQ(c.Kind, K::Frame);
            EXPECT_TRUE(c.FrameStyle.isEmpty());
            EXPECT_EQ(c.FrameIndex, index);
            EXPECT_EQ(c.FrameSize, size);
            EXPECT_EQ(c.FrameColor, color);
            EXPECT_EQ(c.FrameBrushSize, 40);
        };
    };
    // A colour counts only after a size; alone it is neither index nor colour and leaves the
    // fields unset. Six digits mean an opaque colour, so 336699 becomes FF336699. An unreadable
    // colour is reported, yet the command is kept with colour 0.
    RunCases({
        {"FRAME", {}, true, frame(-1, -1, 0)},
        {"FRAME #FF336699", {}, true, frame(-1, -1, 0)},
        {"FRAME #ff336699", {}, true, frame(-1, -1, 0)},
        {"FRAME #Ff336699", {}, true, frame(-1, -1, 0)},
        {"FRAME #1 20 #FF336699", {}, true, frame(1, 20, 0xFF336699u)},
        {"FRAME 30 #336699", {}, true, frame(-1, 30, 0xFF336699u)},
        {"FRAME #3", {}, true, frame(3, -1, 0)},
        {"FRAME #1 20 red", {"Line 1: Invalid hex color \"red\""}, true, frame(1, 20, 0)},
    });
}

TEST(ScriptParser, BrushstrokeFrameLines) {
    // The index must stay -1, as this style uses no loaded frame.
    auto frame = [](int size, QRgb color, int brush) {
        return [=](const ScriptCommand& c) {
            EXPECT_EQ(c.Kind, K::Frame);
            EXPECT_EQ(c.FrameStyle, QStringLiteral("brushstrokes"));
            EXPECT_EQ(c.FrameIndex, -1);
            EXPECT_EQ(c.FrameSize, size);
            EXPECT_EQ(c.FrameColor, color);
            EXPECT_EQ(c.FrameBrushSize, brush);
        };
    };
    // Without a size the field stays -1, while an unreadable size becomes 60. The colour is
    // accepted only directly after the size: behind "brush=30" even a valid one is an unknown
    // option. That is also why "red" and "blue" get different messages, the first standing where a
    // colour could be. An unreadable brush size silently gives 40. Both faults of a line are
    // reported, and the command is kept.
    RunCases({
        {"FRAME brushstrokes", {}, true, frame(-1, 0, 40)},
        {"FRAME BrushStrokes x", {}, true, frame(60, 0, 40)},
        {"FRAME brushstrokes 80 #202020 brush=30", {}, true, frame(80, 0xFF202020u, 30)},
        {"FRAME brushstrokes 80 BRUSH=25", {}, true, frame(80, 0, 25)},
        {"FRAME brushstrokes 80 brush=x", {}, true, frame(80, 0, 40)},
        {"FRAME brushstrokes 40 brush=30 #FFFFFF", {"Line 1: Unknown option \"#FFFFFF\""}, true, frame(40, 0, 30)},
        {"FRAME brushstrokes 40 red blue",
         {"Line 1: Invalid color or option \"red\"", "Line 1: Unknown option \"blue\""},
         true,
         frame(40, 0, 40)},
    });
}

TEST(ScriptParser, TextAndWatermarkLines) {
    // Options are recognised by their "=", and an unknown one such as "other=1" is passed over
    // without a message. Only missing required arguments reject a line.
    RunCases({
        {"TEXT 10 10 Hello world", {}, true, [](const ScriptCommand& c) {
             EXPECT_EQ(c.Kind, K::Text);
             EXPECT_EQ(c.TextString, QStringLiteral("Hello"));  // "world" has no "=": ignored
             EXPECT_FLOAT_EQ(c.TextX, 10);
             EXPECT_FALSE(c.TextXPercent);
             // The shadow has three states: -1 when the line does not mention it, 0 for off and 1
             // for on.
             EXPECT_EQ(c.TextShadowOverride, -1);
             EXPECT_EQ(c.TextColorOverride, 0u);
         }},
        {"TEXT 50% 95% \"Hello world\" size=36 color=#80FF0000 \"font=Open Sans\" style=bold shadow=On other=1",
         {},
         true,
         [](const ScriptCommand& c) {
             // A percentage is stored as written, 50 and not 0.5, with a flag beside it.
             EXPECT_FLOAT_EQ(c.TextX, 50);
             EXPECT_TRUE(c.TextXPercent);
             EXPECT_FLOAT_EQ(c.TextY, 95);
             EXPECT_TRUE(c.TextYPercent);
             EXPECT_EQ(c.TextString, QStringLiteral("Hello world"));
             EXPECT_FLOAT_EQ(c.TextSizeOverride, 36);
             EXPECT_EQ(c.TextColorOverride, 0x80FF0000u);
             // The quotes enclose the whole option here, which keeps the name with its blank in
             // one token.
             EXPECT_EQ(c.TextFontOverride, QStringLiteral("Open Sans"));
             EXPECT_EQ(c.TextStyleOverride, QStringLiteral("bold"));
             EXPECT_EQ(c.TextShadowOverride, 1);
         }},
        {"TEXT 0 0 x font=\"Open Sans\"", {}, true, [](const ScriptCommand& c) {
             EXPECT_EQ(c.TextFontOverride, QStringLiteral("\"Open"));  // the blank ends the token
         }},
        {"TEXT 0 0 x color=red shadow=yes", {}, true, [](const ScriptCommand& c) {
             EXPECT_EQ(c.TextColorOverride, 0u);  // an invalid colour is ignored silently
             // Anything given other than "on" switches the shadow off, which is not the same as
             // leaving it out.
             EXPECT_EQ(c.TextShadowOverride, 0);
         }},
        {"TEXT 10 10", {"Line 1: TEXT requires at least x, y, and a string"}, false, nullptr},
        {"WATERMARK 95% 95% logo.png alpha=250", {}, true, [](const ScriptCommand& c) {
             EXPECT_EQ(c.Kind, K::Watermark);
             EXPECT_EQ(c.WmPath, QStringLiteral("logo.png"));
             // Alpha is limited to 0..100, so 250 becomes 100; the row with -3 covers the lower
             // end.
             EXPECT_FLOAT_EQ(c.WmAlpha, 100);
             // A width of 0 means that none was given.
             EXPECT_FLOAT_EQ(c.WmWidth, 0);
         }},
        {"WATERMARK 10 20 \"my logo.png\" width=25% alpha=40%", {}, true, [](const ScriptCommand& c) {
             EXPECT_EQ(c.WmPath, QStringLiteral("my logo.png"));
             EXPECT_FLOAT_EQ(c.WmWidth, 25);
             // The width needs the flag because "25%" and "120" are both allowed. For alpha a
             // percent sign changes nothing.
             EXPECT_TRUE(c.WmWidthPercent);
             EXPECT_FLOAT_EQ(c.WmAlpha, 40);
         }},
        {"WATERMARK 0 0 a.png alpha=-3 width=120", {}, true, [](const ScriptCommand& c) {
             EXPECT_FLOAT_EQ(c.WmAlpha, 0);
             EXPECT_FLOAT_EQ(c.WmWidth, 120);
             EXPECT_FALSE(c.WmWidthPercent);
         }},
        {"WATERMARK 0 0", {"Line 1: WATERMARK requires x, y, and an image file"}, false, nullptr},
    });
}

TEST(ScriptParser, FontAndResizeLines) {
    // FONT is lenient: an unreadable size becomes 24, and a bad colour is reported but leaves the
    // command with colour 0. RESIZE is strict: one dimension of zero or less rejects the whole
    // line, even when the other is valid.
    RunCases({
        {"FONT \"Open Sans\" 32 bold #FF0000", {}, true, [](const ScriptCommand& c) {
             EXPECT_EQ(c.Kind, K::Font);
             EXPECT_EQ(c.FontName, QStringLiteral("Open Sans"));
             EXPECT_FLOAT_EQ(c.FontSize, 32);
             EXPECT_EQ(c.FontStyleStr, QStringLiteral("bold"));
             // Six digits give an opaque colour, so the alpha is filled in as FF.
             EXPECT_EQ(c.FontColor, 0xFFFF0000u);
         }},
        {"FONT Serif x", {}, true, [](const ScriptCommand& c) { EXPECT_FLOAT_EQ(c.FontSize, 24); }},
        {"FONT Serif 12 italic pink", {"Line 1: Invalid hex color \"pink\""}, true,
         [](const ScriptCommand& c) { EXPECT_EQ(c.FontColor, 0u); }},
        {"FONT Serif", {"Line 1: FONT requires at least name and size"}, false, nullptr},
        {"RESIZE 50% 50%", {}, true, [](const ScriptCommand& c) {
             EXPECT_EQ(c.Kind, K::Resize);
             EXPECT_FLOAT_EQ(c.ResizeW, 50);
             EXPECT_TRUE(c.ResizeWPercent);
             EXPECT_FLOAT_EQ(c.ResizeH, 50);
             EXPECT_TRUE(c.ResizeHPercent);
         }},
        {"RESIZE 800 0,5", {}, true, [](const ScriptCommand& c) {
             EXPECT_FLOAT_EQ(c.ResizeW, 800);
             EXPECT_FALSE(c.ResizeWPercent);
             // A comma is read as a decimal sign, and 0.5 still counts as positive at this stage.
             EXPECT_FLOAT_EQ(c.ResizeH, 0.5f);
         }},
        {"RESIZE 50% 0", {"Line 1: RESIZE dimensions must be positive"}, false, nullptr},
        {"RESIZE -1 10", {"Line 1: RESIZE dimensions must be positive"}, false, nullptr},
        {"RESIZE 50%", {"Line 1: RESIZE requires width and height"}, false, nullptr},
    });
}

TEST(ScriptParser, SwitchLines) {
    // Switches keep their state in the first parameter, the same field that holds P1 of an effect.
    auto p1 = [](K kind, int value) {
        return [=](const ScriptCommand& c) {
            EXPECT_EQ(c.Kind, kind);
            EXPECT_EQ(c.P1, value);
        };
    };
    // CLEAR and NOCLEAR are one command kind with 1 or 0. ANTIALIASING is on unless the word is
    // "off", so "maybe" switches it on, whereas a CONTOUR without "on" stays off.
    RunCases({
        {"CLEAR", {}, true, p1(K::Clear, 1)},
        {"noclear", {}, true, p1(K::Clear, 0)},
        {"CONTOUR", {}, true, [](const ScriptCommand& c) {
             EXPECT_EQ(c.Kind, K::Contour);
             EXPECT_EQ(c.P1, 0);
             // Opaque black is the default, and an unreadable colour falls back to it without a
             // message.
             EXPECT_EQ(c.ContourColor, 0xFF000000u);
         }},
        {"CONTOUR on #FF0000", {}, true, [](const ScriptCommand& c) {
             EXPECT_EQ(c.P1, 1);
             EXPECT_EQ(c.ContourColor, 0xFFFF0000u);
         }},
        {"CONTOUR ON red", {}, true, [](const ScriptCommand& c) { EXPECT_EQ(c.ContourColor, 0xFF000000u); }},
        {"CONTOUR off #FF0000", {}, true, [](const ScriptCommand& c) {
             EXPECT_EQ(c.P1, 0);
             // The colour is read only when the contour is on, so the red is ignored.
             EXPECT_EQ(c.ContourColor, 0xFF000000u);
         }},
        {"ANTIALIASING", {}, true, p1(K::AntiAlias, 1)},
        {"ANTIALIASING off", {}, true, p1(K::AntiAlias, 0)},
        {"ANTIALIASING maybe", {}, true, p1(K::AntiAlias, 1)},
        {"SVG", {}, true, [](const ScriptCommand& c) {
             EXPECT_EQ(c.Kind, K::SvgMode);
             EXPECT_EQ(c.P1, 0);
             EXPECT_FLOAT_EQ(c.SvgPathWidth, 1);
         }},
        {"SVG fills #FF0000 3", {}, true, [](const ScriptCommand& c) {
             EXPECT_EQ(c.P1, 0);
             // With fills, the colour and width behind the word are not read.
             EXPECT_EQ(c.SvgPathColor, 0u);
         }},
        {"SVG paths #FF0000 2,5", {}, true, [](const ScriptCommand& c) {
             EXPECT_EQ(c.P1, 1);
             EXPECT_EQ(c.SvgPathColor, 0xFFFF0000u);
             // The colour may be left out: in "SVG PATHS 3" the number directly after the word
             // becomes the width. A negative width falls back to 1.
             EXPECT_FLOAT_EQ(c.SvgPathWidth, 2.5f);
         }},
        {"SVG PATHS 3", {}, true, [](const ScriptCommand& c) {
             EXPECT_EQ(c.SvgPathColor, 0u);
             EXPECT_FLOAT_EQ(c.SvgPathWidth, 3);
         }},
        {"SVG paths -2", {}, true, [](const ScriptCommand& c) { EXPECT_FLOAT_EQ(c.SvgPathWidth, 1); }},
    });
}

TEST(ScriptParser, FileAndNameLines) {
    // A path is the rest of the line, so blanks are allowed without quotes; a pair of single or
    // double quotes around it is removed.
    RunCases({
        {"LUT_FILE /tmp/my looks/warm.cube", {}, true, [](const ScriptCommand& c) {
             EXPECT_EQ(c.Kind, K::LutFile);
             EXPECT_EQ(c.LutFilePath, QStringLiteral("/tmp/my looks/warm.cube"));
         }},
        {"LUT_FILE \"/tmp/a b.cube\"", {}, true,
         [](const ScriptCommand& c) { EXPECT_EQ(c.LutFilePath, QStringLiteral("/tmp/a b.cube")); }},
        {"LUT_FILE", {"Line 1: LUT_FILE requires a file path"}, false, nullptr},
        {"PALETTE_FILE 'x/y z.png'", {}, true, [](const ScriptCommand& c) {
             EXPECT_EQ(c.Kind, K::PaletteFile);
             EXPECT_EQ(c.PaletteFilePath, QStringLiteral("x/y z.png"));
         }},
        {"PALETTE_FILE", {"Line 1: PALETTE_FILE requires a file path"}, false, nullptr},
        {"LUT_EMBEDDED Warm  Film", {}, true, [](const ScriptCommand& c) {
             EXPECT_EQ(c.Kind, K::LutEmbedded);
             // The name is put together from words with one blank between them, so the double
             // blank is lost. Unlike a path it may be missing altogether.
             EXPECT_EQ(c.LutEmbeddedName, QStringLiteral("Warm Film"));
         }},
        {"LUT_EMBEDDED", {}, true, [](const ScriptCommand& c) { EXPECT_TRUE(c.LutEmbeddedName.isEmpty()); }},
        {"TRUCHET_SET tiles/my.tqt", {}, true, [](const ScriptCommand& c) {
             EXPECT_EQ(c.Kind, K::TruchetSet);
             EXPECT_EQ(c.TruchetPath, QStringLiteral("tiles/my.tqt"));
         }},
        {"TRUCHET_SET", {"Line 1: TRUCHET_SET requires a file path"}, false, nullptr},
    });
}

TEST(ScriptParser, TileLines) {
    // A line gives either "#N", counted from 1, or a family with five values and an optional seed.
    // Four values reject the line, and an unknown family is reported by name.
    RunCases({
        {"TRUCHET_TILE #3", {}, true, [](const ScriptCommand& c) {
             EXPECT_EQ(c.Kind, K::TruchetTile);
             EXPECT_EQ(c.TruchetIndex, 3);
         }},
        {"TRUCHET_TILE #0", {"Line 1: TRUCHET_TILE #N needs a tile number of 1 or more"}, false, nullptr},
        {"TRUCHET_TILE #x", {"Line 1: TRUCHET_TILE #N needs a tile number of 1 or more"}, false, nullptr},
        {"TRUCHET_TILE", {"Line 1: TRUCHET_TILE requires #N or a tile family"}, false, nullptr},
        {"TRUCHET_TILE waves 2 3 4 5",
         {"Line 1: TRUCHET_TILE needs <family> <bands> <weight> <curve> <fill> <jitter>"},
         false,
         nullptr},
        {"TRUCHET_TILE squares 2 3 4 5 6", {"Line 1: Unknown tile family \"squares\""}, false, nullptr},
        {"TRUCHET_TILE waves 20 50 46 0 100 7", {}, true, [](const ScriptCommand& c) {
             // Index 0 marks a tile that is described in the line itself; that is why "#0" is
             // refused above.
             EXPECT_EQ(c.TruchetIndex, 0);
             EXPECT_EQ(c.TruchetTile.Kind, tkWave);
             // The name takes the family's standard spelling, not the one typed.
             EXPECT_EQ(c.TruchetTile.Name, QStringLiteral("Waves"));
             // Bands are limited, here from 20 down to 8. The percentages become fractions, so 50
             // turns into 0.5.
             EXPECT_EQ(c.TruchetTile.Bands, 8);
             EXPECT_FLOAT_EQ(c.TruchetTile.Weight, 0.5f);
             EXPECT_FLOAT_EQ(c.TruchetTile.Curvature, 0.46f);
             EXPECT_FLOAT_EQ(c.TruchetTile.Fill, 0);
             EXPECT_FLOAT_EQ(c.TruchetTile.Jitter, 1.0f);
             EXPECT_EQ(c.TruchetTile.Seed, 7);
             EXPECT_FLOAT_EQ(c.TruchetTile.EdgeWeight, 0);
         }},
        {"TRUCHET_TILE multi-ARCS x y z -5 200", {}, true, [](const ScriptCommand& c) {
             EXPECT_EQ(c.TruchetTile.Kind, tkMultiArc);
             // Unreadable values take defaults: 1 band, weight 0.10, curvature 0.46. Readable ones
             // out of range are limited instead: -5 gives a fill of 0 and 200 a jitter of 1. A
             // missing seed is 0.
             EXPECT_EQ(c.TruchetTile.Bands, 1);
             EXPECT_FLOAT_EQ(c.TruchetTile.Weight, 0.10f);
             EXPECT_FLOAT_EQ(c.TruchetTile.Curvature, 0.46f);
             EXPECT_FLOAT_EQ(c.TruchetTile.Fill, 0);
             EXPECT_FLOAT_EQ(c.TruchetTile.Jitter, 1.0f);
             EXPECT_EQ(c.TruchetTile.Seed, 0);
         }},
    });
}

TEST(ScriptParser, CanvasAndSeedLines) {
    // A canvas is always opaque: the alpha of 00FF0000 is replaced by FF, and a missing or
    // unreadable colour gives white without a message. A seed is stricter: 12.5 is refused, as is
    // 4294967296, which is 2 to the power of 32 and does not fit a 32-bit int. Negative seeds are
    // allowed. An unknown command is reported by its first word alone.
    RunCases({
        {"CANVAS", {}, true, [](const ScriptCommand& c) {
             EXPECT_EQ(c.Kind, K::Canvas);
             EXPECT_EQ(c.CanvasColor, 0xFFFFFFFFu);
         }},
        {"CANVAS #00FF0000", {}, true, [](const ScriptCommand& c) { EXPECT_EQ(c.CanvasColor, 0xFFFF0000u); }},
        {"CANVAS #F5EEDC", {}, true, [](const ScriptCommand& c) { EXPECT_EQ(c.CanvasColor, 0xFFF5EEDCu); }},
        {"CANVAS beige", {}, true, [](const ScriptCommand& c) { EXPECT_EQ(c.CanvasColor, 0xFFFFFFFFu); }},
        {"SEED 7", {}, true, [](const ScriptCommand& c) {
             EXPECT_EQ(c.Kind, K::Seed);
             EXPECT_EQ(c.Seed, 7);
             // The flag tells AUTO apart from a number, so every whole number, 0 included, remains
             // usable as a seed.
             EXPECT_FALSE(c.SeedAuto);
         }},
        {"SEED auto", {}, true, [](const ScriptCommand& c) { EXPECT_TRUE(c.SeedAuto); }},
        {"SEED -3", {}, true, [](const ScriptCommand& c) { EXPECT_EQ(c.Seed, -3); }},
        {"SEED 12.5", {"Line 1: SEED requires a whole number or AUTO"}, false, nullptr},
        {"SEED 4294967296", {"Line 1: SEED requires a whole number or AUTO"}, false, nullptr},
        {"SEED", {"Line 1: SEED requires a whole number or AUTO"}, false, nullptr},
        {"Paint it", {"Line 1: Unknown command \"Paint\""}, false, nullptr},
    });
}

} // namespace
} // namespace tq
