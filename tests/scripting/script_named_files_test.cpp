// Files a script names (a watermark, a palette reference picture, a .cube table, a
// tile set) are read by the program's own readers, with their size limits and
// damaged-data checks, never by a plain picture load.
#include "scripting/script_engine.h"

#include "effects/photolab/cube_lut.h"
#include "effects/photolab/lut_effect.h"
#include "effects/stylize/truchet_file.h"
#include "effects/stylize/truchet_kinds.h"
#include "engine/jpeg_fixtures.h"
#include "engine/picture_decoding.h"
#include "fake_script_window.h"
#include "scripting/script_parser.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace tq {
namespace {

SharedPicture Plain(QRgb color, int w, int h) {
    QImage image(w, h, kPixelFormat);
    image.fill(QColor::fromRgba(color));
    return MakeImage(image);
}

class ScriptNamedFiles : public ::testing::Test {
protected:
    void TearDown() override {
        SetAvailableMemoryForTesting(-1);
        ClearLutCache();
    }

    SharedPicture Run(const QStringList& script) {
        std::vector<ScriptCommand> commands;
        QStringList errors;
        EXPECT_TRUE(ParseScript(script, commands, errors)) << errors.join('\n').toStdString();
        ScriptEngine engine(&window);
        return engine.Run(commands, src, dst, ScriptContext(), error);
    }

    QString Write(const QString& name, const QByteArray& bytes) {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }

    // A file of `bytes` bytes that holds nothing but its first line: the rest is a hole,
    // so the test costs no disk.
    QString Sparse(const QString& name, const QByteArray& head, qint64 bytes) {
        const QString path = Write(name, head);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadWrite));
        EXPECT_TRUE(f.resize(bytes));
        return path;
    }

    QTemporaryDir dir;
    testing::FakeScriptWindow window;
    SharedPicture src = Plain(0xFF000000u, 40, 30);
    SharedPicture dst = Plain(0xFF000000u, 40, 30);
    QString error;
};

// A watermark the decoder entry refuses leaves the picture as it was: a JPEG cut short
// (Qt's own reader gives it grey-filled) and one that claims more pixels than memory
// allows. The whole JPEG is stamped.
TEST_F(ScriptNamedFiles, WatermarksGoThroughTheDecoderEntry) {
    const QByteArray jpeg = testing::PhotoAsJpeg();
    const QString whole = Write("whole.jpg", jpeg);
    const QString cut = Write("cut.jpg", jpeg.left(jpeg.size() / 10));
    ASSERT_FALSE(QImage(cut).isNull()) << "the plain reader takes the damaged file";

    const SharedPicture stamped = Run({"WATERMARK 0 0 " + whole + " width=40"});
    ASSERT_NE(stamped, nullptr) << error.toStdString();
    EXPECT_NE(*stamped, *dst);

    const SharedPicture damaged = Run({"WATERMARK 0 0 " + cut + " width=40"});
    ASSERT_NE(damaged, nullptr) << error.toStdString();
    EXPECT_EQ(*damaged, *dst);

    // 451 x 300 pixels at 64 bytes each need more than 1 MB.
    SetAvailableMemoryForTesting(1 << 20);
    const SharedPicture refused = Run({"WATERMARK 0 0 " + whole + " width=40"});
    ASSERT_NE(refused, nullptr) << error.toStdString();
    EXPECT_EQ(*refused, *dst);
}

// The window loads the palette reference through the colour choices, which read it
// with the decoder entry: a damaged picture cannot be read, a huge one is read reduced.
TEST_F(ScriptNamedFiles, PaletteReferencesGoThroughTheDecoderEntry) {
    const QByteArray jpeg = testing::PhotoAsJpeg();
    const QString whole = Write("whole.jpg", jpeg);
    const QString cut = Write("cut.jpg", jpeg.left(jpeg.size() / 10));
    const QString bomb = Write("bomb.jpg", testing::ClaimSize(jpeg, 30000, 30000));

    ASSERT_NE(Run({"PALETTE_FILE " + whole}), nullptr) << error.toStdString();
    ASSERT_NE(window.paletteReference, nullptr);
    EXPECT_EQ(window.paletteReference->size(), QSize(451, 300));
    EXPECT_EQ(Run({"SWAP", "PALETTE_FILE " + cut}), nullptr);
    EXPECT_EQ(error, QStringLiteral("Line 2: Cannot read the picture \"%1\"").arg(cut));
    // A picture whose header claims 900 megapixels is read reduced, never whole first:
    // the reference keeps at most 512 pixels on its long side.
    ASSERT_NE(Run({"PALETTE_FILE " + bomb}), nullptr) << error.toStdString();
    ASSERT_NE(window.paletteReference, nullptr);
    EXPECT_LE(std::max(window.paletteReference->width(), window.paletteReference->height()), 512);
}

// LUT_FILE only names the table; the LUT effect reads it with the .cube reader: a
// table is applied, a file beyond the reader's size limit fails the effect's line.
TEST_F(ScriptNamedFiles, CubeFilesAreReadByTheLutEffect) {
    // Every colour to its opposite.
    QByteArray invert = "LUT_3D_SIZE 2\n";
    for (int b = 1; b >= 0; --b)
        for (int g = 1; g >= 0; --g)
            for (int r = 1; r >= 0; --r) invert += QByteArray::number(r) + ' ' + QByteArray::number(g) + ' ' +
                                                   QByteArray::number(b) + '\n';
    const QString table = Write("invert.cube", invert);
    const SharedPicture inverted = Run({"LUT_FILE " + table, "EFFECT LUTs 100 0 0 0 0"});
    ASSERT_NE(inverted, nullptr) << error.toStdString();
    EXPECT_EQ(inverted->pixel(20, 15), 0xFFFFFFFFu);

    const QString large = Sparse("large.cube", "LUT_3D_SIZE 2\n", kCubeMaxFileBytes + 1);
    EXPECT_EQ(Run({"LUT_FILE " + large, "EFFECT LUTs 100 0 0 0 0"}), nullptr);
    EXPECT_EQ(error, QStringLiteral("Line 2: the LUT file is larger than 512 MB"));
}

// TRUCHET_SET reads with the tile-set reader: a file over its limit holds no tile set,
// whatever its first rows say.
TEST_F(ScriptNamedFiles, TileSetsAreReadWithTheirSizeLimit) {
    const QByteArray rows = TruchetTileSetText({MakeTruchetTile("One", tkArc, 1, 0.1f, 0.2f, 0)});
    const QString small = Write("small.tqt", rows);
    ASSERT_NE(Run({"TRUCHET_SET " + small}), nullptr) << error.toStdString();
    EXPECT_EQ(window.truchet.Name, QStringLiteral("One"));

    const QString large = Sparse("large.tqt", rows, kTruchetFileMaxBytes + 1);
    EXPECT_EQ(Run({"TRUCHET_SET " + large}), nullptr);
    EXPECT_EQ(error, QStringLiteral("Line 1: No tile set in \"%1\"").arg(large));
}

} // namespace
} // namespace tq
