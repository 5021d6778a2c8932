// The LUT selector's list without a window: the built-in looks listed in archive
// order, the window's LUT found again, a file choice holding its path and no text and
// an archive or built-in choice the text and no path, the reader's edge cases (sizes
// 1 and 257 refused with a message, 2 accepted, one entry short refused, surplus
// entries and comma decimals read), archives read once per name, junk and oversized
// members skipped, the program-long list under its byte budget, and the preview equal
// to the effect's lookup at full intensity on a thumbnail of at most 540 pixels.
#include "workflow/lut_list.h"

#include "effects/photolab/lut_effect.h"
#include "effects/photolab/photolab_effects.h"
#include "engine/fake_host.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <zip.h>

namespace tq {
namespace {

// Builds cube text with red running fastest, then green, then blue. A negative `entries` means the
// full n * n * n. Past that count the indices wrap, so Cube(2, 9) repeats entry 0 as its ninth
// line. `extraHeader` goes in before the size line and must end its own line.
QByteArray Cube(int n, int entries = -1, const char* extraHeader = "", const char* format = "%1 %2 %3") {
    QByteArray t = "TITLE \"t\"\n";
    t += extraHeader;
    t += "LUT_3D_SIZE " + QByteArray::number(n) + "\n";
    if (entries < 0) entries = n * n * n;
    for (int i = 0; i < entries; ++i) {
        const int r = i % n, g = (i / n) % n, b = (i / (n * n)) % n;
        // The format places the three numbers, so "%1,5 %2 %3" turns a red of 1 into "1,5" and
        // leaves green and blue readable.
        t += QString::fromLatin1(format).arg(double(r) / (n - 1)).arg(double(g) / (n - 1)).arg(double(b) / (n - 1)).toLatin1();
        t += "\n";
    }
    return t;
}

// The file is closed, and so flushed, when `f` goes out of scope; the caller can read it at once.
// A failed ASSERT leaves only this helper, and the test goes on.
void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Writes the members in the order given, replacing any archive already at the path.
void MakeZip(const QString& path, const std::vector<std::pair<QString, QByteArray>>& members) {
    int err = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    ASSERT_NE(z, nullptr);
    for (const auto& [name, bytes] : members) {
        // The last argument 0 leaves the bytes owned by the caller. libzip reads them only at
        // zip_close, so `members` has to stay alive and unchanged until then.
        zip_source_t* src = zip_source_buffer(z, bytes.constData(), zip_uint64_t(bytes.size()), 0);
        ASSERT_GE(zip_file_add(z, name.toUtf8().constData(), src, ZIP_FL_ENC_UTF_8), 0);
    }
    // The archive reaches the disk here, so a write error shows up in this result and not in the
    // calls above.
    ASSERT_EQ(zip_close(z), 0);
}

class LutListTest : public ::testing::Test {
protected:
    // The archive LUTs and the parsed tables outlive a LutList. Without clearing them, an archive
    // read by one test would add to the 18 items the next one expects.
    void SetUp() override {
        ClearZipLutsForTesting();
        ClearLutCache();
    }
    void TearDown() override { ClearZipLutsForTesting(); }
    QString Path(const QString& name) const { return dir_.filePath(name); }
    QTemporaryDir dir_;
};

TEST_F(LutListTest, ListsTheBuiltInLooksInArchiveOrderAndFindsTheWindowsLut) {
    LutList list;
    ASSERT_EQ(list.Items().size(), 18u);
    EXPECT_EQ(list.Items()[0].name, QStringLiteral("Architecture"));
    EXPECT_EQ(list.Items()[17].name, QStringLiteral("Vibrant light"));
    // The name picks the item while the text "x" is kept, though it is no valid cube: finding the
    // window's LUT goes by name and does not parse.
    list.Initialize(QStringLiteral("Kodachrome"), QByteArray("x"), QString());
    EXPECT_EQ(list.Items()[size_t(list.Selected())].name, QStringLiteral("Kodachrome"));
    EXPECT_EQ(list.Current().data, QByteArray("x"));  // the window's text stands
    // No LUT chosen yet: the first look and its text.
    list.Initialize(QString(), QByteArray(), QString());
    EXPECT_EQ(list.Selected(), 0);
    EXPECT_EQ(list.Current().name, QStringLiteral("Architecture"));
    EXPECT_FALSE(list.Current().data.isEmpty());
    EXPECT_TRUE(list.Current().path.isEmpty());
}

TEST_F(LutListTest, AFileChoiceHoldsThePathAndABuiltInTheText) {
    WriteFile(Path("mine.cube"), Cube(2));
    LutList list;
    list.Initialize(QString(), QByteArray(), QString());
    QStringList problems;
    // AddFiles returns how many LUTs were added and also moves the choice to an added one, which
    // the next checks rely on.
    EXPECT_EQ(list.AddFiles({Path("mine.cube")}, problems), 1);
    EXPECT_TRUE(problems.isEmpty());
    EXPECT_EQ(list.Current().name, QStringLiteral("mine"));
    EXPECT_EQ(list.Current().path, QFileInfo(Path("mine.cube")).absoluteFilePath());
    EXPECT_TRUE(list.Current().data.isEmpty());
    // The table is read through the path, as the choice itself carries no text.
    EXPECT_EQ(list.CurrentTable().size, 2);
    // Select returns true only when the choice changes; the same index again or one outside the
    // list gives false.
    ASSERT_TRUE(list.Select(3));
    EXPECT_TRUE(list.Current().path.isEmpty());
    EXPECT_FALSE(list.Current().data.isEmpty());
    EXPECT_FALSE(list.Select(3));  // already the choice
    EXPECT_FALSE(list.Select(99));
}

// `name` is both the file's stem and the expected start of the message when the file is refused.
struct ReaderCase {
    const char* name;
    QByteArray text;
    bool listed;
};

TEST_F(LutListTest, TheReadersEdgeCasesThroughTheList) {
    // The counts sit right at the limit: size 3 needs 27 entries and gets 26, size 2 needs 8 and
    // gets 9. A DOMAIN_MIN with two numbers instead of three does not make the reader refuse the
    // file.
    const ReaderCase cases[] = {
        {"size1", Cube(1, 1), false},
        {"size257", "LUT_3D_SIZE 257\n0 0 0\n", false},
        {"size2", Cube(2), true},
        {"oneShort", Cube(3, 26), false},
        {"surplus", Cube(2, 9), true},
        {"oneD", "LUT_1D_SIZE 4\n0 0 0\n0 0 0\n0 0 0\n0 0 0\n", false},
        {"comma", Cube(2, -1, "", "%1,5 %2 %3"), true},
        {"domainTwoNumbers", Cube(2, -1, "DOMAIN_MIN 0 0\n"), true},
        {"empty", QByteArray(), false},
    };
    for (const ReaderCase& c : cases) {
        const QString path = Path(QString::fromLatin1(c.name) + ".cube");
        WriteFile(path, c.text);
        // A fresh list and message list for each case, so that the counts belong to this file
        // alone.
        LutList list;
        QStringList problems;
        EXPECT_EQ(list.AddFiles({path}, problems), c.listed ? 1 : 0) << c.name;
        if (!c.listed) {
            ASSERT_EQ(problems.size(), 1) << c.name;
            EXPECT_TRUE(problems[0].startsWith(QString::fromLatin1(c.name))) << problems[0].toStdString();
        }
    }
    // A comma reads as 0: the entries "0,5" give 0 for red.
    WriteFile(Path("c.cube"), Cube(2, -1, "", "%1,5 %2 %3"));
    const CubeLut lut = ParseCubeLUTFile(Path("c.cube"));
    ASSERT_EQ(lut.size, 2);
    // The second entry is written "1,5 0 0". Red 0 shows that the number is dropped as a whole,
    // neither cut to 1 nor read as 1.5.
    EXPECT_EQ((*lut.entries)[1].R, 0.0f);
}

TEST_F(LutListTest, ArchivesAreReadOncePerNameJunkSkippedAndKeptForTheRun) {
    // Five members, two of them usable. The __MACOSX and .txt members are passed over silently,
    // while Broken.cube, with 5 of its 27 entries, earns the one message.
    MakeZip(Path("a.zip"), {{"looks/Warm.cube", Cube(2)},
                            {"__MACOSX/looks/._Warm.cube", QByteArray("junk")},
                            {"looks/readme.txt", QByteArray("hello")},
                            {"looks/Broken.cube", Cube(3, 5)},
                            {"looks/Architecture.cube", Cube(3)}});
    // This Warm has another size than the one in a.zip, yet it is skipped: the name without folder
    // and extension decides, not the contents.
    MakeZip(Path("b.zip"), {{"Warm.cube", Cube(3)}, {"Cold.cube", Cube(2)}});
    LutList list;
    list.Initialize(QString(), QByteArray(), QString());
    QStringList problems;
    EXPECT_EQ(list.AddFiles({Path("a.zip")}, problems), 2);
    ASSERT_EQ(problems.size(), 1);
    EXPECT_TRUE(problems[0].contains(QStringLiteral("Broken.cube")));
    // The archive's "Architecture" bears a built-in's name: its own text is chosen.
    EXPECT_EQ(list.Current().name, QStringLiteral("Architecture"));
    EXPECT_EQ(list.CurrentTable().size, 3);
    problems.clear();
    EXPECT_EQ(list.AddFiles({Path("a.zip"), Path("b.zip")}, problems), 1);  // only "Cold"
    // Warm and Architecture from a.zip and Cold from b.zip; reading a.zip a second time added
    // nothing.
    EXPECT_EQ(ZipLuts().size(), 3u);
    // A new panel lists them again.
    LutList again;
    // No AddFiles or Initialize is needed: a new list takes up the kept archive LUTs when it is
    // constructed.
    EXPECT_EQ(again.Items().size(), 18u + 3u);
    EXPECT_EQ(again.Items().back().name, QStringLiteral("Cold"));
    EXPECT_EQ(again.Items().back().kind, LutItemKind::Zip);
}

TEST_F(LutListTest, ABadArchiveIsNamedAndChangesNothing) {
    // The bytes start with a zip signature, so the failure comes from opening the archive and not
    // from an unknown kind of file.
    WriteFile(Path("bad.zip"), QByteArray("PK\x03\x04 not really"));
    LutList list;
    list.Initialize(QString(), QByteArray(), QString());
    const LutSelection before = list.Current();
    QStringList problems;
    EXPECT_EQ(list.AddFiles({Path("bad.zip"), Path("missing.cube")}, problems), 0);
    // Only the archive gets a message; the missing file is passed over without one.
    ASSERT_EQ(problems.size(), 1);
    EXPECT_TRUE(problems[0].startsWith(QStringLiteral("bad.zip")));
    EXPECT_EQ(list.Current().name, before.name);
    EXPECT_EQ(list.Items().size(), 18u);
}

TEST_F(LutListTest, HugeFilesAndMembersAreRefusedUnreadWithAMessage) {
    // A file above the reader's cap (sparse: no bytes are written).
    {
        // The inner scope closes the file before AddFiles opens it.
        QFile f(Path("Huge.cube"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(kCubeMaxFileBytes + 1));
    }
    // A member above the member cap (a comment line, small once compressed), beside a
    // good one.
    QByteArray big = "#";
    // With the leading "#" the member is exactly one byte over the cap.
    big += QByteArray(int(kLutMemberMaxBytes), 'x');
    MakeZip(Path("big.zip"), {{"Big.cube", big}, {"Fine.cube", Cube(2)}});
    LutList list;
    QStringList problems;
    EXPECT_EQ(list.AddFiles({Path("Huge.cube"), Path("big.zip")}, problems), 1);
    // Messages follow the order of the files, and a refused file does not stop the ones after it.
    ASSERT_EQ(problems.size(), 2);
    EXPECT_TRUE(problems[0].startsWith(QStringLiteral("Huge.cube"))) << problems[0].toStdString();
    EXPECT_TRUE(problems[1].contains(QStringLiteral("Big.cube"))) << problems[1].toStdString();
    EXPECT_EQ(list.Current().name, QStringLiteral("Fine"));
    // Only text that is kept counts: the refused member adds nothing to the total.
    EXPECT_EQ(ZipLutBytes(), Cube(2).size());
}

TEST_F(LutListTest, ThePreviewIsTheEffectsLookupAtFullIntensityOnASmallThumbnail) {
    QImage big(1200, 800, kPixelFormat);
    for (int y = 0; y < 800; ++y)
        for (int x = 0; x < 1200; ++x) big.setPixel(x, y, qRgba(x % 256, y % 256, (x + y) % 256, 255));
    big.setPixel(0, 0, 0);
    const SharedPicture thumb = LutThumbnail(MakeImage(big));
    ASSERT_TRUE(thumb);
    // The longer side sets the scale: 540 / 1200 = 0.45, and 800 * 0.45 = 360.
    EXPECT_EQ(thumb->size(), QSize(540, 360));
    const SharedPicture small = MakeImage(QImage(100, 50, kPixelFormat));
    // A picture already within 540 comes back as it is.
    EXPECT_EQ(LutThumbnail(small), small);

    LutList list;
    // A name without text must still give a usable table, taken from the built-in look.
    list.Initialize(QStringLiteral("Film print"), QByteArray(), QString());
    const CubeLut lut = list.CurrentTable();
    ASSERT_GT(lut.size, 0);
    const QImage preview = LutPreview(thumb, lut);
    ASSERT_EQ(preview.size(), thumb->size());
    const CubeLutSampler plain = MakeCubeLutSampler(lut, 1.0f);
    for (int y = 0; y < thumb->height(); y += 7) {
        std::vector<uint32_t> want(size_t(thumb->width()));
        CubeLutRowPlain(plain, reinterpret_cast<const uint32_t*>(thumb->constScanLine(y)), want.data(), thumb->width());
        // Compares width * 4 bytes, here 2160, which leaves any padding at the end of the scan
        // line out of it.
        ASSERT_EQ(0, std::memcmp(want.data(), preview.constScanLine(y), want.size() * 4)) << "row " << y;
    }
    // An empty table gives a null image, not an unchanged copy of the thumbnail.
    EXPECT_TRUE(LutPreview(thumb, CubeLut{}).isNull());
}

TEST_F(LutListTest, ThePreviewEqualsTheEffectAtIntensity100OnTheThumbnail) {
    // A thumbnail with transparent and semi-transparent pixels.
    QImage img(300, 200, kPixelFormat);
    // Three bands: columns 0 to 19 fully transparent, 20 to 39 with alpha 90, the rest opaque. At
    // 300 wide the thumbnail is not reduced, so the bands stay in these columns for the pixel
    // checks below.
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 300; ++x)
            img.setPixel(x, y, x < 20 ? 0u : qPremultiply(qRgba(x % 256, y, (x * y) % 256, x < 40 ? 90 : 255)));
    const SharedPicture thumb = LutThumbnail(MakeImage(img));
    LutList list;
    for (int look : {0, 11, 12}) {
        list.Select(look);
        // Makes the effect read this look's table afresh instead of meeting one kept from an
        // earlier pass.
        ClearLutCache();
        testing::FakeHost host;
        // ApplyLUT is passed no LUT; the choice reaches it through the host, which must be filled
        // in before the call.
        host.lut = LutChoice{list.Current().path, list.Current().data, list.Current().name};
        QImage effect = MakeSurface(thumb->width(), thumb->height());
        ApplyLUT(thumb, effect, 100, 50, 50, 50, 50, true);
        const QImage preview = LutPreview(thumb, list.CurrentTable());
        EXPECT_EQ(preview, effect) << list.Current().name.toStdString();
        EXPECT_EQ(preview.pixel(5, 5), 0u);  // transparent stays transparent
        EXPECT_EQ(qAlpha(preview.pixel(30, 5)), 90);
    }
}

TEST_F(LutListTest, TheArchiveListStaysWithinItsBudget) {
    // Four members fill the budget; the fifth is named and not kept.
    const QByteArray cube = Cube(2);
    // Cube(2) is 72 bytes, so the budget is 298: four members take 288, and a fifth would need
    // 360.
    SetZipLutBudgetForTesting(4 * cube.size() + 10);
    std::vector<std::pair<QString, QByteArray>> members;
    for (int i = 0; i < 5; ++i) members.push_back({QStringLiteral("L%1.cube").arg(i), cube});
    MakeZip(Path("many.zip"), members);
    LutList list;
    QStringList problems;
    EXPECT_EQ(list.AddFiles({Path("many.zip")}, problems), 4);
    // Put back before the ASSERT below, which could otherwise leave the test with the small budget
    // still set for later ones.
    SetZipLutBudgetForTesting(-1);
    ASSERT_EQ(problems.size(), 1);
    EXPECT_TRUE(problems[0].contains(QStringLiteral("L4.cube")));
    EXPECT_EQ(ZipLutBytes(), 4 * cube.size());
}

} // namespace
} // namespace tq
