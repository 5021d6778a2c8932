// Writing brush tips as PNG files: the names, the numbering by tips written, the
// picture written, and a failure in the middle (the files before it stay, the count
// says how many).
#include "brushes/brush_png_export.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tq {
namespace {

SharedPicture Tip(int coverage) {
    QImage tip(3, 2, QImage::Format_ARGB32_Premultiplied);
    tip.fill(qRgba(coverage, coverage, coverage, coverage));
    return MakeImage(tip);
}

TEST(BrushPngExport, NamesCountFromOneWithThreeDigits) {
    EXPECT_EQ(BrushPngName(1), QStringLiteral("brush_001.png"));
    EXPECT_EQ(BrushPngName(42), QStringLiteral("brush_042.png"));
    EXPECT_EQ(BrushPngName(150), QStringLiteral("brush_150.png"));
    EXPECT_EQ(BrushPngPaths(QStringLiteral("/tmp/x"), 2),
              (QStringList{QStringLiteral("/tmp/x/brush_001.png"), QStringLiteral("/tmp/x/brush_002.png")}));
    EXPECT_EQ(BrushPngPaths(QStringLiteral("/tmp/x/"), 1), QStringList{QStringLiteral("/tmp/x/brush_001.png")});
}

TEST(BrushPngExport, WritesEachTipAndReplacesAnOldFile) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString old = dir.filePath(QStringLiteral("brush_001.png"));
    QFile f(old);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(100000, 'x'));
    f.close();
    const BrushPngExport result = ExportBrushPngs(dir.path(), {Tip(200), Tip(60)});
    EXPECT_EQ(result.written, 2);
    EXPECT_TRUE(result.error.isEmpty());
    for (const auto& [name, coverage] : {std::pair{"brush_001.png", 200}, std::pair{"brush_002.png", 60}}) {
        QImage read(dir.filePath(QString::fromLatin1(name)));
        ASSERT_FALSE(read.isNull()) << name;
        EXPECT_EQ(read.size(), QSize(3, 2));
        // White at the coverage.
        const QRgb p = read.convertToFormat(QImage::Format_ARGB32).pixel(2, 1);
        EXPECT_EQ(qAlpha(p), coverage);
        EXPECT_EQ(qRed(p), 255);
    }
}

TEST(BrushPngExport, AFailureStopsTheWritingAndTellsWhy) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The second name is taken by a folder: no file can be saved there.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("brush_002.png")));
    const BrushPngExport result = ExportBrushPngs(dir.path(), {Tip(10), Tip(20), Tip(30)});
    EXPECT_EQ(result.written, 1);
    EXPECT_FALSE(result.error.isEmpty());
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("brush_001.png"))));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("brush_003.png"))));
    // A "folder" that is a regular file: nothing is written.
    const QString file = dir.filePath(QStringLiteral("plain"));
    QFile plain(file);
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    const BrushPngExport none = ExportBrushPngs(file, {Tip(10)});
    EXPECT_EQ(none.written, 0);
    EXPECT_FALSE(none.error.isEmpty());
}

} // namespace
} // namespace tq
