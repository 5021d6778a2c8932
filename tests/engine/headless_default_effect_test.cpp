// The headless mode's default effect: the built program run as a subprocess with
// only P1 given.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

TEST(HeadlessDefaultEffect, OnlyP1GivenRunsGouacheWithFiftyForTheRest) {
    QTemporaryDir dir;
    const QString d = dir.path();
    QImage picture(64, 48, QImage::Format_RGB32);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) picture.setPixel(x, y, qRgb(40 + 3 * x, 200 - 3 * y, x < 32 ? 60 : 180));
    ASSERT_TRUE(picture.save(d + "/in.png"));
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("DISPLAY");
    env.remove("QT_QPA_PLATFORM");
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(d);
    p.start(QStringLiteral(TM_BUILD_DIR "/app/tintoramique"), {"--wctest", d + "/in.png", d + "/out.png", "10"});
    ASSERT_TRUE(p.waitForFinished(600000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    QFile status(d + "/wctest_status.txt");
    ASSERT_TRUE(status.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(status.readAll()), QStringLiteral("ok effect=308 64x48 P=10,50,50,50,50"));
    const QImage out(d + "/out.png");
    ASSERT_EQ(out.size(), QSize(64, 48));
    // Painted: not the picture it was given.
    EXPECT_NE(out.convertToFormat(QImage::Format_RGB32), picture);
    // The diagnostic files belong to runs with the debug log only.
    EXPECT_TRUE(QDir(d).entryList({"wcpoc_*"}, QDir::Files).isEmpty());
}
