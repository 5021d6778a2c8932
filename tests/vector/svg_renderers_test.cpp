// The written files against other renderers: every file is well-formed XML (xmllint)
// and rsvg-convert draws it as the program does, within a tolerance for edges. With
// TM_SVG_RENDER_DIR set, the files and the program's drawings are also left there
// (scripts/svg_npm_checks.sh compares them with resvg).
#include "vector/svg_writer.h"

#include "svg_fixtures.h"
#include "vector/vector_rendering.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

namespace tq {
namespace {

using namespace tq::test;

QImage OverWhite(const QImage& picture) {
    QImage out(picture.size(), QImage::Format_RGB32);
    out.fill(Qt::white);
    QPainter p(&out);
    p.drawImage(0, 0, picture);
    return out;
}

// The share of pixels whose channels differ by more than `limit`, and the largest
// difference of the mean colour.
struct Difference {
    double share = 1;
    int worst = 255;
};
Difference Compare(const QImage& a, const QImage& b, int limit) {
    Difference d;
    if (a.size() != b.size()) return d;
    int64_t off = 0;
    int64_t sum[2][3] = {};
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            const int dr = std::abs(qRed(p) - qRed(q)), dg = std::abs(qGreen(p) - qGreen(q)), db = std::abs(qBlue(p) - qBlue(q));
            if (std::max({dr, dg, db}) > limit) ++off;
            sum[0][0] += qRed(p), sum[0][1] += qGreen(p), sum[0][2] += qBlue(p);
            sum[1][0] += qRed(q), sum[1][1] += qGreen(q), sum[1][2] += qBlue(q);
        }
    const int64_t n = int64_t(a.width()) * a.height();
    d.share = double(off) / double(n);
    d.worst = 0;
    for (int c = 0; c < 3; ++c) d.worst = std::max<int>(d.worst, int(std::llabs(sum[0][c] - sum[1][c]) / n));
    return d;
}

TEST(SvgRenderers, WrittenFilesAreWellFormedAndDrawnAlike) {
    if (QStandardPaths::findExecutable(QStringLiteral("xmllint")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("rsvg-convert")).isEmpty())
        GTEST_SKIP() << "xmllint or rsvg-convert missing (scripts/setup.sh installs them)";
    QTemporaryDir temp;
    const QString keep = qEnvironmentVariable("TM_SVG_RENDER_DIR");
    const QDir dir(keep.isEmpty() ? temp.path() : keep);
    if (!keep.isEmpty()) QDir().mkpath(keep);
    std::vector<Fixture> fixtures = SvgFixtures();
    for (Fixture& f : fixtures) {
        for (bool antiAlias : {true, false}) {
            const std::string label = std::string(f.name) + (antiAlias ? "" : ", aliased");
            SCOPED_TRACE(label);
            PendingVectorResult result;
            const VectorResultState& s = f.state;
            result.StoreVectorResult(s.VectRegions, s.VectPatches, s.VectWidth, s.VectHeight, s.VectBackdrop, s.VectStroke,
                                     s.VectMode, false);
            QString base = QString::fromLatin1(f.name).replace(QLatin1Char(' '), QLatin1Char('_')).remove(QLatin1Char(','));
            if (!antiAlias) base += QStringLiteral("_aliased");
            const QString svg = dir.filePath(base + QStringLiteral(".svg"));
            const QString theirs = dir.filePath(base + QStringLiteral(".rsvg.png"));
            SaveVectorResultSVG(result, svg, antiAlias);
            EXPECT_EQ(QProcess::execute(QStringLiteral("xmllint"), {QStringLiteral("--noout"), svg}), 0);
            ASSERT_EQ(QProcess::execute(QStringLiteral("rsvg-convert"), {svg, QStringLiteral("-o"), theirs}), 0);
            const SharedPicture ours = RenderVectorResultToImage(result, s.VectWidth, s.VectHeight, antiAlias);
            ASSERT_TRUE(ours);
            const QImage oursWhite = OverWhite(*ours);
            if (!keep.isEmpty()) oursWhite.save(dir.filePath(base + QStringLiteral(".ours.png")));
            const QImage rsvg = OverWhite(QImage(theirs).convertToFormat(QImage::Format_ARGB32_Premultiplied));
            const Difference d = Compare(oursWhite, rsvg, 48);
            // Edges differ by anti-aliasing; the overlay is drawn blended here and in its
            // flattened colour by viewers. Without anti-aliasing the program leaves the
            // seam strokes out, which the file keeps (as crisp edges): on these small
            // pictures that moves every region's edge by a pixel.
            EXPECT_LT(d.share, antiAlias ? 0.03 : 0.08) << "share of differing pixels";
            EXPECT_LE(d.worst, antiAlias ? 2 : 8) << "mean colour difference";
            std::printf("[ rsvg     ] %-34s differing %.2f%%, mean colour off by %d\n", label.c_str(), d.share * 100, d.worst);
            // resvg's drawing, when scripts/svg_npm_checks.sh has left it beside the file.
            const QString resvgFile = dir.filePath(base + QStringLiteral(".resvg.png"));
            if (!keep.isEmpty() && QFile::exists(resvgFile)) {
                const QImage resvg = OverWhite(QImage(resvgFile).convertToFormat(QImage::Format_ARGB32_Premultiplied));
                const Difference r = Compare(oursWhite, resvg, 48);
                EXPECT_LT(r.share, antiAlias ? 0.03 : 0.08) << "resvg: share of differing pixels";
                EXPECT_LE(r.worst, antiAlias ? 2 : 8) << "resvg: mean colour difference";
                std::printf("[ resvg    ] %-34s differing %.2f%%, mean colour off by %d\n", label.c_str(), r.share * 100, r.worst);
            }
        }
    }
}

} // namespace
} // namespace tq
