/*
 * Checks the picture repository from two sides: with pictures made in code and fed in, and with
 * the pictures a new repository supplies by itself. The first half writes small zips, brush tips
 * and textures, then compares the resulting sheets, tables and slots by pixel, by size or by
 * pointer. The second half measures size, alpha, direction and grey of the built-in pictures,
 * largely through one shared repository that has to stay unchanged. Tests that replace a slot or
 * rebuild a sheet make their own repository, so their changes do not reach the shared one. The
 * last test draws a contact sheet for a person to look at.
 */
#include "core/picture_repository.h"
#include "gfx/exceptions.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QImageReader>
#include <QPainter>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

#include <zip.h>
#include <zlib.h>

#include <cmath>
#include <thread>

namespace tq {
namespace {

// ---------------------------------------------------------------------------
// Fixtures made in code

QByteArray PngBytes(const QImage& img) {
    // The buffer writes straight into this array, so the bytes are complete once save returns and
    // the array has to outlive the buffer.
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return bytes;
}

QByteArray SolidPng(int w, int h, QColor colour) {
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(colour);
    return PngBytes(img);
}

// A valid PNG whose header declares w x h (the pixel data is that of 1 x 1).

void WriteFile(const QString& path, const QByteArray& bytes) {
    // A failed ASSERT leaves this helper but not the test that called it, so the test would go on
    // without the file. The data reaches the disk when f closes at the end of the function.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Packs the pairs, in list order, into a zip at path, replacing a file already there. The member
// bytes must stay alive until zip_close returns, because libzip is handed pointers to them and not
// copies.
void MakeZip(const QString& path, const std::vector<std::pair<QString, QByteArray>>& members) {
    int err = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    ASSERT_NE(z, nullptr);
    for (const auto& [name, bytes] : members) {
        // The last argument 0 leaves the memory with the caller. libzip reads it during zip_close,
        // which is why the loop binds references into members rather than to a local copy.
        zip_source_t* src = zip_source_buffer(z, bytes.constData(), bytes.size(), 0);
        ASSERT_NE(src, nullptr);
        ASSERT_GE(zip_file_add(z, name.toUtf8().constData(), src, ZIP_FL_ENC_UTF_8), 0);
    }
    // The archive is written here, so a write error shows up in this result and not in the calls
    // above.
    ASSERT_EQ(zip_close(z), 0);
}

// Goes through a real file and reads it back, so the caller must give a path in a folder it cleans
// up. If the file cannot be opened the result is an empty array.
QByteArray ZipBytes(const QString& path, const std::vector<std::pair<QString, QByteArray>>& members) {
    MakeZip(path, members);
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

QRgb PixelAt(const SharedPicture& img, int x, int y) { return img->pixel(x, y); }

// The repository of the program, made once for the tests that only read it.
PictureRepository& Repo() {
    // Built on the first call and kept until the program ends. Tests that use it must not call Set
    // or rebuild a sheet, since later tests compare its slots with the built-in pictures.
    static PictureRepository repo;
    return repo;
}

// ---------------------------------------------------------------------------
// Member names

TEST(BrushArchiveNames, IgnoreLetterCase) {
    struct Case { const char* name; bool archive; };
    // The ending of the whole name decides: "e.abr.zip" ends in .zip, "abr" has no dot, "g.abrx"
    // has one letter too many, and in "h.abr/i.png" the matching part is a folder.
    const Case cases[] = {
        {"a.abr", true},         {"B.ABR", true},        {"c.AfBrushes", true},    {"dir/d.afbrushes", true},
        {"e.abr.zip", false},    {"abr", false},         {"f.png", false},         {"g.abrx", false},
        {"h.abr/i.png", false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsBrushArchiveName(QString::fromUtf8(c.name)), c.archive) << c.name;
}

class BrushFiles : public testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so the tests can rely on a usable
    // folder.
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
    QString Path(const QString& name) const { return QDir(dir_.path()).filePath(name); }
    QTemporaryDir dir_;
};

// A zip counts when it has a brush archive and no PNG. In mixed.zip the PNG outweighs the archive.
// Members under __MACOSX count for neither side: they do not spoil junkpng.zip, and they do not
// qualify junkpack.zip. A damaged or absent file gives false.
TEST_F(BrushFiles, ZipHasBrushArchivesOnlyWithoutPngBrushes) {
    // This is no real brush pack, so a true answer has to come from the member names without the
    // contents being parsed.
    const QByteArray abr("8BIM fake brush pack");
    MakeZip(Path("mixed.zip"), {{"a.png", SolidPng(4, 4, Qt::black)}, {"b.abr", abr}});
    MakeZip(Path("packs.zip"), {{"readme.txt", "hi"}, {"sub/b.ABR", abr}});
    MakeZip(Path("junkpng.zip"), {{"__MACOSX/._a.png", SolidPng(4, 4, Qt::black)}, {"b.afbrushes", abr}});
    MakeZip(Path("junkpack.zip"), {{"__MACOSX/b.abr", abr}, {"c.txt", "x"}});
    WriteFile(Path("broken.zip"), "not a zip at all");
    EXPECT_FALSE(ZipHasBrushArchives(Path("mixed.zip")));
    EXPECT_TRUE(ZipHasBrushArchives(Path("packs.zip")));
    EXPECT_TRUE(ZipHasBrushArchives(Path("junkpng.zip")));
    EXPECT_FALSE(ZipHasBrushArchives(Path("junkpack.zip")));
    EXPECT_FALSE(ZipHasBrushArchives(Path("broken.zip")));
    EXPECT_FALSE(ZipHasBrushArchives(Path("missing.zip")));
}

TEST(BrushSheet, EmptyListLeavesTheSheetAlone) {
    PictureRepository repo;
    const SharedPicture before = repo.Brushes.Get();
    EXPECT_EQ(repo.BuildBrushRepository({}), 0);
    // Compares the pointers: the slot must still hold the same picture, not an equal one built
    // anew.
    EXPECT_EQ(repo.Brushes.Get(), before);
}

// A row holds 2048 / 256 = 8 cells, so nine tips need two rows and a height of 512. Tip 8 lands in
// column 8 % 8 = 0 and row 8 / 8 = 1, with its centre at (128, 384).
TEST(BrushSheet, NineTipsMakeTwoRowsWithTheNinthFirstInRowTwo) {
    PictureRepository repo;
    const SharedPicture defaults = repo.DefaultBrushes.Get();
    BrushList tips;
    for (int i = 0; i < 9; ++i) {
        QImage tip(64, 64, QImage::Format_ARGB32);
        // Gives each tip its own opaque colour, so a tip in the wrong cell is noticed. The factors
        // keep the channels within 0..255: tip 8 is (160, 95, 56).
        tip.fill(QColor(20 * i, 255 - 20 * i, 7 * i));
        tips.push_back(MakeImage(tip));
    }
    EXPECT_EQ(repo.BuildBrushRepository(tips), 9);
    const SharedPicture sheet = repo.Brushes.Get();
    ASSERT_EQ(sheet->size(), QSize(2048, 512));
    for (int i = 0; i < 9; ++i) {
        // The centre of a cell lies inside the drawn tip whether or not a small tip is enlarged,
        // so the check does not depend on that choice.
        const int cx = 256 * (i % 8) + 128, cy = 256 * (i / 8) + 128;
        EXPECT_EQ(PixelAt(sheet, cx, cy), tips[i]->pixel(0, 0)) << "tip " << i;
    }
    EXPECT_EQ(qAlpha(PixelAt(sheet, 256 + 128, 256 + 128)), 0);  // second cell of row two is empty
    EXPECT_EQ(qAlpha(PixelAt(sheet, 2047, 511)), 0);
    EXPECT_EQ(repo.DefaultBrushes.Get(), defaults);  // the built-in sheet is kept
}

TEST(BrushSheet, WideTipIsScaledToFitAndCentred) {
    PictureRepository repo;
    // To fit a 256 cell the tip shrinks by half to 256 x 64, which leaves (256 - 64) / 2 = 96
    // empty rows above and below it. The checks sit on both sides of those two edges.
    QImage tip(512, 128, QImage::Format_ARGB32);
    tip.fill(Qt::black);
    ASSERT_EQ(repo.BuildBrushRepository({MakeImage(tip)}), 1);
    const SharedPicture sheet = repo.Brushes.Get();
    ASSERT_EQ(sheet->size(), QSize(2048, 256));
    // Drawn 256 x 64, rows 96..159 of the first cell.
    for (int x : {0, 128, 255}) {
        EXPECT_EQ(qAlpha(PixelAt(sheet, x, 95)), 0) << x;
        EXPECT_EQ(qAlpha(PixelAt(sheet, x, 96)), 255) << x;
        EXPECT_EQ(qAlpha(PixelAt(sheet, x, 159)), 255) << x;
        EXPECT_EQ(qAlpha(PixelAt(sheet, x, 160)), 0) << x;
    }
    // Column 256 is the first of the next cell; the scaled tip fills its own cell up to column 255
    // and must not run over.
    EXPECT_EQ(qAlpha(PixelAt(sheet, 256, 128)), 0);
}

TEST(BrushSheet, AWorkerKeepsTheSheetItTookWhileTheSheetIsReplaced) {
    PictureRepository repo;
    QImage red(32, 32, QImage::Format_ARGB32);
    red.fill(Qt::red);
    repo.BuildBrushRepository({MakeImage(red)});
    const SharedPicture taken = repo.Brushes.Get();
    // A deep copy with its own pixels. If the rebuild painted into the picture already handed out,
    // taken would differ from it.
    const QImage copy = taken->copy();
    QImage blue(32, 32, QImage::Format_ARGB32);
    blue.fill(Qt::blue);
    // Twelve tips need two rows, so a height of 512 afterwards proves that the slot has the new
    // sheet, while the single red tip had needed one row of 256.
    std::thread replacer([&] { repo.BuildBrushRepository(BrushList(12, MakeImage(blue))); });
    // The join comes before the comparisons, so the replacement is complete when they run.
    replacer.join();
    EXPECT_EQ(*taken, copy);
    EXPECT_EQ(repo.Brushes.Get()->height(), 512);
}

// ---------------------------------------------------------------------------
// Textures and the embedded archive

TEST(WatercolorTable, HoldsRoundedGreyLevelsByRowAndColumn) {
    // The expected greys follow 0.299 R + 0.587 G + 0.114 B, rounded to the nearest integer. For
    // (10, 20, 30) that is 2.99 + 11.74 + 3.42 = 18.15, stored as 18. Pure green gives 149.685 and
    // must become 150, where cutting off the fraction would give 149.
    PictureRepository repo;
    // Width and height differ on purpose of the check: a table indexed by column first would have
    // three entries instead of two.
    QImage tex(3, 2, QImage::Format_ARGB32);
    const QRgb colours[2][3] = {{qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255)},
                                {qRgb(10, 20, 30), qRgb(255, 255, 255), qRgb(200, 100, 50)}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) tex.setPixel(x, y, colours[y][x]);
    // LoadTextures computes the table from the picture the slot holds at that moment, so Set has
    // to come before it.
    repo.WatercolorTexture.Set(MakeImage(tex));
    repo.LoadTextures();
    const auto table = repo.WatercolorTexturePixels.Get();
    ASSERT_TRUE(table);
    ASSERT_EQ(table->size(), 2u);
    ASSERT_EQ((*table)[0].size(), 3u);
    // 76.245, 149.685, 29.07 / 18.15, 255, 124.1
    EXPECT_EQ((*table)[0], (std::vector<int32_t>{76, 150, 29}));
    EXPECT_EQ((*table)[1], (std::vector<int32_t>{18, 255, 124}));

    // No picture, or an empty one: the table stays as it was.
    repo.WatercolorTexture.Set(nullptr);
    repo.LoadTextures();
    // The same pointer as before shows that the table was not rebuilt or cleared.
    EXPECT_EQ(repo.WatercolorTexturePixels.Get(), table);
    repo.WatercolorTexture.Set(MakeImage(QImage(0, 0, QImage::Format_ARGB32)));
    repo.LoadTextures();
    EXPECT_EQ(repo.WatercolorTexturePixels.Get(), table);
}

TEST(EmbeddedArchive, ALoadingFailureStopsThereAndKeepsTheRest) {
    PictureRepository repo;
    QTemporaryDir dir;
    // The size is what identifies a picture in the checks below. JPEG is lossy, so comparing
    // pixels with the source would not be exact.
    auto jpeg = [](int w, int h) {
        QImage img(w, h, QImage::Format_RGB32);
        img.fill(Qt::gray);
        QByteArray bytes;
        QBuffer buf(&bytes);
        buf.open(QIODevice::WriteOnly);
        img.save(&buf, "JPEG");
        return bytes;
    };
    // Taken before the load, so that the pointer comparison further down can tell whether the slot
    // was replaced.
    const SharedPicture oldFilm = repo.OldFilmTexture.Get();
    // PencilTexture.jpg is missing: the loading stops before OldFilmTexture.
    repo.LoadEmbeddedImagesFrom(ZipBytes(QDir(dir.path()).filePath("a.zip"),
                                         {{"DefaultImage.jpg", jpeg(10, 20)},
                                          {"WatercolorTexture.jpg", jpeg(30, 40)},
                                          {"OldFilmTexture.jpg", jpeg(50, 60)}}));
    EXPECT_EQ(repo.DefaultImage.Get()->size(), QSize(10, 20));
    EXPECT_EQ(repo.WatercolorTexture.Get()->size(), QSize(30, 40));
    EXPECT_EQ(repo.OldFilmTexture.Get(), oldFilm);
    // A damaged archive changes nothing.
    const SharedPicture defaultImage = repo.DefaultImage.Get();
    // Begins like a zip entry but has no directory of members, so it cannot be opened as an
    // archive.
    repo.LoadEmbeddedImagesFrom("PK\x03\x04 damaged");
    EXPECT_EQ(repo.DefaultImage.Get(), defaultImage);
}

// The members are decoded when first asked for, in any order: a member that cannot
// be decoded still stops the loading there, also for the members after it asked for
// first, and the pictures it stopped keep what they had.
TEST(EmbeddedArchive, AnUndecodableMemberStopsTheLoadingWhateverIsAskedForFirst) {
    auto jpeg = [](int w, int h) {
        QImage img(w, h, QImage::Format_RGB32);
        img.fill(Qt::gray);
        QByteArray bytes;
        QBuffer buf(&bytes);
        buf.open(QIODevice::WriteOnly);
        img.save(&buf, "JPEG");
        return bytes;
    };
    QTemporaryDir dir;
    // One archive serves the three blocks below, with a new repository in each, because a slot
    // that has been asked for no longer shows what a first request does.
    const QByteArray archive = ZipBytes(QDir(dir.path()).filePath("b.zip"),
                                        {{"DefaultImage.jpg", jpeg(10, 20)},
                                         {"WatercolorTexture.jpg", jpeg(30, 40)},
                                         {"PencilTexture.jpg", "not a picture"},
                                         {"OldFilmTexture.jpg", jpeg(50, 60)},
                                         {"VCLwatercolortexture.jpg", jpeg(70, 80)}});
    {
        PictureRepository repo;
        // Both slots are read before the load to record what they must fall back to.
        const SharedPicture pencil = repo.PencilTexture.Get(), oldFilm = repo.OldFilmTexture.Get();
        repo.LoadEmbeddedImagesFrom(archive);
        // OldFilmTexture is asked for first on purpose. Its own member would decode, so the
        // repository has to discover the failure of PencilTexture ahead of it before it can
        // answer.
        EXPECT_EQ(repo.OldFilmTexture.Get(), oldFilm) << "after the member that failed";
        EXPECT_EQ(repo.PencilTexture.Get(), pencil) << "the member that failed";
        EXPECT_EQ(repo.WatercolorTexture.Get()->size(), QSize(30, 40));
        EXPECT_EQ(repo.DefaultImage.Get()->size(), QSize(10, 20));
    }
    {
        // Asked in order this time: the same outcome.
        PictureRepository repo;
        // VCLwatercolortexture comes two places after the broken member, so its old picture must
        // survive too, even though its own data is good.
        const SharedPicture vcl = repo.VCLwatercolortexture.Get();
        repo.LoadEmbeddedImagesFrom(archive);
        EXPECT_EQ(repo.DefaultImage.Get()->size(), QSize(10, 20));
        EXPECT_EQ(repo.WatercolorTexture.Get()->size(), QSize(30, 40));
        EXPECT_EQ(repo.VCLwatercolortexture.Get(), vcl);
    }
    {
        // A picture set before the member is first asked for stays.
        PictureRepository repo;
        repo.LoadEmbeddedImagesFrom(archive);
        // The pixels are left unset, which does no harm because the check compares pointers.
        const SharedPicture own = MakeImage(QImage(3, 3, QImage::Format_ARGB32_Premultiplied));
        // Comes after the load but before the first Get, so the member still waiting to be decoded
        // must give way to this picture.
        repo.WatercolorTexture.Set(own);
        EXPECT_EQ(repo.WatercolorTexture.Get(), own);
    }
}

// ---------------------------------------------------------------------------
// The built-in pictures

struct Expected {
    const char* name;
    // A pointer to a data member lets a table row name a slot without naming a repository; the
    // loop joins the two. It points to const because the test just reads.
    const PictureSlot PictureRepository::*slot;
    int w, h;
};

TEST(BuiltInPictures, EveryPictureExistsAtItsSize) {
    PictureRepository& repo = Repo();
    const Expected expected[] = {
        {"DefaultImage", &PictureRepository::DefaultImage, 600, 400},
        {"Frame", &PictureRepository::Frame, 2244, 2424},
        {"Brushes", &PictureRepository::Brushes, 2048, 1536},
        {"DefaultBrushes", &PictureRepository::DefaultBrushes, 2048, 1536},
        {"WatercolorBrushes", &PictureRepository::WatercolorBrushes, 2048, 768},
        {"PencilTexture", &PictureRepository::PencilTexture, 512, 166},
        {"TemplateMatchingBrushes", &PictureRepository::TemplateMatchingBrushes, 1250, 2000},
        {"PastelBrushes", &PictureRepository::PastelBrushes, 2048, 512},
        {"PaintBrushSim", &PictureRepository::PaintBrushSim, 80, 80},
        {"PaintBrushSim2", &PictureRepository::PaintBrushSim2, 54, 56},
        {"PaintBrushSim3", &PictureRepository::PaintBrushSim3, 38, 39},
    };
    for (const Expected& e : expected) {
        // The outer parentheses are needed: without them the call to Get would bind to e.slot
        // before the slot is picked out of repo.
        const SharedPicture p = (repo.*e.slot).Get();
        ASSERT_TRUE(p) << e.name;
        EXPECT_EQ(p->size(), QSize(e.w, e.h)) << e.name;
        EXPECT_EQ(p->format(), kPixelFormat) << e.name;
    }
    // Textures the effects read as tables: at least the area they index.
    const SharedPicture film = repo.OldFilmTexture.Get(), vcl = repo.VCLwatercolortexture.Get(), wc = repo.WatercolorTexture.Get();
    ASSERT_TRUE(film && vcl && wc);
    EXPECT_GE(vcl->width(), 1024);
    EXPECT_GE(vcl->height(), 768);
    EXPECT_GE(film->width(), 1024);
    EXPECT_GE(wc->width(), 256);
    // At start the working sheet is the built-in one, and the frame is frame "2".
    EXPECT_EQ(repo.Brushes.Get(), repo.DefaultBrushes.Get());
    // Bitmap counts from 0, so index 1 is the frame named "2", whose 2244 x 2424 is the size
    // expected for Frame above.
    EXPECT_EQ(repo.Frame.Get(), repo.FrameList.Bitmap(1));
    const auto table = repo.WatercolorTexturePixels.Get();
    ASSERT_TRUE(table);
    // The table has one entry per picture row.
    EXPECT_EQ(int(table->size()), wc->height());
}

TEST(BuiltInPictures, TexturesAreNamedOpaqueAndTileSeamlessly) {
    const auto items = Repo().TextureList.Items();
    const char* names[] = {"Canvas", "Paper", "Impasto", "watercolor", "cardboard", "fabric"};
    // Fatal, because the loop below indexes six items without a further check.
    ASSERT_EQ(items.size(), 6u);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(items[i].Name, names[i]);
        const SharedPicture t = items[i].Bitmap;
        ASSERT_TRUE(t && t->width() >= 256 && t->height() >= 256) << names[i];
        // The texture repeats with wrap-around: the step across the seam is no larger
        // than the steps inside, and the surface is not flat.
        double inside = 0, seam = 0;
        // Both sums take one step per row: seam between the last and the first column, inside
        // between the two middle columns. They can be compared directly since they have the same
        // number of terms.
        for (int y = 0; y < t->height(); ++y) {
            const int w = t->width();
            seam += std::abs(qGray(t->pixel(0, y)) - qGray(t->pixel(w - 1, y)));
            inside += std::abs(qGray(t->pixel(w / 2, y)) - qGray(t->pixel(w / 2 - 1, y)));
            EXPECT_EQ(qAlpha(t->pixel(w / 3, y)), 255);
        }
        EXPECT_GT(inside / t->height(), 1.0) << names[i];
        // The slack of two grey levels per row keeps smooth textures from failing by chance. With
        // an average inside step of 3, the average seam step has to stay below 1.6 * 3 + 2 = 6.8.
        EXPECT_LT(seam, 1.6 * inside + 2.0 * t->height()) << names[i];
    }
}

TEST(BuiltInPictures, FramesHaveATransparentOpeningInsideAnOpaqueMoulding) {
    const auto frames = Repo().FrameList.Items();
    const QSize sizes[] = {{2225, 2196}, {2244, 2424}, {1122, 1212}, {816, 1456}, {2260, 3000},
                           {1100, 1100}, {1957, 2331}, {100, 100},   {2138, 2128}};
    ASSERT_EQ(frames.size(), 9u);
    for (int i = 0; i < 9; ++i) {
        const SharedPicture f = frames[i].Bitmap;
        EXPECT_EQ(frames[i].Name, QString::number(i + 1));
        ASSERT_TRUE(f);
        ASSERT_EQ(f->size(), sizes[i]) << "frame " << i + 1;
        const int cx = f->width() / 2, cy = f->height() / 2;
        // The walks below start at the centre, so it has to lie in the opening for their result to
        // mean anything.
        EXPECT_EQ(qAlpha(f->pixel(cx, cy)), 0) << "frame " << i + 1;
        if (i == 7) {  // frame "8": nothing but the mat
            // ASSERT stops at the first wrong pixel; EXPECT could report up to 10000 failures for
            // this 100 x 100 frame.
            for (int y = 0; y < f->height(); ++y)
                for (int x = 0; x < f->width(); ++x) ASSERT_EQ(qAlpha(f->pixel(x, y)), 0);
            continue;
        }
        // The opening is found along the centre row and column by alpha >= 251.
        for (QPoint edge : {QPoint(0, cy), QPoint(f->width() - 1, cy), QPoint(cx, 0), QPoint(cx, f->height() - 1)})
            EXPECT_GE(qAlpha(f->pixel(edge)), 251) << "frame " << i + 1;
        // Steps outward from the centre while the next pixel is still below 251. It ends on the
        // first column of the opening, and since columns count from 0 that number is also the
        // width of the left border.
        int left = cx;
        while (left > 0 && qAlpha(f->pixel(left - 1, cy)) < 251) --left;
        int top = cy;
        while (top > 0 && qAlpha(f->pixel(cx, top - 1)) < 251) --top;
        // Keeps the border in proportion. For a frame 1100 wide the limits are 1100 / 30 = 36 and
        // 1100 / 5 = 220, so left may be 37 to 219.
        EXPECT_GT(left, f->width() / 30) << "frame " << i + 1;
        EXPECT_LT(left, f->width() / 5) << "frame " << i + 1;
        EXPECT_NEAR(left, top, 2) << "frame " << i + 1;  // the same border width on every side
    }
}

// Orientation of the dark mass of a picture region: 0.5 atan2(2 Sxy, Sxx - Syy),
// y growing downward; also the mass itself.
void DarkAxis(const SharedPicture& img, QRect r, double& angle, double& mass) {
    // Works in two passes: the first finds the centre of the dark mass, the second the spread
    // around that centre. The region must hold something darker than white, or the division by m
    // yields no usable number.
    double m = 0, sx = 0, sy = 0;
    // QRect's bottom and right are the last row and column inside it, hence <=. A rectangle at 250
    // with width 250 ends at 499.
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            // The weight runs from 0 for white to 1 for black, so a white ground adds nothing to
            // the sums.
            double a = 1.0 - qGray(img->pixel(x, y)) / 255.0;
            m += a; sx += a * x; sy += a * y;
        }
    const double cx = sx / m, cy = sy / m;
    double sxx = 0, syy = 0, sxy = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            double a = 1.0 - qGray(img->pixel(x, y)) / 255.0;
            sxx += a * (x - cx) * (x - cx); syy += a * (y - cy) * (y - cy); sxy += a * (x - cx) * (y - cy);
        }
    // For a 45 degree stroke sxx and syy are equal and the sign of sxy decides. Falling to the
    // right, sxy is positive: atan2 gives pi / 2 and half of it is pi / 4. Rising to the right
    // gives -pi / 4.
    angle = 0.5 * std::atan2(2 * sxy, sxx - syy);
    mass = m;
}

TEST(BuiltInPictures, TemplateSheetHasTheStrokesSmoothPaintingReads) {
    const SharedPicture sheet = Repo().TemplateMatchingBrushes.Get();
    ASSERT_TRUE(sheet);
    // Opaque, white ground: every cell's corners are white, every cell holds a mark.
    for (int i = 0; i < 40; ++i) {
        // Five columns and eight rows of 250 make up the 1250 x 2000 sheet. Cell 26 is column 1,
        // row 5 and starts at (250, 1250); cell 36 is column 1, row 7.
        const QRect cell(250 * (i % 5), 250 * (i / 5), 250, 250);
        EXPECT_EQ(qGray(sheet->pixel(cell.topLeft())), 255) << i;
        EXPECT_EQ(qGray(sheet->pixel(cell.bottomRight())), 255) << i;
        int dark = 0;
        // Looks at every second pixel both ways, 125 x 125 = 15625 samples per cell, so the limit
        // of 400 stands for roughly 1600 dark pixels.
        for (int y = cell.top(); y <= cell.bottom(); y += 2)
            for (int x = cell.left(); x <= cell.right(); x += 2) dark += qGray(sheet->pixel(x, y)) < 128;
        EXPECT_GT(dark, 400) << "cell " << i;
        EXPECT_EQ(qAlpha(sheet->pixel(cell.center())), 255);
    }
    // The numbers in these names are the cell indices 26 and 36 in the counting of the loop above.
    double a26, m26, a36, m36;
    DarkAxis(sheet, QRect(250, 1250, 250, 250), a26, m26);  // column 1, row 5
    DarkAxis(sheet, QRect(250, 1750, 250, 250), a36, m36);  // column 1, row 7
    // The tolerance of 0.25 radians is about 14 degrees, enough to tell the two diagonals apart
    // while allowing an uneven stroke.
    EXPECT_NEAR(a26, -M_PI / 4, 0.25);  // rising from lower left to upper right
    EXPECT_NEAR(a36, M_PI / 4, 0.25);   // falling from upper left to lower right
    EXPECT_GT(m26, 1.4 * m36);          // the first stroke is the broad one
}

// Cells of a 256 sheet that hold a visible mark (alpha >= 11) and stay inside their cell.
void CheckSheet(const SharedPicture& sheet, int used, const char* name) {
    // The first `used` cells must hold a mark and the rest must be empty. The sheet has to be 2048
    // wide, because the loop places cell i with i % 8 and i / 8.
    ASSERT_TRUE(sheet) << name;
    const int cells = (sheet->width() / 256) * (sheet->height() / 256);
    for (int i = 0; i < cells; ++i) {
        const QRect cell(256 * (i % 8), 256 * (i / 8), 256, 256);
        int visible = 0, onBorder = 0;
        for (int y = cell.top(); y <= cell.bottom(); ++y)
            for (int x = cell.left(); x <= cell.right(); ++x) {
                const bool v = qAlpha(sheet->pixel(x, y)) >= 11;
                visible += v;
                // Counts visible pixels on the outermost ring of the cell. With none there, a mark
                // is not cut off by the cell edge and does not touch its neighbour.
                onBorder += v && (x == cell.left() || x == cell.right() || y == cell.top() || y == cell.bottom());
            }
        if (i < used) {
            // 1500 is a little over 2 percent of the 65536 pixels in a cell, so a few stray dots
            // do not pass for a mark.
            EXPECT_GT(visible, 1500) << name << " cell " << i;
            EXPECT_EQ(onBorder, 0) << name << " cell " << i;
        } else {
            EXPECT_EQ(visible, 0) << name << " cell " << i;
        }
    }
}

TEST(BuiltInPictures, BrushSheetsHoldOneMarkPerCell) {
    // This sheet of 2048 x 1536 has 8 x 6 = 48 cells, so the last 8 must be empty. The other two
    // are full: 2048 x 768 gives 24 cells and 2048 x 512 gives 16.
    CheckSheet(Repo().DefaultBrushes.Get(), 40, "DefaultBrushes");
    CheckSheet(Repo().WatercolorBrushes.Get(), 24, "WatercolorBrushes");
    CheckSheet(Repo().PastelBrushes.Get(), 16, "PastelBrushes");
    for (const PictureSlot* tip : {&Repo().PaintBrushSim, &Repo().PaintBrushSim2, &Repo().PaintBrushSim3}) {
        const SharedPicture t = tip->Get();
        int solid = 0, clear = 0;
        for (int y = 0; y < t->height(); ++y)
            for (int x = 0; x < t->width(); ++x) {
                solid += qAlpha(t->pixel(x, y)) > 128;
                clear += qAlpha(t->pixel(x, y)) == 0;
            }
        // At least a tenth of the square has to be solid: for the 80 x 80 tip that means more than
        // 640 pixels.
        EXPECT_GT(solid, t->width() * t->height() / 10);
        EXPECT_GT(clear, 0);  // the footprint stays inside its square
        EXPECT_EQ(qAlpha(t->pixel(0, 0)), 0);
    }
}

TEST(BuiltInPictures, PencilTextureFollowsTheRampItIsIndexedBy) {
    // The pencil effect reads column 2 x luminance: each column's mean grey is about
    // half its index, while the rows carry the grain.
    const SharedPicture t = Repo().PencilTexture.Get();
    ASSERT_TRUE(t);
    double spread = 0;
    // One column in eight is enough: with a width of 512 that makes 64 columns, the same count as
    // t->width() / 8 in the final check.
    for (int x = 0; x < t->width(); x += 8) {
        double sum = 0, sq = 0;
        for (int y = 0; y < t->height(); ++y) {
            // A plain average of the three channels, not qGray, which weights them differently.
            const int g = (qRed(t->pixel(x, y)) + qGreen(t->pixel(x, y)) + qBlue(t->pixel(x, y))) / 3;
            sum += g;
            sq += double(g) * g;
        }
        const double mean = sum / t->height();
        // Column 200, for example, must average between 94 and 106. The highest luminance, 255,
        // leads to column 510, still inside the 512 columns.
        EXPECT_NEAR(mean, x / 2.0, 6.0) << "column " << x;
        // Adds the standard deviation of the column. Rounding can push the difference slightly
        // below zero for an even column, and the square root of that would be NaN.
        spread += std::sqrt(std::max(0.0, sq / t->height() - mean * mean));
    }
    EXPECT_GT(spread / (t->width() / 8), 6.0);
}

TEST(BuiltInPictures, SlotsDecodeOnceForAllThreads) {
    PictureRepository repo;
    // Sized before the threads start, so each thread writes its own element without a lock and the
    // vector does not move.
    std::vector<SharedPicture> got(6);
    std::vector<std::thread> threads;
    // i is captured by value because the loop changes it while the threads run.
    for (int i = 0; i < 6; ++i) threads.emplace_back([&, i] { got[i] = repo.TemplateMatchingBrushes.Get(); });
    for (auto& t : threads) t.join();
    for (const SharedPicture& p : got) EXPECT_EQ(p, got[0]);
    // Needed beside the comparison above, since six null pointers would be equal as well.
    EXPECT_TRUE(got[0]);
}

TEST(BuiltInPictures, TheProgramWideRepositoryIsMadeOnce) {
    // Something else in the process may already have made the repository. In that case it is left
    // alone, and it is freed below when this test was the one to make it.
    const bool existed = Repository() != nullptr;
    const auto a = CreateRepository();
    EXPECT_EQ(CreateRepository(), a);
    EXPECT_EQ(Repository(), a);
    if (!existed) {
        FreeRepository();
        EXPECT_EQ(Repository(), nullptr);
    }
}

// Renders every built-in picture into one sheet in the build folder for review.
TEST(BuiltInPictures, ContactSheet) {
    PictureRepository& repo = Repo();
    std::vector<std::pair<QString, SharedPicture>> all = {
        {"DefaultImage", repo.DefaultImage.Get()},
        {"WatercolorTexture", repo.WatercolorTexture.Get()},
        {"VCLwatercolortexture", repo.VCLwatercolortexture.Get()},
        {"PencilTexture", repo.PencilTexture.Get()},
        {"OldFilmTexture", repo.OldFilmTexture.Get()},
        {"DefaultBrushes", repo.DefaultBrushes.Get()},
        {"WatercolorBrushes", repo.WatercolorBrushes.Get()},
        {"PastelBrushes", repo.PastelBrushes.Get()},
        {"TemplateMatchingBrushes", repo.TemplateMatchingBrushes.Get()},
        {"PaintBrushSim", repo.PaintBrushSim.Get()},
        {"PaintBrushSim2", repo.PaintBrushSim2.Get()},
        {"PaintBrushSim3", repo.PaintBrushSim3.Get()},
    };
    for (const auto& item : repo.TextureList.Items()) all.push_back({"TL " + item.Name, item.Bitmap});
    for (const auto& item : repo.FrameList.Items()) all.push_back({"Frame " + item.Name, item.Bitmap});
    const int tile = 360, label = 22, columns = 5;
    // Rounds up so that a last, partly filled row gets its space: with 27 pictures, (27 + 4) / 5 =
    // 6 rows.
    const int rows = (static_cast<int>(all.size()) + columns - 1) / columns;
    QImage sheet(columns * tile, rows * (tile + label), QImage::Format_RGB32);
    sheet.fill(QColor(236, 238, 242));
    QPainter p(&sheet);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    for (size_t i = 0; i < all.size(); ++i) {
        const int x = int(i % columns) * tile, y = int(i / columns) * (tile + label);
        const SharedPicture& img = all[i].second;
        ASSERT_TRUE(img) << all[i].first.toStdString();
        // A checkerboard shows what is transparent.
        for (int cy = 0; cy < tile; cy += 12)
            for (int cx = 0; cx < tile; cx += 12)
                p.fillRect(x + cx, y + cy, 12, 12, ((cx + cy) / 12) % 2 ? QColor(205, 210, 218) : QColor(228, 232, 238));
        // Leaves a margin of at least 4 pixels and also enlarges small pictures: the 80 x 80 tip
        // becomes 352 x 352, while 600 x 400 becomes 352 x 234.
        QSize s = img->size().scaled(tile - 8, tile - 8, Qt::KeepAspectRatio);
        p.drawImage(QRect(x + (tile - s.width()) / 2, y + (tile - s.height()) / 2, s.width(), s.height()), *img);
        p.setPen(Qt::black);
        p.drawText(QRect(x, y + tile, tile, label), Qt::AlignCenter,
                   QStringLiteral("%1  %2x%3").arg(all[i].first).arg(img->width()).arg(img->height()));
    }
    // Painting is finished before the image is saved.
    p.end();
    // TM_BUILD_DIR has to be defined by the build as a string literal, as QStringLiteral accepts
    // nothing else.
    const QString path = QStringLiteral(TM_BUILD_DIR) + "/picture_repository_contact_sheet.png";
    EXPECT_TRUE(sheet.save(path)) << path.toStdString();
}

}  // namespace
}  // namespace tq
