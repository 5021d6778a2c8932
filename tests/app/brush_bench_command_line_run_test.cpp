// The "-brushbench" mode: the run in the real main window (its hand-overs, its end,
// its time limit) and the real program in each mode.
#include "main_window_test_support.h"

#include "app/brush_bench_command_line_run.h"
#include "engine/effect_dispatch.h"

#include <QDir>
#include <QFile>
#include <QProcess>

namespace tq {
namespace {

using testing::MainWindowTest;

// Inverts the source, so that the bench has a real effect to measure.
void Invert(const SharedPicture& source, QImage& dest, int, int, int, int, int, bool) {
    // Each pixel becomes opaque with its three colour bytes flipped: 0xFF102030 turns into
    // 0xFFEFDFCF. The loops follow the size of dest, so the source must be at least as large.
    for (int y = 0; y < dest.height(); ++y)
        for (int x = 0; x < dest.width(); ++x) dest.setPixel(x, y, 0xFF000000u | (~source->pixel(x, y) & 0xFFFFFFu));
}

// A text that ends in a newline splits into one empty piece too many, so "a\nb\n" gives three
// pieces and the last is dropped. A file that cannot be opened gives an empty list, which the
// callers' checks on the list then report.
QStringList Lines(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) return {};
    QStringList lines = QString::fromUtf8(f.readAll()).split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines;
}

class BrushBenchRunTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        // The effect is registered through a free function, not in the window, so it would stay
        // for later tests if TearDown did not take it out again.
        SetTestEffectProc(404, Invert);
    }
    void TearDown() override {
        SetTestEffectProc(404, nullptr);
        MainWindowTest::TearDown();
    }
    // Both ways a run can end are replaced by recorders. A test can then tell an end through quit
    // from one through exitNow, and see how often each came.
    BrushBenchCommandLineRun* Make(BrushBenchCommand c) {
        auto* run = new BrushBenchCommandLineRun(*form, std::move(c));
        run->quit = [this](int code) { quitCodes.push_back(code); };
        run->exitNow = [this](int code) { exitCodes.push_back(code); };
        return run;
    }
    std::vector<int> quitCodes, exitCodes;
};

TEST_F(BrushBenchRunTest, WaitsForThePictureRunsTheBenchAndEnds) {
    const QString photo = QStringLiteral(TM_TESTDATA_DIR "/photos/chelsea.png");
    const QString out = pictureDir.filePath("bench");
    BrushBenchCommandLineRun* run = Make({photo, out, {404}, BrushBenchMode::Verify, {}, {}});
    run->Start();
    // Start only sets the run going. The picture loads and the effect is measured while the event
    // loop is served here.
    ASSERT_TRUE(ServeUntil([&] { return !quitCodes.empty(); }, 120000));
    EXPECT_EQ(quitCodes, std::vector<int>{0});
    EXPECT_TRUE(exitCodes.empty());
    const QStringList lines = Lines(QDir(out).filePath("verify.csv"));
    // The size must hold before lines[2] and lines[3] are read: the effect's row is the third line
    // and the end mark the fourth.
    ASSERT_EQ(lines.size(), 4);
    EXPECT_TRUE(lines[2].startsWith("404,0,0.0000,")) << lines[2].toStdString();
    EXPECT_TRUE(lines[2].endsWith(",policy:48:0:0")) << lines[2].toStdString();
    EXPECT_EQ(lines[3], "# done");
    // The look-up table effect ran with the table choosing it loads.
    EXPECT_FALSE(form->Colours().CurrentLut().name.isEmpty());
}

TEST_F(BrushBenchRunTest, ListsThatAreNotNumbersEndWithCodeOne) {
    const QString photo = QStringLiteral(TM_TESTDATA_DIR "/photos/chelsea.png");
    BrushBenchCommandLineRun* run =
        Make({photo, pictureDir.filePath("x"), {}, BrushBenchMode::Bench, {}, "the effect list is not numbers"});
    // The command carries an error text in its last field, so the run has to end before it makes
    // its output folder. The extra Tick shows that the code is reported once and not again.
    run->Start();
    run->Tick();
    EXPECT_EQ(quitCodes, std::vector<int>{1});
    EXPECT_FALSE(QDir(pictureDir.filePath("x")).exists());
}

TEST_F(BrushBenchRunTest, APictureThatNeverComesEndsWithCodeTwo) {
    const QString notPicture = pictureDir.filePath("text.png");
    QFile f(notPicture);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a picture");
    f.close();
    BrushBenchCommandLineRun* run = Make({notPicture, pictureDir.filePath("x"), {404}, BrushBenchMode::Bench, {}, {}});
    run->tickLimit = 5;
    run->Start();
    // The failed load is over before the ticks are counted, so what follows depends on the limit
    // alone: four ticks change nothing and the fifth ends the run through exitNow.
    WaitForPictureLoad();
    for (int i = 0; i < 4; ++i) run->Tick();
    EXPECT_TRUE(exitCodes.empty());
    run->Tick();
    EXPECT_EQ(exitCodes, std::vector<int>{2});
    EXPECT_TRUE(quitCodes.empty());
}

// The built program, offscreen, in each mode with a short effect list.
TEST(BrushBenchProgram, EachModeEndsWithItsReportAndBadListsFail) {
    QTemporaryDir dir;
    const QString photo = QStringLiteral(TM_TESTDATA_DIR "/photos/chelsea.png");
    // Runs the program to its end and returns its exit code. The offscreen platform needs no
    // display, and the home and configuration folders lie in the temporary folder, so the user's
    // own settings stay out of the run.
    auto runProgram = [&](const QStringList& args) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("HOME", dir.path());
        env.insert("XDG_CONFIG_HOME", dir.filePath("config"));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(TM_BUILD_DIR "/app/tintoramique"), args);
        // The limit is ten minutes for each run, as the default of 30 seconds may be too short for
        // a bench.
        EXPECT_TRUE(p.waitForFinished(600000));
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        return p.exitCode();
    };
    struct Case {
        const char* word;
        const char* report;
    } cases[] = {{"x", "bench.csv"}, {"app", "bench.csv"}, {"verify", "verify.csv"}, {"work", "work.csv"},
                 {"full", "full.csv"}};
    for (const Case& c : cases) {
        // The mode word also names the output folder. "x" and "app" both write bench.csv, so in a
        // shared folder one could pass on the other's report.
        const QString out = dir.filePath(c.word);
        EXPECT_EQ(runProgram({"-brushbench", photo, out, "401,404", c.word}), 0) << c.word;
        const QStringList lines = Lines(QDir(out).filePath(c.report));
        ASSERT_FALSE(lines.isEmpty()) << c.word;
        EXPECT_EQ(lines.last(), "# done") << c.word;
    }
    // One bad entry rejects the whole list: 401 alone would be valid, yet nothing is run and no
    // folder appears.
    EXPECT_EQ(runProgram({"-brushbench", photo, dir.filePath("bad"), "401,x"}), 1);
    EXPECT_FALSE(QDir(dir.filePath("bad")).exists());
}

} // namespace
} // namespace tq
