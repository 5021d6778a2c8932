/*
 * Runs short scripts through the parser and engine against a fake window, then checks the settings
 * they leave on it. The fixture's Run parses the lines, builds an engine on the shared window and
 * returns the resulting picture, or null with a message in `error`. The window lives as long as
 * the test and the engine just for one Run, so window settings carry over between runs while
 * engine state does not. The last test goes on to the pixels an effect draws.
 */
#include "scripting/script_engine.h"

#include "effects/stylize/truchet_file.h"
#include "effects/stylize/truchet_kinds.h"
#include "fake_script_window.h"
#include "scripting/script_parser.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace tq {
namespace {

// fromRgba keeps the alpha byte, which the plain QColor(QRgb) constructor would drop.
SharedPicture Plain(QRgb color, int w, int h) {
    QImage image(w, h, kPixelFormat);
    image.fill(QColor::fromRgba(color));
    return MakeImage(image);
}

class ScriptSettingsCommands : public ::testing::Test {
protected:
    SharedPicture Run(const QStringList& script) {
        std::vector<ScriptCommand> commands;
        QStringList errors;
        // A parse error is recorded without stopping, so the engine still runs whatever was
        // parsed.
        EXPECT_TRUE(ParseScript(script, commands, errors)) << errors.join('\n').toStdString();
        ScriptEngine engine(&window);
        return engine.Run(commands, src, dst, ScriptContext(), error);
    }

    // A tile-set file of three tiles; returns its path.
    QString ThreeTiles() {
        std::vector<TruchetTileSet> tiles = {
            MakeTruchetTile("One", tkArc, 1, 0.1f, 0.2f, 0),
            MakeTruchetTile("Two", tkWave, 2, 0.2f, 0.3f, 0.5f),
            MakeTruchetTile("Three", tkFan, 3, 0.3f, 0.4f, 1),
        };
        const QString path = dir.filePath("three.tqt");
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(TruchetTileSetText(tiles));
        // The QFile closes, and so flushes, when it goes out of scope here, before the caller's
        // script reads the file.
        return path;
    }

    QTemporaryDir dir;
    testing::FakeScriptWindow window;
    SharedPicture src = Plain(0xFF102030u, 8, 6);
    SharedPicture dst = Plain(0xFF405060u, 8, 6);
    QString error;
};

TEST_F(ScriptSettingsCommands, ClearActsOnlyWithinTheScript) {
    // Starting from false makes a switch left on by CLEAR visible after the run.
    window.eraseBackground = false;
    bool seenInside = false;
    ASSERT_NE(Run({"CLEAR"}), nullptr) << error.toStdString();
    EXPECT_FALSE(window.eraseBackground);
    // While the script runs, the switch is on.
    window.eraseBackground = false;
    std::vector<ScriptCommand> commands;
    QStringList errors;
    // SWAP is there to give the progress callback a step 2, by which time CLEAR has taken effect.
    ASSERT_TRUE(ParseScript({"CLEAR", "SWAP"}, commands, errors));
    ScriptEngine engine(&window);
    engine.SetOnProgress([&](int step, int, const QString&) {
        if (step == 2) seenInside = window.eraseBackground;
    });
    ASSERT_NE(engine.Run(commands, src, dst, ScriptContext(), error), nullptr);
    EXPECT_TRUE(seenInside);
    EXPECT_FALSE(window.eraseBackground);
}

TEST_F(ScriptSettingsCommands, ContourSvgAndAntialiasingSwitches) {
    // Green differs from the black that a bare CONTOUR ON sets, so a kept colour can be told from
    // a reset one.
    window.contourColor = 0xFF00FF00u;
    ASSERT_NE(Run({"CONTOUR OFF"}), nullptr);
    EXPECT_FALSE(window.drawContours);
    EXPECT_EQ(window.contourColor, 0xFF00FF00u);  // kept
    ASSERT_NE(Run({"CONTOUR ON"}), nullptr);
    EXPECT_TRUE(window.drawContours);
    EXPECT_EQ(window.contourColor, 0xFF000000u);
    ASSERT_NE(Run({"CONTOUR ON #80FF0000"}), nullptr);
    EXPECT_EQ(window.contourColor, 0x80FF0000u);

    ASSERT_NE(Run({"SVG PATHS #FF0000 3"}), nullptr);
    EXPECT_TRUE(window.svgPathsOnly);
    EXPECT_EQ(window.svgPathColor, 0xFFFF0000u);
    EXPECT_FLOAT_EQ(window.svgPathWidth, 3);
    // Unlike CONTOUR OFF, going back to fills resets the colour to 0 and the width to 1.
    ASSERT_NE(Run({"SVG FILLS"}), nullptr);
    EXPECT_FALSE(window.svgPathsOnly);
    EXPECT_EQ(window.svgPathColor, 0u);
    EXPECT_FLOAT_EQ(window.svgPathWidth, 1);

    ASSERT_NE(Run({"ANTIALIASING OFF"}), nullptr);
    EXPECT_FALSE(window.svgAntiAlias);
    ASSERT_NE(Run({"ANTIALIASING"}), nullptr);
    EXPECT_TRUE(window.svgAntiAlias);
}

TEST_F(ScriptSettingsCommands, LutsAndPaletteReference) {
    ASSERT_NE(Run({"LUT_FILE missing.cube"}), nullptr);  // not checked here
    EXPECT_EQ(window.lut.filePath, QStringLiteral("missing.cube"));
    EXPECT_TRUE(window.lut.data.isEmpty());
    // An unknown name and no name both end at "First", and both must clear the path the LUT_FILE
    // run left on the shared window.
    for (const char* line : {"LUT_EMBEDDED nonexistent", "LUT_EMBEDDED"}) {
        ASSERT_NE(Run({QString::fromUtf8(line)}), nullptr) << line;
        EXPECT_TRUE(window.lut.filePath.isEmpty());
        EXPECT_EQ(window.lut.name, QStringLiteral("First"));
    }

    // PALETTE_FILE reads the picture at once, so a missing file ends the run, whereas LUT_FILE
    // just stores the path.
    EXPECT_EQ(Run({"PALETTE_FILE missing.png"}), nullptr);
    EXPECT_EQ(error, QStringLiteral("Line 1: Cannot read the picture \"missing.png\""));
    const QString path = dir.filePath("ref.png");
    ASSERT_TRUE(Plain(0xFF336699u, 4, 4)->save(path));
    ASSERT_NE(Run({"PALETTE_FILE " + path}), nullptr) << error.toStdString();
    ASSERT_NE(window.paletteReference, nullptr);
    EXPECT_EQ(window.paletteReference->pixel(0, 0), 0xFF336699u);
    ASSERT_NE(Run({"PALETTE_EMBEDDED"}), nullptr) << error.toStdString();  // never fails
    EXPECT_EQ(window.paletteLoads.back(), QString());
}

TEST_F(ScriptSettingsCommands, TileSetsAndTiles) {
    const QString three = ThreeTiles();
    struct Case {
        QStringList script;
        QString error;
        const char* tile;  // name of the stored tile after a success
    };
    const Case cases[] = {
        {{"TRUCHET_TILE #1"}, "Line 1: TRUCHET_TILE #1 needs a TRUCHET_SET first", ""},
        {{"TRUCHET_SET " + three}, "", "One"},
        {{"TRUCHET_SET " + three, "TRUCHET_TILE #4"}, "Line 2: The tile set holds only 3 tiles", ""},
        {{"TRUCHET_SET " + three, "TRUCHET_TILE #3"}, "", "Three"},
        {{"TRUCHET_TILE arcs 2 20 46 0 100"}, "", "Arcs"},
        {{"TRUCHET_SET " + dir.filePath("none.tqt")},
         QStringLiteral("Line 1: No tile set in \"%1\"").arg(dir.filePath("none.tqt")), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script.join(" | ").toStdString());
        // The window is shared by the cases, so a flag left by an earlier success has to be
        // cleared first.
        window.truchetValid = false;
        const QString expectedError = c.error;
        const SharedPicture result = Run(c.script);
        // This also covers successes: the first case leaves a message in `error`, and the second
        // must end with it empty.
        EXPECT_EQ(error, expectedError);
        if (expectedError.isEmpty()) {
            ASSERT_NE(result, nullptr);
            EXPECT_TRUE(window.truchetValid);
            EXPECT_EQ(window.truchet.Name, QString::fromUtf8(c.tile));
        }
    }
    // A set of an earlier run is not remembered.
    ASSERT_NE(Run({"TRUCHET_SET " + three}), nullptr);
    // The window still holds tile "One" from the run before, but the new engine has no set to pick
    // #2 from.
    EXPECT_EQ(Run({"TRUCHET_TILE #2"}), nullptr);
}

TEST_F(ScriptSettingsCommands, ATileReachesTheTruchetEffect) {
    dst = src = Plain(0xFF808080u, 48, 48);
    // Seed, tile numbers and effect values are the same in both scripts, so a difference can come
    // only from arcs versus fans.
    const SharedPicture arcs = Run({"SEED 1", "TRUCHET_TILE arcs 1 20 46 0 0", "EFFECT TruchetTiles 50 50 50 50 50"});
    ASSERT_NE(arcs, nullptr) << error.toStdString();
    const SharedPicture fans = Run({"SEED 1", "TRUCHET_TILE fans 1 20 46 0 0", "EFFECT TruchetTiles 50 50 50 50 50"});
    ASSERT_NE(fans, nullptr) << error.toStdString();
    // Dereferencing compares the pictures themselves; the two pointers would differ even for equal
    // pixels.
    EXPECT_NE(*arcs, *fans);
}

} // namespace
} // namespace tq
