// The palette reference without a window: a large picture stored with its longer side
// at 512, a small one kept as it is, a picture of 60 megapixels read reduced (with too
// little memory for the whole one), a file that does not decode leaving the previous
// reference, and the box's layout: 64 high, 116 with a reference, the square at the
// left and equal swatch cells from 8 px after it to the right edge.
#include "workflow/colour_choices.h"
#include "workflow/palette_box.h"

#include "engine/picture_decoding.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tq {
namespace {

QString SavePicture(const QTemporaryDir& dir, const char* name, QImage img, const char* format) {
    const QString path = dir.filePath(QString::fromLatin1(name));
    EXPECT_TRUE(img.save(path, format));
    return path;
}

TEST(PaletteReference, StoredWithItsLongerSideAtMost512) {
    QTemporaryDir dir;
    QImage big(4000, 3000, QImage::Format_RGB32);
    big.fill(Qt::darkCyan);
    QImage small(300, 200, QImage::Format_RGB32);
    small.fill(Qt::darkRed);
    ColourChoices c;
    ASSERT_TRUE(c.LoadPaletteReference(SavePicture(dir, "big.png", big, "PNG")));
    EXPECT_EQ(c.PaletteReference()->size(), QSize(512, 384));
    ASSERT_TRUE(c.LoadPaletteReference(SavePicture(dir, "small.png", small, "PNG")));
    EXPECT_EQ(c.PaletteReference()->size(), QSize(300, 200));
}

TEST(PaletteReference, AHugePictureIsReadReducedNeverWhole) {
    QTemporaryDir dir;
    QImage huge(10000, 6000, QImage::Format_Grayscale8);  // 60 MP
    huge.fill(128);
    const QString path = SavePicture(dir, "huge.jpg", huge, "JPEG");
    huge = QImage();
    // Memory for a reduced read only: the whole picture would be refused.
    SetAvailableMemoryForTesting(64LL << 20);
    ColourChoices c;
    const bool loaded = c.LoadPaletteReference(path);
    SetAvailableMemoryForTesting(-1);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(c.PaletteReference()->size(), QSize(512, 307));
    EXPECT_EQ(c.PaletteReferencePath(), path);
}

TEST(PaletteReference, AFileThatDoesNotDecodeKeepsThePreviousReference) {
    QTemporaryDir dir;
    QImage small(30, 20, QImage::Format_RGB32);
    small.fill(Qt::blue);
    const QString good = SavePicture(dir, "good.png", small, "PNG");
    QFile bad(dir.filePath(QStringLiteral("bad.jpg")));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("\xFF\xD8\xFF garbage");
    bad.close();
    ColourChoices c;
    ASSERT_TRUE(c.LoadPaletteReference(good));
    c.SetSwatches({0x102030u, 0x405060u});
    EXPECT_FALSE(c.LoadPaletteReference(bad.fileName()));
    EXPECT_FALSE(c.LoadPaletteReference(dir.filePath(QStringLiteral("missing.png"))));
    EXPECT_EQ(c.PaletteReferencePath(), good);
    EXPECT_EQ(c.PaletteReference()->size(), QSize(30, 20));
    EXPECT_EQ(c.Swatches().size(), 2u);  // untouched by a failure
}

TEST(PaletteBox, HeightsAndEqualSwatchCells) {
    EXPECT_EQ(PaletteBoxHeight(false), 64);
    EXPECT_EQ(PaletteBoxHeight(true), 116);
    const PaletteAreaLayout l = LayOutPaletteArea(QRectF(0, 0, 198, 42), QSize(512, 384), 8);
    EXPECT_EQ(l.square, QRectF(0, 0, 42, 42));
    EXPECT_EQ(l.crop, QRect(64, 0, 384, 384));
    EXPECT_EQ(l.strip, QRectF(50, 0, 148, 42));
    ASSERT_EQ(l.cells.size(), 8u);
    for (size_t i = 0; i < 8; ++i) {
        EXPECT_DOUBLE_EQ(l.cells[i].width(), 18.5);
        EXPECT_DOUBLE_EQ(l.cells[i].left(), 50 + 18.5 * double(i));
    }
    EXPECT_DOUBLE_EQ(l.cells.back().right(), 198);
    EXPECT_TRUE(LayOutPaletteArea(QRectF(0, 0, 198, 42), QSize(300, 200), 0).cells.empty());
    EXPECT_EQ(LayOutPaletteArea(QRectF(0, 0, 198, 42), QSize(300, 200), 0).crop, QRect(50, 0, 200, 200));
}

} // namespace
} // namespace tq
