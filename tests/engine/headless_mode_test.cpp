// End-to-end: the built program run as a subprocess in headless mode.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

namespace {

struct RunResult {
    int exitCode;
    QString status;
    QByteArray standardError;
};

RunResult RunProgram(const QStringList& args, const QString& statusDir) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("DISPLAY");
    env.remove("QT_QPA_PLATFORM");  // the program chooses offscreen by itself
    env.remove("XDG_RUNTIME_DIR");  // as on a console or in a service: no session folder
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(TM_BUILD_DIR "/app/tintoramique"), args);
    EXPECT_TRUE(p.waitForFinished(120000));
    QFile f(statusDir + "/wctest_status.txt");
    QString status;
    if (f.open(QIODevice::ReadOnly)) status = QString::fromUtf8(f.readAll());
    return {p.exitCode(), status, p.readAllStandardError()};
}

const QString kPhoto = QStringLiteral(TM_TESTDATA_DIR "/photos/chelsea.png");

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
