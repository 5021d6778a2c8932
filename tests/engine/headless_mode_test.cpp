// End-to-end: the built program run as a subprocess in headless mode; and the run
// itself in this process where a fault must be injected.
#include "engine/effect_dispatch.h"
#include "engine/headless_mode.h"
#include "engine/jpeg_fixtures.h"

#include "heif_files.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QColorSpace>
#include <QDateTime>
#include <QFileInfo>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <stdexcept>
#include <utility>

namespace {

struct RunResult {
    int exitCode;
    QString status;
    QByteArray standardError;
};

// A sanitizer that reports in the child ends it with this code instead of its default
// 1, which the failing runs share: a report is a failure, never an expected "1".
constexpr int kSanitizerExitCode = 86;

void AddSanitizerExitCode(QProcessEnvironment& env, const QString& name) {
    const QString given = env.value(name);
    env.insert(name, (given.isEmpty() ? QString() : given + QLatin1Char(':')) +
                         QStringLiteral("exitcode=%1").arg(kSanitizerExitCode));
}

// Runs the program with `args` in `workingDir` (the temp folder when empty) and reads
// the status file of `statusDir`.
RunResult RunProgram(const QStringList& args, const QString& statusDir, const QString& workingDir = QString()) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("DISPLAY");
    env.remove("QT_QPA_PLATFORM");  // the program chooses offscreen by itself
    env.remove("XDG_RUNTIME_DIR");  // as on a console or in a service: no session folder
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "TSAN_OPTIONS"})
        AddSanitizerExitCode(env, QString::fromLatin1(name));
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(workingDir.isEmpty() ? QDir::tempPath() : workingDir);
    p.start(QStringLiteral(TM_BUILD_DIR "/app/tintoramique"), args);
    // Generous: a sanitized build on a busy machine is many times slower.
    const bool finished = p.waitForFinished(600000);
    EXPECT_TRUE(finished);
    if (!finished) {
        p.kill();
        p.waitForFinished(60000);
    }
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << "the program crashed";
    const QByteArray standardError = p.readAllStandardError();
    EXPECT_NE(p.exitCode(), kSanitizerExitCode) << standardError.toStdString();
    EXPECT_FALSE(standardError.contains("runtime error:")) << standardError.toStdString();
    EXPECT_FALSE(standardError.contains("Sanitizer")) << standardError.toStdString();
    QFile f(statusDir + "/wctest_status.txt");
    QString status;
    if (f.open(QIODevice::ReadOnly)) status = QString::fromUtf8(f.readAll());
    return {p.exitCode(), status, standardError};
}

const QString kPhoto = QStringLiteral(TM_TESTDATA_DIR "/photos/chelsea.png");

QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void WriteAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

TEST(HeadlessMode, ErrorsAreReportedAndExitWithOne) {
    QTemporaryDir dir;
    const QString d = dir.path();
    QFile junk(d + "/junk.png");
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a picture at all");
    junk.close();
    struct Case {
        QStringList args;
        QString status;
    } cases[] = {
        {{"--wctest", d + "/missing.png", d + "/o.png"}, "ERROR Exception: input not found: " + d + "/missing.png"},
        {{"--wctest", d + "/junk.png", d + "/o.png"}, "ERROR Exception: failed to decode: " + d + "/junk.png"},
        {{"--WCTEST", kPhoto, d + "/o.png", "50", "50", "50", "50", "50", "999"},
         "ERROR Exception: Unknown effect number: 999"},
        {{"--wctest", kPhoto, d + "/o.png", "50", "101", "50", "50", "50", "103"},
         "ERROR Exception: P2 out of range 0..100: 101"},
    };
    for (const Case& c : cases) {
        QFile::remove(d + "/wctest_status.txt");
        const RunResult r = RunProgram(c.args, d);
        EXPECT_EQ(r.exitCode, 1) << c.status.toStdString();
        EXPECT_EQ(r.status, c.status);
        EXPECT_FALSE(QFile::exists(d + "/o.png"));
    }
}

// A parameter that is given must be a whole number: anything else is an error naming
// it, like a number out of range. A missing one is 50.
TEST(HeadlessMode, ParametersMustBeWholeNumbers) {
    QTemporaryDir dir;
    const QString d = dir.path();
    const QString o = d + "/o.png";
    struct Case {
        QStringList params;
        QString status;
    } cases[] = {
        {{"abc"}, "ERROR Exception: P1 is not a whole number: abc"},
        {{"50", "50", "1e9"}, "ERROR Exception: P3 is not a whole number: 1e9"},
        {{"50", "50", "50", "50", "9999999999"}, "ERROR Exception: P5 out of range 0..100: 9999999999"},
        {{"50", "99999999999999999999999"}, "ERROR Exception: P2 out of range 0..100: 99999999999999999999999"},
        {{"-1"}, "ERROR Exception: P1 out of range 0..100: -1"},
        {{"50", "2.5"}, "ERROR Exception: P2 is not a whole number: 2.5"},
        {{"50", "50", "50", "0x10"}, "ERROR Exception: P4 is not a whole number: 0x10"},
        {{""}, "ERROR Exception: P1 is not a whole number: "},
        {{"50", "50", "50", "50", "50", "two"}, "ERROR Exception: effect number is not a whole number: two"},
        {{"50", "50", "50", "50", "50", "9999999999"}, "ERROR Exception: Unknown effect number: 9999999999"},
    };
    for (const Case& c : cases) {
        QFile::remove(d + "/wctest_status.txt");
        const RunResult r = RunProgram(QStringList{"--wctest", kPhoto, o} + c.params, d);
        EXPECT_EQ(r.exitCode, 1) << c.status.toStdString();
        EXPECT_EQ(r.status, c.status);
        EXPECT_FALSE(QFile::exists(o));
    }
}

// Without an output there is no folder for the status file: the status goes to
// stderr, and nothing is written anywhere (the status file used to land in "/").
TEST(HeadlessMode, MissingOutputReportsOnStandardError) {
    QTemporaryDir dir;
    const QString d = dir.path();
    // The machine's root is shared: compare with what was there before.
    const auto rootStatus = [] {
        const QFileInfo info("/wctest_status.txt");
        return std::make_pair(info.exists(), info.exists() ? info.lastModified() : QDateTime());
    };
    const auto rootBefore = rootStatus();
    for (const QStringList& args : {QStringList{"--wctest", kPhoto}, QStringList{"--wctest", kPhoto, ""},
                                    QStringList{"--wctest", kPhoto, "", "50", "50", "50", "50", "50", "200"}}) {
        const RunResult r = RunProgram(args, d, d);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.standardError, QByteArray("ERROR Exception: output not given\n"));
        EXPECT_EQ(QDir(d).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
        EXPECT_EQ(rootStatus(), rootBefore) << "a status file written to the root folder";
    }
}

// An output that is the input file under another name would replace the photograph.
TEST(HeadlessMode, OutputThatIsTheInputIsRefused) {
    QTemporaryDir dir;
    const QString d = dir.path();
    const QString input = d + "/x.png";
    ASSERT_TRUE(QFile::copy(kPhoto, input));
    const QByteArray original = ReadAll(input);
    ASSERT_TRUE(QDir().mkpath(d + "/sub"));
    ASSERT_TRUE(QFile::link(input, d + "/link.png"));
    ASSERT_TRUE(QFile::link(input, d + "/sub/deep.png"));
    const QStringList outputs = {
        input,                     // the very name
        "./x.png",                 // relative, from the working folder
        d + "/sub/../x.png",       // another spelling
        d + "//x.png",
        d + "/link.png",           // a link to it
        d + "/sub/deep.png",       // a link in another folder
    };
    for (const QString& output : outputs) {
        const QString statusDir = QFileInfo(QFileInfo(QDir(d), output).absoluteFilePath()).absolutePath();
        QFile::remove(statusDir + "/wctest_status.txt");
        const RunResult r = RunProgram({"--wctest", input, output, "50", "50", "50", "50", "50", "200"}, statusDir, d);
        EXPECT_EQ(r.exitCode, 1) << output.toStdString();
        EXPECT_EQ(r.status, "ERROR Exception: output is the input file: " + output);
        EXPECT_EQ(ReadAll(input), original) << output.toStdString();
        EXPECT_TRUE(QFileInfo(d + "/link.png").isSymLink());
    }
    // The same picture in another file is an ordinary output.
    const RunResult r = RunProgram({"--wctest", input, d + "/y.png", "50", "50", "50", "50", "50", "200"}, d);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.status, "ok effect=200 451x300 P=50,50,50,50,50");
    EXPECT_EQ(ReadAll(input), original);
}

// An input named like the status file, in the output's folder, is not overwritten by
// the status: the run fails and reports on stderr.
TEST(HeadlessMode, StatusFileNeverReplacesTheInput) {
    QTemporaryDir dir;
    const QString d = dir.path();
    const QString input = d + "/wctest_status.txt";
    ASSERT_TRUE(QFile::copy(kPhoto, input));
    const QByteArray original = ReadAll(input);
    const RunResult r = RunProgram({"--wctest", input, d + "/o.png", "50", "50", "50", "50", "50", "200"}, d);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.standardError,
              ("ERROR Exception: the status file would replace the input: " + input + "\n").toUtf8());
    EXPECT_EQ(ReadAll(input), original);
    EXPECT_FALSE(QFile::exists(d + "/o.png"));
}

// A JPEG cut short decodes in Qt's reader to a grey-filled picture with a warning;
// a JPEG whose header claims far more pixels than memory allows is not decoded at all.
TEST(HeadlessMode, DamagedAndOversizedPicturesAreErrors) {
    QTemporaryDir dir;
    const QString d = dir.path();
    const QByteArray jpeg = tq::testing::PhotoAsJpeg();
    const QString cut = d + "/cut.jpg";
    WriteAll(cut, jpeg.left(jpeg.size() / 10));
    // 30000 x 30000 in the frame header: 3.6 GB decoded, beyond the reader's limit on
    // any machine.
    const QByteArray bomb = tq::testing::ClaimSize(jpeg, 30000, 30000);
    const QString large = d + "/large.jpg";
    WriteAll(large, bomb);
    struct Case {
        QString input;
        QString status;
    } cases[] = {
        {cut, "ERROR Exception: failed to decode: " + cut},
        {large, "ERROR Exception: Image too large for available memory: " + large},
    };
    for (const Case& c : cases) {
        QFile::remove(d + "/wctest_status.txt");
        const RunResult r = RunProgram({"--wctest", c.input, d + "/o.png", "50", "50", "50", "50", "50", "200"}, d);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.status, c.status);
        EXPECT_FALSE(QFile::exists(d + "/o.png"));
    }
}

TEST(HeadlessMode, RunsAnEffectAndWritesStatus) {
    QTemporaryDir dir;
    const QString d = dir.path();
    RunResult r = RunProgram({"--wctest", kPhoto, d + "/out.png", "40", "50", "50", "50", "50", "103"}, d);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.status, "ok effect=103 451x300 P=40,50,50,50,50");
    EXPECT_EQ(r.standardError, QByteArray()) << "a successful run prints nothing on stderr";
    QImage out(d + "/out.png");
    EXPECT_EQ(out.size(), QSize(451, 300));
    r = RunProgram({"--wctest", kPhoto, d + "/out.bmp", "50", "50", "50", "50", "50", "103"}, d);
    EXPECT_EQ(r.status, "ERROR Exception: Invalid extension");
    EXPECT_FALSE(QFile::exists(d + "/out.bmp"));
}

// HEIC and AVIF files open here as in the window: the same decoder chain.
TEST(HeadlessMode, OpensHeicAndAvif) {
    QTemporaryDir dir;
    const QString d = dir.path();
    QImage picture(64, 48, QImage::Format_ARGB32);
    picture.fill(0xFF4080C0u);
    int made = 0;
    for (const auto& [name, format] : {std::pair{"in.heic", heif_compression_HEVC}, std::pair{"in.avif", heif_compression_AV1}}) {
        if (!heiffiles::WriteHeif(picture, format, d + "/" + name)) continue;
        ++made;
        QFile::remove(d + "/out.png");
        const RunResult r = RunProgram({"--wctest", d + "/" + name, d + "/out.png", "50", "50", "50", "50", "50", "103"}, d);
        EXPECT_EQ(r.exitCode, 0) << name;
        EXPECT_EQ(r.status, "ok effect=103 64x48 P=50,50,50,50,50") << name;
        EXPECT_EQ(QImage(d + "/out.png").size(), QSize(64, 48)) << name;
    }
    if (made == 0) GTEST_SKIP() << "this libheif has no HEVC or AV1 encoder to make the files";
}

namespace {

constexpr int kThrowingEffect = 9601;

void ThrowsAnInteger(const tq::SharedPicture&, QImage&, int, int, int, int, int, bool) { throw 42; }
void ThrowsALogicError(const tq::SharedPicture&, QImage&, int, int, int, int, int, bool) {
    throw std::logic_error("broken invariant");
}

} // namespace

// Whatever an effect throws ends in the ERROR status of the run, never in the
// termination of the process.
TEST(HeadlessModeInProcess, AnythingThrownIsTheRunsFailure) {
    QTemporaryDir dir;
    const QString d = dir.path();
    struct Case {
        tq::EffectProc proc;
        QString status;
    } cases[] = {
        {ThrowsAnInteger, "ERROR Exception: unknown exception"},
        {ThrowsALogicError, "ERROR Exception: broken invariant"},
    };
    for (const Case& c : cases) {
        tq::SetTestEffectProc(kThrowingEffect, c.proc);
        QFile::remove(d + "/wctest_status.txt");
        tq::WcTestOutcome outcome;
        EXPECT_NO_THROW(outcome = tq::RunWcTest({"prog", "--wctest", kPhoto, d + "/o.png", "50", "50", "50", "50",
                                                  "50", QString::number(kThrowingEffect)}));
        tq::SetTestEffectProc(kThrowingEffect, nullptr);
        EXPECT_TRUE(outcome.ran);
        EXPECT_FALSE(outcome.ok);
        EXPECT_EQ(outcome.status, c.status);
        EXPECT_EQ(QString::fromUtf8(ReadAll(d + "/wctest_status.txt")), c.status);
        EXPECT_FALSE(QFile::exists(d + "/o.png"));
        EXPECT_EQ(tq::WcTestDumpDir(), QString()) << "released after the run";
    }
}
