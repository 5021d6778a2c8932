/*
 * Checks the progress figure of a script run, the shortened error list and the reading of script
 * files. Progress depends on call order: fractions count only once a step has begun, and clearing
 * ends that again. The file test writes a small and an oversized file into a temporary folder,
 * then reads them through one shared line list and one error text, so leftovers of an earlier read
 * would show.
 */
#include "scripting/script_files.h"
#include "scripting/script_run_progress.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace tq {
namespace {

TEST(ScriptRunProgress, StepsShareTheBarAndFractionsOnlyMoveItForward) {
    ScriptRunProgress progress;
    EXPECT_FALSE(progress.StepFraction(50));  // no step yet
    // Step 3 of 4 starts at (3 - 1) / 4 = 50 %. Each step is 25 points wide, so a fraction of 50
    // lands on 50 + 12.5 = 62.5.
    progress.BeginStep(3, 4);
    EXPECT_FLOAT_EQ(progress.Shown(), 50);
    EXPECT_TRUE(progress.StepFraction(50));
    EXPECT_FLOAT_EQ(progress.Shown(), 62.5f);
    EXPECT_FALSE(progress.StepFraction(30));  // never back
    EXPECT_FLOAT_EQ(progress.Shown(), 62.5f);
    EXPECT_FALSE(progress.StepFraction(101));
    EXPECT_FALSE(progress.StepFraction(-1));
    EXPECT_TRUE(progress.StepFraction(100));
    EXPECT_FLOAT_EQ(progress.Shown(), 75);
    progress.BeginStep(1, 4);  // a new step is set directly, also back
    EXPECT_FLOAT_EQ(progress.Shown(), 0);
    progress.Clear();
    EXPECT_FALSE(progress.StepFraction(10));
}

TEST(ScriptFiles, ErrorListShowsFiveAndCountsTheRest) {
    QStringList errors;
    for (int i = 1; i <= 7; ++i) errors << QStringLiteral("Line %1: x").arg(i);
    EXPECT_EQ(ScriptErrorList(errors),
              "Line 1: x\nLine 2: x\nLine 3: x\nLine 4: x\nLine 5: x\n... and 2 more errors");
    EXPECT_EQ(ScriptErrorList(errors.mid(0, 5)), "Line 1: x\nLine 2: x\nLine 3: x\nLine 4: x\nLine 5: x");
    EXPECT_EQ(ScriptErrorList({"Line 1: x"}), "Line 1: x");
}

TEST(ScriptFiles, ReadingRefusesLargeFilesAndNonFiles) {
    QTemporaryDir dir;
    const QString small = dir.filePath("a.tqs");
    {
        // The inner scope closes the file, so its bytes are written before it is read back.
        QFile f(small);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Neither the byte order mark nor the carriage return may end up in the lines.
        f.write("\xEF\xBB\xBFRESET\r\nSWAP\n");
    }
    QStringList lines;
    QString error;
    ASSERT_TRUE(ReadScriptFile(small, lines, error)) << error.toStdString();
    EXPECT_EQ(lines, (QStringList{"RESET", "SWAP"}));

    const QString large = dir.filePath("large.tqs");
    {
        QFile f(large);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("RESET\n");
        ASSERT_TRUE(f.resize(kScriptFileMaxBytes + 1));
    }
    EXPECT_FALSE(ReadScriptFile(large, lines, error));
    EXPECT_EQ(error, "The script file is larger than 1 MB.\n" + large);
    // A refused read also empties the list that the first read had filled.
    EXPECT_TRUE(lines.isEmpty());
    EXPECT_FALSE(ReadScriptFile(dir.path(), lines, error));
    EXPECT_EQ(error, "Cannot read the script file.\n" + dir.path());
    EXPECT_FALSE(ReadScriptFile(dir.filePath("missing.tqs"), lines, error));
}

} // namespace
} // namespace tq
