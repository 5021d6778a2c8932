// The "-vectsvg" developer mode on the real main window: a small photograph gives a
// well-formed SVG, a picture one pixel high the failure report, a picture that never
// loads the immediate exit with code 2, and an output naming the input exit code 1.
#include "main_window_test_support.h"

#include "app/vectorize_command_line_run.h"
#include "vector/pending_vector_result.h"
#include "effects/vectorize/vectorize_dumps.h"
#include "effects/vectorize/vectorize_effect.h"
#include "engine/effect_dispatch.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>

namespace tq {
namespace {

// Runs the mode inside the test process. The callbacks that would end the program are replaced by
// ones that store the code, so a test can wait for either and then inspect the files written to
// the temporary folder.
class VectSvgModeTest : public testing::MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        ASSERT_TRUE(files.isValid());
        // The vector result is shared by the whole process, so it is cleared before and after each
        // test; otherwise a result from one test could be taken for that of the next.
        TheVectorResult().Reset();
        // The window's tests run without the effect table: Vectorize stands in for its number.
        SetTestEffectProc(505, &Vectorize);
    }
    void TearDown() override {
        MainWindowTest::TearDown();
        SetTestEffectProc(505, nullptr);
        TheVectorResult().Reset();
    }
    // Starts the window with the command line; the mode's end is recorded, not acted on.
    VectorizeCommandLineRun* Start(const QStringList& arguments) {
        form->SetCommandLine(arguments);
        ShowSettled();
        // Without a run for this command line there is nothing to hook up; callers assert on the
        // null pointer before they go on.
        VectorizeCommandLineRun* run = form->Lifetime().vectSvg;
        if (!run) return nullptr;
        // Two separate records tell the regular end from the immediate exit. Both start at -1, so
        // any value from 0 up means that this way out was taken.
        run->quit = [this](int code) { quitCode = code; };
        run->exitNow = [this](int code) { exitCode = code; };
        run->timer->setInterval(10);
        return run;
    }
    // Scales the test photograph to exactly the given size, ignoring its proportions, so that even
    // a strip of 60 x 1 can be made. Saved as PNG, the pixels reach the run without further loss.
    QString Picture(const QString& name, QSize size) {
        QImage picture(QStringLiteral(TM_TESTDATA_DIR "/photos/chelsea.png"));
        picture = picture.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        const QString path = files.filePath(name);
        EXPECT_TRUE(picture.save(path, "PNG"));
        return path;
    }

    QTemporaryDir files;
    int quitCode = -1, exitCode = -1;
};

TEST_F(VectSvgModeTest, ASmallPhotographGivesAWellFormedSvg) {
    const QString out = files.filePath(QStringLiteral("cat.svg"));
    VectorizeCommandLineRun* run = Start({QStringLiteral("-vectsvg"), Picture(QStringLiteral("cat.png"), {96, 64}), out});
    ASSERT_NE(run, nullptr);
    // Waiting for either code lets a run that takes the wrong way out fail at once instead of
    // using up the time limit.
    ASSERT_TRUE(ServeUntil([&] { return quitCode >= 0 || exitCode >= 0; }, 120000));
    EXPECT_EQ(quitCode, 0);
    EXPECT_EQ(exitCode, -1);
    QFile report(out + QStringLiteral(".FAILED.txt"));
    // A report exists only when the run failed; its text goes into the test output to show the
    // cause.
    if (report.open(QIODevice::ReadOnly)) ADD_FAILURE() << report.readAll().toStdString();
    QFile svg(out);
    ASSERT_TRUE(svg.open(QIODevice::ReadOnly));
    const QByteArray text = svg.readAll();
    EXPECT_TRUE(text.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- Created with Tintoramique Maquetta"));
    EXPECT_TRUE(text.contains("width=\"96\" height=\"64\""));
    EXPECT_TRUE(text.contains("<path "));
    // The strict check needs xmllint and is skipped on machines without it; the exit status is 0
    // only for well-formed XML.
    if (!QStandardPaths::findExecutable(QStringLiteral("xmllint")).isEmpty())
        EXPECT_EQ(QProcess::execute(QStringLiteral("xmllint"), {QStringLiteral("--noout"), out}), 0);
    EXPECT_FALSE(QFile::exists(out + QStringLiteral(".FAILED.txt")));
}

// With a ninth argument the run writes Vectorize's developer dumps into that folder.
TEST_F(VectSvgModeTest, ANinthArgumentNamesTheDumpFolder) {
    const QString out = files.filePath(QStringLiteral("cat.svg"));
    QTemporaryDir dumps;
    VectorizeCommandLineRun* run =
        Start({QStringLiteral("-vectsvg"), Picture(QStringLiteral("cat.png"), {96, 64}), out, QStringLiteral("24"),
               QStringLiteral("40"), QStringLiteral("50"), QStringLiteral("35"), QStringLiteral("55"), dumps.path()});
    ASSERT_NE(run, nullptr);
    ASSERT_TRUE(ServeUntil([&] { return quitCode >= 0 || exitCode >= 0; }, 120000));
    // The dump folder is a process-wide setting. It is cleared before the first assertion that
    // could leave the test early, so that later runs do not write into a folder that is about to
    // be deleted.
    SetVectorizeDumpFolder(QString());
    EXPECT_EQ(quitCode, 0);
    EXPECT_TRUE(QFile::exists(out));
    QFile timing(QDir(dumps.path()).filePath(QStringLiteral("00_timing.csv")));
    ASSERT_TRUE(timing.open(QIODevice::ReadOnly));
    EXPECT_TRUE(timing.readAll().startsWith("prefilter;"));
    EXPECT_TRUE(QFile::exists(QDir(dumps.path()).filePath(QStringLiteral("10_label.png"))));
}

TEST_F(VectSvgModeTest, APictureOnePixelHighGivesTheReport) {
    const QString out = files.filePath(QStringLiteral("line.svg"));
    VectorizeCommandLineRun* run = Start({QStringLiteral("-vectsvg"), Picture(QStringLiteral("line.png"), {60, 1}), out});
    ASSERT_NE(run, nullptr);
    ASSERT_TRUE(ServeUntil([&] { return quitCode >= 0 || exitCode >= 0; }, 120000));
    // A failed vectorization still ends with code 0: the report beside the missing SVG is what
    // tells the caller.
    EXPECT_EQ(quitCode, 0);
    QFile report(out + QStringLiteral(".FAILED.txt"));
    ASSERT_TRUE(report.open(QIODevice::ReadOnly));
    EXPECT_TRUE(report.readAll().startsWith("regions=0 patches=0 identity="));
    EXPECT_FALSE(QFile::exists(out));
}

TEST_F(VectSvgModeTest, APictureThatNeverLoadsEndsWithCodeTwo) {
    const QString broken = files.filePath(QStringLiteral("broken.png"));
    QFile f(broken);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a picture");
    f.close();
    VectorizeCommandLineRun* run = Start({QStringLiteral("-vectsvg"), broken, files.filePath(QStringLiteral("x.svg"))});
    ASSERT_NE(run, nullptr);
    // With the interval of 10 ms set in Start, five ticks give up after roughly 50 ms.
    run->tickLimit = 5;
    ASSERT_TRUE(ServeUntil([&] { return exitCode >= 0; }));
    EXPECT_EQ(exitCode, 2);
    EXPECT_EQ(run->ticks, 5);
    EXPECT_EQ(quitCode, -1);
}

TEST_F(VectSvgModeTest, AnOutputNamingTheInputEndsWithCodeOne) {
    const QString input = Picture(QStringLiteral("same.png"), {8, 8});
    QFile f(input);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray before = f.readAll();
    f.close();
    VectorizeCommandLineRun* run = Start({QStringLiteral("-vectsvg"), input, input});
    ASSERT_NE(run, nullptr);
    // Only the regular end counts here; an immediate exit would leave this wait to time out.
    ASSERT_TRUE(ServeUntil([&] { return quitCode >= 0; }));
    EXPECT_EQ(quitCode, 1);
    EXPECT_FALSE(form->Pictures().source);  // not even opened
    // Comparing the bytes proves that the input was not overwritten by the output of the same
    // name.
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
}

} // namespace
} // namespace tq
