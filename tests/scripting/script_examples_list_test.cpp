/*
 * Checks how scripts get into a ScriptList and back out to disk: names derived from file names,
 * bytes decoded to text, loose files and zip archives imported, an embedded archive loaded, and a
 * script saved. Free helpers build the input files and read results back, while the fixture gives
 * each test a fresh temporary directory. Expected names and indexes depend on the order of the
 * paths passed to Import and of the members in an archive.
 */
#include "scripting/script_examples_list.h"
#include "scripting/script_examples_saving.h"

#include "scripting/script_parser.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <zip.h>

namespace tq {
namespace {

void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// A file that cannot be opened and an empty one both give an empty array, so a match with
// non-empty text also proves that the file exists.
QByteArray ReadFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void MakeZip(const QString& path, const std::vector<std::pair<QString, QByteArray>>& members) {
    int err = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    ASSERT_NE(z, nullptr);
    for (const auto& [name, bytes] : members) {
        // The final 0 leaves ownership with the caller, and libzip does not copy the buffer. The
        // data is read in zip_close, so the arrays in members must stay unchanged until then.
        zip_source_t* src = zip_source_buffer(z, bytes.constData(), zip_uint64_t(bytes.size()), 0);
        ASSERT_GE(zip_file_add(z, name.toUtf8().constData(), src, ZIP_FL_ENC_UTF_8), 0);
    }
    ASSERT_EQ(zip_close(z), 0);
}

QStringList Names(const ScriptList& list, int from = 0) {
    QStringList names;
    for (int i = from; i < list.Count(); ++i) names << list.Entries()[size_t(i)].Name;
    return names;
}

TEST(ScriptFileNames, ListedName) {
    // The folder goes with either kind of slash, then the last extension, and underscores turn
    // into spaces: v1.2_final.tqs keeps its inner dot and becomes v1.2 final.
    const std::pair<const char*, const char*> cases[] = {
        {"Pseudo_HDR.tqs", "Pseudo HDR"},
        {"sub/My_Script.TQS", "My Script"},
        {"a\\b\\Ink_and_Wash.tqs", "Ink and Wash"},
        {"notes.txt", "notes"},
        {"no_extension", "no extension"},
        {"v1.2_final.tqs", "v1.2 final"},
    };
    for (const auto& [file, name] : cases) EXPECT_EQ(ScriptNameFromFileName(QString::fromUtf8(file)), name) << file;
}

TEST(ScriptFileNames, DecodingFollowsTheByteOrderMark) {
    EXPECT_EQ(DecodeScriptBytes("RESET\r\n"), "RESET\r\n");
    EXPECT_EQ(DecodeScriptBytes("\xEF\xBB\xBF" "TEXT 1 1 'Caf\xC3\xA9'"), QString::fromUtf8("TEXT 1 1 'Café'"));
    // The length is explicit because the zero bytes would end a plain C string early: two bytes of
    // mark plus five little-endian units of two bytes make 12.
    const QByteArray utf16("\xFF\xFE" "R\0E\0S\0E\0T\0", 12);
    EXPECT_EQ(DecodeScriptBytes(utf16), "RESET");
}

class ScriptImport : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString Path(const QString& name) const { return dir.filePath(name); }
    QTemporaryDir dir;
};

TEST_F(ScriptImport, TextFileAndArchiveWithJunk) {
    WriteFile(Path("First_One.txt"), "RESET\r\nEFFECT 100 1 2 3 4 5\r\n");
    MakeZip(Path("pack.ZIP"), {{"Second.tqs", "SWAP"},
                               {"__MACOSX/x.tqs", "junk"},
                               {"readme.md", "not a script"},
                               {"sub/._Hidden.tqs", "junk"},
                               {"sub/My_Script.TQS", "RESET"}});
    ScriptList list;
    list.Import({Path("First_One.txt")});  // an earlier import: the next one starts after it
    // First_One.txt is listed a second time, since repeated imports are not merged, and the
    // archive gives Second and My_Script, so Added is 1 + 2 = 3.
    const ScriptImportResult result = list.Import({Path("First_One.txt"), Path("pack.ZIP")});
    EXPECT_EQ(result.Added, 3);
    EXPECT_EQ(result.First, 1);
    EXPECT_EQ(ScriptImportStatus(result), "Imported 3 script(s)");
    EXPECT_EQ(Names(list, 1), (QStringList{"First One", "Second", "My Script"}));
    EXPECT_EQ(list.Entries()[1].Text, "RESET\r\nEFFECT 100 1 2 3 4 5\r\n");
    EXPECT_EQ(list.Entries()[2].Text, "SWAP");
    for (const ScriptEntry& e : list.Entries()) EXPECT_FALSE(e.BuiltIn);
}

TEST_F(ScriptImport, UnreadableAndOversizedFilesAreSkipped) {
    WriteFile(Path("good.tqs"), "RESET");
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.tqs"));
    WriteFile(Path("damaged.zip"), "PK\x03\x04 not really an archive");
    // The limit is inclusive: one byte more is refused, exactly kScriptFileMaxBytes is read. In an
    // archive it applies per member, so Huge is dropped while Small still counts.
    WriteFile(Path("big.tqs"), QByteArray(kScriptFileMaxBytes + 1, '#'));
    WriteFile(Path("limit.tqs"), QByteArray(kScriptFileMaxBytes, '#'));
    MakeZip(Path("bigmember.zip"), {{"Huge.tqs", QByteArray(kScriptFileMaxBytes + 1, '#')}, {"Small.tqs", "SWAP"}});

    ScriptList list;
    ScriptImportResult one = list.Import({Path("missing.tqs"), Path("good.tqs")});
    EXPECT_EQ(one.Added, 1);
    EXPECT_EQ(ScriptImportStatus(one), "Imported 1 script(s)");

    const ScriptImportResult rest = list.Import(
        {Path("folder.tqs"), Path("damaged.zip"), Path("big.tqs"), Path("limit.tqs"), Path("bigmember.zip")});
    EXPECT_EQ(rest.Added, 2);
    EXPECT_EQ(Names(list), (QStringList{"good", "limit", "Small"}));

    // With nothing added there is no first index, so First is -1 and must not be used to index
    // Entries.
    const ScriptImportResult none = list.Import({Path("big.tqs"), Path("missing.zip")});
    EXPECT_EQ(none.Added, 0);
    EXPECT_EQ(none.First, -1);
    EXPECT_EQ(ScriptImportStatus(none), "No scripts found");
}

TEST_F(ScriptImport, EmbeddedLoaderTakesJunkMembersToo) {
    MakeZip(Path("embedded.zip"), {{"__MACOSX/x.tqs", "A"}, {"Plain_One.tqs", "B"}, {"notes.txt", "C"}});
    ScriptList list;
    // Unlike Import, this loader keeps the __MACOSX member, though notes.txt is still passed over,
    // so two of three members are listed.
    EXPECT_EQ(list.LoadEmbedded(ReadFile(Path("embedded.zip"))), 2);
    EXPECT_EQ(Names(list), (QStringList{"x", "Plain One"}));
    EXPECT_TRUE(list.Entries()[0].BuiltIn);

    QString error;
    EXPECT_EQ(list.LoadEmbedded(QByteArray("garbage"), &error), 0);
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(list.Count(), 2);  // what was read before stays
}

TEST_F(ScriptImport, SavedUtf8ScriptReadsBack) {
    const QStringList lines = {"# Café ✓ 日本", "RESET", "TEXT 50% 50% \"Größe\"", ""};
    const QString path = Path("Saved_Script.tqs");
    QString error;
    ASSERT_TRUE(SaveScriptFile(path, lines, &error)) << error.toStdString();
    // Each line gets its own CRLF, the empty last one too, so splitting the file again yields one
    // empty string more than was saved. No byte order mark is written.
    EXPECT_EQ(ReadFile(path), QString("# Café ✓ 日本\r\nRESET\r\nTEXT 50% 50% \"Größe\"\r\n\r\n").toUtf8());
    ScriptList list;
    ASSERT_EQ(list.Import({path}).Added, 1);
    EXPECT_EQ(list.Entries()[0].Name, "Saved Script");
    EXPECT_EQ(list.Entries()[0].Text.split("\r\n"), lines + QStringList{""});
    EXPECT_EQ(ScriptSaveStatus(true, path, {}), "Saved: Saved_Script.tqs");
}

TEST_F(ScriptImport, FailedSaveKeepsTheOldFileAndSaysSo) {
    const QString path = Path("kept.tqs");
    WriteFile(path, "OLD\r\n");
    QString error;
    // The writer stops halfway: the old file stays as it was.
    const ScriptFileWriter failing = [](QIODevice& device, const QByteArray& bytes) {
        // The three lines encode to 7 + 7 + 6 = 20 bytes, so 10 are written before the writer
        // reports failure.
        device.write(bytes.left(bytes.size() / 2));
        return false;
    };
    EXPECT_FALSE(SaveScriptFile(path, {"RESET", "CLEAR", "SWAP"}, &error, failing));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(ReadFile(path), "OLD\r\n");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"kept.tqs"});  // no temporary left
    EXPECT_TRUE(ScriptSaveStatus(false, path, error).startsWith("Not saved: kept.tqs ("));

    // A folder that is a regular file: the file cannot be created.
    WriteFile(Path("plain"), "x");
    // The earlier failure filled error; clearing it makes the check below prove that this call
    // sets its own message.
    error.clear();
    EXPECT_FALSE(SaveScriptFile(Path("plain/new.tqs"), {"RESET"}, &error));
    EXPECT_FALSE(error.isEmpty());
}

} // namespace
} // namespace tq
