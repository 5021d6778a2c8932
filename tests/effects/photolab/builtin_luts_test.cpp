// The built-in colour look archive: its members, their order and their tables; and
// the palette reference picture.
#include "effects/photolab/cube_lut.h"
#include "resources/builtin_pictures.h"

#include <QFile>
#include <QImage>

#include <gtest/gtest.h>
#include <zip.h>

using namespace tq;

// Loads the look archive from the built-in resources into memory, opens it there with libzip and
// takes each entry through the same steps: name, unpacked size, bytes, parsed table. The built-in
// pictures must be registered before a path is asked for. A second test samples the palette
// reference picture for its spread of hues.
TEST(BuiltInLooks, ArchiveHoldsTheEighteenTablesInOrder) {
    RegisterBuiltInPictures();
    QFile f(BuiltInPicturePath(QStringLiteral("TINTORAMIQUE_LUTS")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    zip_error_t error;
    zip_error_init(&error);
    // The 0 leaves the buffer with the caller, so bytes must outlive the archive.
    zip_source_t* src = zip_source_buffer_create(bytes.constData(), bytes.size(), 0, &error);
    ASSERT_TRUE(src);
    zip_t* za = zip_open_from_source(src, ZIP_RDONLY, &error);
    ASSERT_TRUE(za);
    // Sorted by full file name: a space comes before the dot of the extension, so "Cinematic
    // saturation.cube" precedes "Cinematic.cube".
    const char* expected[] = {"Architecture", "Blues", "Cinematic saturation", "Cinematic", "Cyan skies",
                              "Film print", "Film tone 1", "Film tone 2", "Golden hour", "HDR natural", "HDR",
                              "Kodachrome", "Monochrome artistic", "Monochrome balanced", "Monochrome vintage",
                              "Portrait", "Rich colors", "Vibrant light"};
    ASSERT_EQ(zip_get_num_entries(za, 0), 18);
    for (int i = 0; i < 18; ++i) {
        const QString name = QString::fromUtf8(zip_get_name(za, i, 0));
        EXPECT_EQ(name, QStringLiteral("Tintoramique_LUTs/") + expected[i] + ".cube");
        zip_stat_t st;
        ASSERT_EQ(zip_stat_index(za, i, 0, &st), 0);
        // The size is that of the unpacked entry, so one read can fetch the whole text.
        QByteArray text(static_cast<qsizetype>(st.size), '\0');
        zip_file_t* zf = zip_fopen_index(za, i, 0);
        ASSERT_TRUE(zf);
        EXPECT_EQ(zip_fread(zf, text.data(), st.size), static_cast<zip_int64_t>(st.size));
        zip_fclose(zf);
        const CubeLut lut = ParseCubeLUTBytes(text);
        // Fatal, so that the entries are only walked for a table that was parsed; 33 a side makes
        // 35937 of them.
        ASSERT_EQ(lut.size, 33) << expected[i];
        // Every value a plain number in 0..1 (a "nan" would read as 0 here but not
        // in other programs).
        EXPECT_FALSE(text.contains("nan") || text.contains("inf")) << expected[i];
        for (const LUTRGBf& e : *lut.entries)
            ASSERT_TRUE(e.R >= 0 && e.R <= 1 && e.G >= 0 && e.G <= 1 && e.B >= 0 && e.B <= 1) << expected[i];
    }
    // Also frees the source, which the archive took over when it was opened.
    zip_close(za);
}

TEST(BuiltInLooks, PaletteReferenceIsSmallAndColourful) {
    RegisterBuiltInPictures();
    const QImage ref(BuiltInPicturePath(QStringLiteral("PALETTEREF.png")));
    ASSERT_FALSE(ref.isNull());
    EXPECT_LE(std::max(ref.width(), ref.height()), 512);
    // Many distinct hues: count 12 hue sectors that hold saturated pixels.
    bool sector[12] = {};
    // Every fourth pixel each way is enough, at most 128 x 128 samples.
    for (int y = 0; y < ref.height(); y += 4)
        for (int x = 0; x < ref.width(); x += 4) {
            const QColor c = ref.pixelColor(x, y);
            // A grey pixel has hue -1, and the saturation test keeps it out of the index. Hues 0
            // to 359 give sectors 0 to 11: 40 x 12 / 360 is 1.
            if (c.hsvSaturation() > 100 && c.value() > 80) sector[c.hsvHue() * 12 / 360] = true;
        }
    int sectors = 0;
    for (bool s : sector) sectors += s;
    EXPECT_GE(sectors, 6);
}
