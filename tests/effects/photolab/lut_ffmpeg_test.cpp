// Effect 404 at full intensity with neutral adjustments, compared with ffmpeg's
// tetrahedral lut3d filter on the test photographs, through the same .cube file.
#include "effects/photolab/lut_effect.h"
#include "effects/photolab/photolab_effects.h"
#include "engine/fake_host.h"
#include "gfx/image.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

using namespace tq;

namespace {

// A size-17 table that twists the colours: each output channel mixes all three inputs
// through curves, so every tetrahedron of every cell has a different shape.
QByteArray TwistCube() {
    // The size is also written out in the header text and as the divisor 16.0 (n - 1); all three
    // must change together.
    constexpr int n = 17;
    QByteArray t = "TITLE \"twist\"\nLUT_3D_SIZE 17\n";
    for (int b = 0; b < n; ++b)
        for (int g = 0; g < n; ++g)
            for (int r = 0; r < n; ++r) {
                const double x = r / 16.0, y = g / 16.0, z = b / 16.0;
                // The weights of each output add up to 1 and the inputs lie in 0..1, so no entry
                // leaves that range and clamping plays no part. Blue alone (0, 0, 1), for example,
                // gives 0.10, 0.60, 0.70.
                const double outR = 0.55 * y + 0.35 * x * x + 0.10 * std::sqrt(z);
                const double outG = 0.60 * z + 0.25 * std::sqrt(x) + 0.15 * y * y;
                const double outB = 0.5 * (1 - x) + 0.3 * y * z + 0.2 * z;
                // Six decimals keep the error of an entry below 0.000001, far under one level of 1
                // / 255.
                t += QByteArray::number(outR, 'f', 6) + ' ' + QByteArray::number(outG, 'f', 6) + ' ' +
                     QByteArray::number(outB, 'f', 6) + '\n';
            }
    return t;
}

} // namespace

TEST(LutEffectAgainstFfmpeg, TetrahedralTwistOnThePhotographs) {
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    // A machine without ffmpeg reports a skip, not a failure.
    if (ffmpeg.isEmpty()) GTEST_SKIP() << "ffmpeg is not on PATH (apt-get install ffmpeg); comparison skipped";

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString cube = dir.filePath(QStringLiteral("twist.cube"));
    {
        // The inner scope closes the file, which flushes it, before ffmpeg or ApplyLUT opens it.
        QFile f(cube);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(TwistCube());
    }

    ClearLutCache();
    // ApplyLUT is given no path; the table's path is set on this host, which therefore has to live
    // through the whole loop.
    tq::testing::FakeHost host;
    host.lut.filePath = cube;

    const QStringList photos =
        QDir(QStringLiteral(TM_TESTDATA_DIR "/photos")).entryList({"*.png"}, QDir::Files, QDir::Name);
    // Without this a missing or empty folder would let the loop run zero times and the test pass.
    ASSERT_GE(photos.size(), 3);
    for (const QString& name : photos) {
        SCOPED_TRACE(name.toStdString());
        const QString in = QStringLiteral(TM_TESTDATA_DIR "/photos/") + name;
        const QString theirsPath = dir.filePath(name);
        QProcess p;
        // Converting to rgb24 before lut3d and writing rgb24 keeps ffmpeg on 8-bit RGB throughout,
        // like the effect's own pixels. The interpolation is named so that both sides use
        // tetrahedra.
        p.start(ffmpeg, {"-nostdin", "-loglevel", "error", "-y", "-i", in, "-vf",
                         "format=rgb24,lut3d=file=" + cube + ":interp=tetrahedral", "-pix_fmt", "rgb24", theirsPath});
        ASSERT_TRUE(p.waitForFinished(-1));
        ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();

        // A picture that failed to load stays null through the conversion, and the checks below
        // catch it.
        const QImage theirs = QImage(theirsPath).convertToFormat(QImage::Format_RGB32);
        const QImage source = QImage(in).convertToFormat(kPixelFormat);
        ASSERT_FALSE(theirs.isNull());
        ASSERT_FALSE(source.isNull());
        ASSERT_EQ(theirs.size(), source.size());

        QImage ours = MakeSurface(source.width(), source.height());
        ApplyLUT(MakeImage(source), ours, 100, 50, 50, 50, 50, false);

        long long sum = 0;
        int worst = 0;
        for (int y = 0; y < source.height(); ++y)
            for (int x = 0; x < source.width(); ++x) {
                const uint32_t a = ConstRow(ours, y)[x], b = ConstRow(theirs, y)[x];
                ASSERT_EQ(a >> 24, 255u);
                // Stops before the top byte: alpha was checked just above, and only the three
                // colour bytes count towards the mean.
                for (int s = 0; s < 24; s += 8) {
                    const int d = std::abs(int((a >> s) & 255) - int((b >> s) & 255));
                    sum += d;
                    worst = std::max(worst, d);
                }
            }
        const double mean = double(sum) / (3.0 * source.width() * source.height());
        // The two limits work together: a worst case of 2 alone would accept a whole picture
        // shifted by 2 levels, while a mean alone would hide a few badly wrong pixels.
        EXPECT_LT(mean, 1.0);
        EXPECT_LE(worst, 2);
        std::printf("%s: mean %.4f, max %d\n", qPrintable(name), mean, worst);
    }
}
