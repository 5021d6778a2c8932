/*
 * Checks how the argument list of the brush bench becomes a command. Two kinds of refusal are kept
 * apart: arguments that are not this mode give an empty result, while the mode with a malformed
 * number list gives a command whose error text is set. The test covers the first kind, then the
 * defaults, then runs a table of optional words: effect list, mode word and parameter list.
 */
#include "workflow/brush_bench_command.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tq;

TEST(ParseBrushBenchCommand, ReadsTheListsTheModeWordAndRefusesWhatIsNotTheMode) {
    QTemporaryDir dir;
    const QString picture = dir.filePath("p.png");
    QFile f(picture);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // One byte is enough: the parser needs the file to exist, not to be a picture.
    f.write("x");
    f.close();
    const QString out = dir.filePath("out");
    // Not the mode: too few arguments, another word, a missing picture.
    EXPECT_FALSE(ParseBrushBenchCommand({"-brushbench", picture}));
    EXPECT_FALSE(ParseBrushBenchCommand({"-vectsvg", picture, out}));
    EXPECT_FALSE(ParseBrushBenchCommand({"-brushbench", dir.filePath("none.png"), out}));

    // Only picture and folder: the 38 default effects, the plain bench.
    const auto plain = ParseBrushBenchCommand({"-BrushBench", picture, out});
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->effects.size(), 38u);
    EXPECT_EQ(plain->effects.front(), 100);
    EXPECT_EQ(plain->effects.back(), 508);
    EXPECT_EQ(plain->mode, BrushBenchMode::Bench);
    EXPECT_TRUE(plain->error.isEmpty());

    struct Case {
        QStringList extra;
        std::vector<int> effects;
        BrushBenchMode mode;
        std::vector<int> params;
        // With error set, the loop below stops before comparing effects, mode and params, so those
        // columns are not checked in such rows.
        bool error;
    } cases[] = {
        {{"300,304", "VERIFY"}, {300, 304}, BrushBenchMode::Verify, {}, false},
        {{"all", "app"}, DefaultBrushBenchEffects(), BrushBenchMode::BenchApp, {}, false},
        {{"401", "work", "1,2,3,4,60"}, {401}, BrushBenchMode::Work, {1, 2, 3, 4, 60}, false},
        {{"401", "full"}, {401}, BrushBenchMode::Full, {}, false},
        {{"401", "other"}, {401}, BrushBenchMode::Bench, {}, false},
        // "all" is lower case only; a piece that is not a number stops the mode.
        {{"ALL"}, {}, BrushBenchMode::Bench, {}, true},
        {{"300,x"}, {}, BrushBenchMode::Bench, {}, true},
        {{"300", "verify", "1,a"}, {300}, BrushBenchMode::Verify, {}, true},
    };
    for (const Case& c : cases) {
        const auto cmd = ParseBrushBenchCommand(QStringList{"-brushbench", picture, out} + c.extra);
        // A bad list still yields a command, with input and outDir filled in.
        ASSERT_TRUE(cmd) << c.extra.join(' ').toStdString();
        EXPECT_EQ(cmd->input, picture);
        EXPECT_EQ(cmd->outDir, out);
        EXPECT_EQ(!cmd->error.isEmpty(), c.error) << c.extra.join(' ').toStdString();
        if (c.error) continue;
        EXPECT_EQ(cmd->effects, c.effects) << c.extra.join(' ').toStdString();
        EXPECT_EQ(cmd->mode, c.mode) << c.extra.join(' ').toStdString();
        EXPECT_EQ(cmd->params, c.params) << c.extra.join(' ').toStdString();
    }
}
