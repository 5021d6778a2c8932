/*
 * Tests the key=value settings store through real files: a test writes raw bytes, reads and
 * changes settings, then compares the file byte for byte. The store belongs to the whole process
 * and remembers what it loaded, so the fixture points it at a temporary folder and resets it
 * afterwards; pointing it there again stands for a new run. Suites with parameters reuse the
 * fixture for text encodings, damaged bytes and entries that are not small regular files.
 * Throughout, reading leaves the disk alone, and it is the next write that replaces the file.
 */
#include "core/settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <ostream>

namespace tq {
namespace {

// U+FEFF in UTF-8, which the store puts at the start of a file it writes.
const QByteArray kBom("\xEF\xBB\xBF");

class SettingsTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(temp_.isValid());
        SetSettingsBaseFolderForTesting(temp_.path());
    }
    // Runs before temp_ is destroyed, so the store does not keep pointing at a folder that is
    // about to be removed.
    void TearDown() override { SetSettingsBaseFolderForTesting(QString()); }

    // Spelled out here rather than asked of the store, so that the location test compares two
    // independent answers.
    QString Folder() const { return QDir(temp_.path()).filePath("Tintoramique"); }
    QString File() const { return QDir(Folder()).filePath("settings.txt"); }

    // Replaces the whole file behind the store's back. Settings already loaded stay in force until
    // Restart.
    void WriteRaw(const QByteArray& bytes) {
        ASSERT_TRUE(QDir().mkpath(Folder()));
        QFile f(File());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QByteArray ReadRaw() const {
        QFile f(File());
        // The marker tells a missing file from an empty one when a comparison fails.
        if (!f.open(QIODevice::ReadOnly)) return QByteArray("<missing>");
        return f.readAll();
    }
    // Forgets what was loaded, so the next call reads the file again (a new run).
    void Restart() { SetSettingsBaseFolderForTesting(temp_.path()); }

    QTemporaryDir temp_;
};

TEST_F(SettingsTest, LocationIsProductFolderOfDocuments) {
    EXPECT_EQ(SettingsFolder(), Folder());
    EXPECT_EQ(SettingsFileName(), File());
}

TEST_F(SettingsTest, MissingFileGivesDefaultsAndFirstWriteCreatesFolderAndFile) {
    EXPECT_EQ(GetSetting("dpi", "300"), "300");
    // Asking for a setting must not create the folder; that is left to the first write.
    EXPECT_FALSE(QDir(Folder()).exists());
    SetSetting("dpi", "72");
    EXPECT_EQ(ReadRaw(), kBom + "dpi=72\n");
    EXPECT_EQ(GetSetting("dpi", "300"), "72");
}

TEST_F(SettingsTest, LineSemanticsAndByteExactRewrite) {
    WriteRaw("a=1\n"
             "DPI=72\n"
             "no separator here\n"
             "suffix=_x=y\n"
             "empty=\n"
             "dpi=99\n");
    EXPECT_EQ(GetSetting("dpi", "d"), "72");          // case-insensitive, first one counts
    EXPECT_EQ(GetSetting("suffix", "d"), "_x=y");     // everything after the first "="
    EXPECT_EQ(GetSetting("empty", "d"), "");          // present but empty: not the default
    EXPECT_EQ(GetSetting("no separator here", "d"), "d");
    EXPECT_EQ(GetSetting("missing", "d"), "d");

    SetSetting("dpi", "300");   // replaces the first DPI line in place, with the caller's key
    SetSetting("new", "v");     // appended
    SetSetting("a", "");        // removed
    SetSetting("absent", "");   // nothing to remove
    const QByteArray expected = kBom +
                                "dpi=300\n"
                                "no separator here\n"
                                "suffix=_x=y\n"
                                "empty=\n"
                                "dpi=99\n"
                                "new=v\n";
    EXPECT_EQ(ReadRaw(), expected);

    Restart();
    // The first matching line still wins after reloading: 300 and not the 99 further down, which
    // the write had left in place.
    EXPECT_EQ(GetSetting("DPI", "d"), "300");
    EXPECT_EQ(GetSetting("a", "d"), "d");
    EXPECT_EQ(GetSetting("new", "d"), "v");
    EXPECT_EQ(GetSetting("suffix", "d"), "_x=y");
}

TEST_F(SettingsTest, RemovingTheLastKeyLeavesOnlyTheByteOrderMark) {
    SetSetting("theme", "dark");
    // Removal ignores letter case too, so this deletes the line written as "theme".
    SetSetting("THEME", "");
    EXPECT_EQ(ReadRaw(), kBom);
    Restart();
    EXPECT_EQ(GetSetting("theme", "light"), "light");
}

TEST_F(SettingsTest, FileIsReadOnceAndLaterChangesByOthersAreOverwritten) {
    WriteRaw("a=1\n");
    EXPECT_EQ(GetSetting("a"), "1");
    WriteRaw("a=2\nb=3\n");
    EXPECT_EQ(GetSetting("a"), "1");
    EXPECT_EQ(GetSetting("b", "none"), "none");
    // The write comes from memory, which holds a=1 and now c=4, so the a=2 and b=3 put into the
    // file meanwhile are lost.
    SetSetting("c", "4");
    EXPECT_EQ(ReadRaw(), kBom + "a=1\nc=4\n");
}

// Only the file's own byte-order mark is taken off: a key that itself starts with
// U+FEFF (the first line after the mark) survives a write and a new run, in UTF-8 and
// in UTF-16.
TEST_F(SettingsTest, AByteOrderMarkCharacterInsideTheTextIsKept) {
    const QString key = QString(QChar(0xFEFF)) + "k";
    SetSetting(key, "1");
    // The first mark is the file's own and the second is the first character of the key; both have
    // the same three bytes.
    EXPECT_EQ(ReadRaw(), kBom + kBom + "k=1\n");
    Restart();
    EXPECT_EQ(GetSetting(key, "none"), "1");
    EXPECT_EQ(GetSetting("k", "none"), "none");

    // Ten bytes: the mark, U+FEFF again as text, then "k", "=" and "2" with the low byte first.
    // The length is given because of the zero bytes inside, and the literal is split before the 2
    // because \02 would be read as one octal escape.
    WriteRaw(QByteArray("\xFF\xFE\xFF\xFE" "k\0=\0" "2\0", 10));
    Restart();
    EXPECT_EQ(GetSetting(key, "none"), "2");
}

struct EncodingCase {
    const char* name;
    QByteArray bytes;
};

// GoogleTest finds this overload by the argument's type and prints the case name instead of the
// raw bytes.
void PrintTo(const EncodingCase& c, std::ostream* os) { *os << c.name; }

// WithParamInterface adds the parameter alone, so the fixture keeps the single testing::Test base
// it has from SettingsTest.
class SettingsEncodingTest : public SettingsTest, public testing::WithParamInterface<EncodingCase> {};

// Writes the mark and then two bytes per code unit. The euro sign U+20AC becomes AC 20 in
// little-endian order and 20 AC in big-endian order.
QByteArray Utf16(const QString& s, bool littleEndian) {
    QByteArray out(littleEndian ? "\xFF\xFE" : "\xFE\xFF");
    for (QChar c : s) {
        const char lo = char(c.unicode() & 0xFF), hi = char(c.unicode() >> 8);
        out += littleEndian ? lo : hi;
        out += littleEndian ? hi : lo;
    }
    return out;
}

// Has CRLF line ends, characters of two and three UTF-8 bytes, and no line break after the last
// line. The cases copy it before calling replace, which changes a string in place.
const QString kText = QString::fromUtf8("language=fr\r\nsuffix=_caf\xC3\xA9\xE2\x82\xAC\r\ncores=2");

INSTANTIATE_TEST_SUITE_P(
    Encodings, SettingsEncodingTest,
    testing::Values(EncodingCase{"Utf8NoMarkCrLf", kText.toUtf8()},
                    EncodingCase{"Utf8MarkCrOnly", kBom + QString(kText).replace("\r\n", "\r").toUtf8()},
                    EncodingCase{"Utf8MarkLf", kBom + QString(kText).replace("\r\n", "\n").toUtf8()},
                    EncodingCase{"Utf16LeCrLf", Utf16(kText, true)},
                    EncodingCase{"Utf16BeCrLf", Utf16(kText, false)}),
    [](const testing::TestParamInfo<EncodingCase>& info) { return std::string(info.param.name); });

TEST_P(SettingsEncodingTest, ReadsAndRewritesAsUtf8WithMarkAndLf) {
    WriteRaw(GetParam().bytes);
    EXPECT_EQ(GetSetting("language"), "fr");
    EXPECT_EQ(GetSetting("suffix"), QString::fromUtf8("_caf\xC3\xA9\xE2\x82\xAC"));
    EXPECT_EQ(GetSetting("cores"), "2");
    SetSetting("cores", "4");
    // The five inputs must lead to the same bytes, including a line break after the last line that
    // the input did not have.
    EXPECT_EQ(ReadRaw(), kBom + QByteArray("language=fr\nsuffix=_caf\xC3\xA9\xE2\x82\xAC\ncores=4\n"));
}

struct CorruptCase {
    const char* name;
    QByteArray bytes;
};

void PrintTo(const CorruptCase& c, std::ostream* os) { *os << c.name; }

class SettingsCorruptTest : public SettingsTest, public testing::WithParamInterface<CorruptCase> {};

// In the first case C3 needs a continuation byte, and 28 is not one. The 64 zeros would pass as
// UTF-8 but must count as damaged. The last case has 11 bytes, so its final UTF-16 unit is cut in
// half.
INSTANTIATE_TEST_SUITE_P(
    Corrupt, SettingsCorruptTest,
    testing::Values(CorruptCase{"InvalidUtf8", QByteArray("dpi=72\nsuffix=\xC3\x28\xFF\n")},
                    CorruptCase{"ZeroFilled", QByteArray(64, '\0')},
                    CorruptCase{"TruncatedUtf16", QByteArray("\xFF\xFE" "d\0p\0i\0=\0" "7", 11)}),
    [](const testing::TestParamInfo<CorruptCase>& info) { return std::string(info.param.name); });

TEST_P(SettingsCorruptTest, UndecodableFileIsKeptAsideNotOverwritten) {
    const QByteArray original = GetParam().bytes;
    WriteRaw(original);
    // The file is rejected as a whole: the first case has a readable dpi=72 line, and still the
    // default is returned.
    EXPECT_EQ(GetSetting("dpi", "300"), "300");
    EXPECT_TRUE(QFile::exists(File()));  // reading alone touches nothing
    EXPECT_EQ(ReadRaw(), original);

    SetSetting("dpi", "150");
    EXPECT_EQ(ReadRaw(), kBom + "dpi=150\n");
    const QStringList kept = QDir(Folder()).entryList({"settings.txt.*"}, QDir::Files);
    ASSERT_EQ(kept.size(), 1) << kept.join(", ").toStdString();
    QFile keptFile(QDir(Folder()).filePath(kept[0]));
    ASSERT_TRUE(keptFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(keptFile.readAll(), original);

    SetSetting("dpi", "200");  // the fresh file is an ordinary one now: no second copy
    EXPECT_EQ(QDir(Folder()).entryList({"settings.txt.*"}, QDir::Files).size(), 1);
}

TEST_F(SettingsTest, UnwritableFolderKeepsTheChangeInMemory) {
    // A plain file where the product folder should be: the folder cannot be made.
    QFile blocker(Folder());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    SetSetting("dpi", "72");
    EXPECT_EQ(GetSetting("dpi", "300"), "72");
    // Nothing reached the disk, so forgetting the loaded state also loses the change.
    Restart();
    EXPECT_EQ(GetSetting("dpi", "300"), "300");
}

TEST_F(SettingsTest, LineBreaksCannotInjectKeys) {
    // Written as it stands, this would make two lines and a new run would read seed as 5. The
    // whole call is refused: suffix is not kept as "_a" either.
    SetSetting("suffix", "_a\nseed=5");
    SetSetting("bad\nkey", "1");
    // The line "a=b=1" would be read back as key "a" with value "b=1", because a line is split at
    // its first "=".
    SetSetting("a=b", "1");
    Restart();
    EXPECT_EQ(GetSetting("seed", "auto"), "auto");
    EXPECT_EQ(GetSetting("suffix", "none"), "none");
    EXPECT_EQ(GetSetting("a", "none"), "none");
}

// Only a regular file (a link to one is fine) under 1 MB is read: a link to a device,
// a FIFO or a huge file would keep the start-up reading or waiting without end. They
// count as unreadable: defaults for this run, kept aside before the next write.
struct NotAFileCase {
    const char* name;
    // Creates the unusual entry at the given path and returns false when the system refuses, which
    // ends the test.
    std::function<bool(const QString& path)> make;
    std::function<bool(const QFileInfo& kept)> looksKept;  // the kept entry is the original one
};

void PrintTo(const NotAFileCase& c, std::ostream* os) { *os << c.name; }

class SettingsNotAFileTest : public SettingsTest, public testing::WithParamInterface<NotAFileCase> {};

// Fills up with valid two-byte lines, plus one single line break if a byte is left over, as with
// 1048575. The a=1 in front reveals whether a file was read: the tests would then see "1" instead
// of the default. A size below 4 still gives 4 bytes.
QByteArray LinesOfSize(qsizetype size) {
    QByteArray bytes("a=1\n");
    while (bytes.size() + 2 <= size) bytes += "x\n";
    if (bytes.size() < size) bytes += "\n";
    return bytes;
}

bool WriteFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, SettingsNotAFileTest,
    testing::Values(
        NotAFileCase{"LinkToDevZero", [](const QString& p) { return QFile::link("/dev/zero", p); },
                     [](const QFileInfo& k) { return k.isSymLink() && k.symLinkTarget() == "/dev/zero"; }},
        NotAFileCase{"Fifo", [](const QString& p) { return ::mkfifo(QFile::encodeName(p).constData(), 0600) == 0; },
                     [](const QFileInfo& k) {
                         // lstat looks at the entry itself without opening it; opening a FIFO for
                         // reading would wait for a writer.
                         struct stat st {};
                         return ::lstat(QFile::encodeName(k.filePath()).constData(), &st) == 0 && S_ISFIFO(st.st_mode);
                     }},
        NotAFileCase{"TwoMegabytes", [](const QString& p) { return WriteFile(p, LinesOfSize(2 << 20)); },
                     [](const QFileInfo& k) { return k.isFile() && k.size() == (2 << 20); }},
        NotAFileCase{"ExactlyOneMegabyte", [](const QString& p) { return WriteFile(p, LinesOfSize(1 << 20)); },
                     [](const QFileInfo& k) { return k.isFile() && k.size() == (1 << 20); }},
        NotAFileCase{"LinkToTwoMegabytes",
                     [](const QString& p) {
                         return WriteFile(p + ".big", LinesOfSize(2 << 20)) && QFile::link(p + ".big", p);
                     },
                     [](const QFileInfo& k) { return k.isSymLink(); }}),
    [](const testing::TestParamInfo<NotAFileCase>& info) { return std::string(info.param.name); });

TEST_P(SettingsNotAFileTest, IsNotReadAndIsKeptAside) {
    ASSERT_TRUE(QDir().mkpath(Folder()));
    ASSERT_TRUE(GetParam().make(File()));
    EXPECT_EQ(GetSetting("a", "default"), "default");

    SetSetting("a", "2");
    const QFileInfo fresh(File());
    // isFile follows links, so a link to a regular file would pass it; the second condition rules
    // that out.
    EXPECT_TRUE(fresh.isFile() && !fresh.isSymLink());
    EXPECT_EQ(ReadRaw(), kBom + "a=2\n");
    // QDir::System is needed for the FIFO and the link to a device to be listed. The longer
    // pattern leaves out settings.txt.big, the target that one case puts in the same folder.
    const QStringList kept =
        QDir(Folder()).entryList({"settings.txt.unreadable-*"}, QDir::AllEntries | QDir::System | QDir::Hidden);
    ASSERT_EQ(kept.size(), 1) << kept.join(", ").toStdString();
    EXPECT_TRUE(GetParam().looksKept(QFileInfo(QDir(Folder()).filePath(kept[0]))));
}

TEST_F(SettingsTest, RegularFileJustUnderTheLimitOrBehindALinkIsRead) {
    ASSERT_TRUE(QDir().mkpath(Folder()));
    // One byte below 1 << 20 = 1048576, the size that the suite above expects to be refused.
    ASSERT_TRUE(WriteFile(File(), LinesOfSize((1 << 20) - 1)));
    ASSERT_EQ(QFileInfo(File()).size(), (1 << 20) - 1);
    EXPECT_EQ(GetSetting("a", "default"), "1");

    ASSERT_TRUE(QFile::remove(File()));
    ASSERT_TRUE(WriteFile(temp_.filePath("real.txt"), "a=3\n"));
    ASSERT_TRUE(QFile::link(temp_.filePath("real.txt"), File()));
    // Without this the store would answer from memory with the "1" of the earlier file.
    Restart();
    EXPECT_EQ(GetSetting("a", "default"), "3");
}

} // namespace
} // namespace tq
