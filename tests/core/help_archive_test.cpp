// Unpacking the help archive into the Documents folder, and its fallback.
#include "core/help_archive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <zip.h>

#include <utility>
#include <vector>

namespace tq {
namespace {

// Never opened here. Getting exactly this text back is how the tests recognise the fallback.
const QString kOnline = QStringLiteral("https://help.example/maquetta");

// A ZIP archive holding the given members (a name ending in "/" is a folder).
QByteArray MakeZip(const std::vector<std::pair<QString, QByteArray>>& members) {
    // libzip writes to a file, so the archive is built on disk and returned as bytes; the folder
    // vanishes on return.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.zip"));
    int err = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    EXPECT_NE(z, nullptr);
    for (const auto& [name, data] : members) {
        const QByteArray n = name.toUtf8();
        // A folder entry carries no content, so any data given with such a name is ignored.
        if (name.endsWith(QLatin1Char('/'))) {
            EXPECT_GE(zip_dir_add(z, n.constData(), ZIP_FL_ENC_UTF_8), 0);
            continue;
        }
        // The final argument 1 of zip_source_buffer hands the buffer to libzip, which releases it
        // with free, so it must come from malloc. The extra byte keeps the request above zero for
        // an empty member, where malloc may return null.
        auto* copy = static_cast<char*>(malloc(size_t(data.size()) + 1));
        memcpy(copy, data.constData(), size_t(data.size()));
        zip_source_t* src = zip_source_buffer(z, copy, zip_uint64_t(data.size()), 1);
        EXPECT_GE(zip_file_add(z, n.constData(), src, ZIP_FL_ENC_UTF_8), 0) << n.constData();
    }
    // The members are written out only by this call, so the file must not be read before it.
    EXPECT_EQ(zip_close(z), 0);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
}

QByteArray ReadAll(const QString& path) {
    QFile f(path);
    // The marker keeps a missing file apart from an empty one in comparisons.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

TEST(HelpArchive, MemberNames) {
    struct Case {
        const char* name;
        bool safe;
    };
    // Two dots are refused only as a whole path part, so "..a/b.." passes. One slash at the end
    // marks a folder and is allowed, while an empty part in the middle is not. In "a/\x01b" the
    // escape takes all three hex digits, so a single control character, 0x1B, follows the slash.
    const Case cases[] = {
        {"index.html", true},     {"images/a.jpg", true},   {"images/", true},
        {"../evil.html", false},  {"a/../../evil", false},  {"/etc/passwd", false},
        {"a\\..\\b", false},      {"C:/x", false},          {"a//b", false},
        {"./a", false},           {"", false},              {"a/\x01b", false},
        {"..", false},            {"..a/b..", true},
    };
    for (const Case& c : cases) EXPECT_EQ(IsSafeArchiveMemberName(QString::fromLatin1(c.name)), c.safe) << c.name;
}

TEST(HelpArchive, UnpacksIntoDocumentsAndReplacesEarlierCopy) {
    QTemporaryDir docs;
    // A page left from an earlier version disappears; the new pages replace the old.
    const QString help = HelpFolder(docs.path());
    ASSERT_TRUE(QDir().mkpath(help));
    {
        // The inner block closes the file before unpacking starts; on Windows an open file could
        // keep its folder from being replaced.
        QFile stale(help + QStringLiteral("/stale.html"));
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
        stale.write("old");
    }
    const QByteArray zip = MakeZip({{QStringLiteral("index.html"), "<h1>Help</h1>"},
                                    {QStringLiteral("pages/"), {}},
                                    {QStringLiteral("pages/keys.html"), "keys"}});
    const QString page = PrepareHelpPage(zip, docs.path(), kOnline);
    EXPECT_EQ(page, docs.path() + QStringLiteral("/Tintoramique/Help/index.html"));
    EXPECT_EQ(ReadAll(page), QByteArray("<h1>Help</h1>"));
    EXPECT_EQ(ReadAll(help + QStringLiteral("/pages/keys.html")), QByteArray("keys"));
    EXPECT_FALSE(QFileInfo::exists(help + QStringLiteral("/stale.html")));
    // Nothing but the product folder's Help remains beside it (no temporary leftovers).
    EXPECT_EQ(QDir(docs.path() + QStringLiteral("/Tintoramique"))
                  .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("Help")});
    // Asking again unpacks again.
    ASSERT_TRUE(QFile::remove(page));
    // The page was just deleted, so the same path coming back is not enough; the next check makes
    // sure the file exists again.
    EXPECT_EQ(PrepareHelpPage(zip, docs.path(), kOnline), page);
    EXPECT_TRUE(QFileInfo(page).isFile());
}

TEST(HelpArchive, ProductFolderThatIsAFileFallsBackOnline) {
    QTemporaryDir docs;
    QFile blocker(docs.filePath(QStringLiteral("Tintoramique")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.write("not a folder");
    // Closing flushes the text, so that the later read finds it on disk.
    blocker.close();
    const QByteArray zip = MakeZip({{QStringLiteral("index.html"), "x"}});
    EXPECT_EQ(PrepareHelpPage(zip, docs.path(), kOnline), kOnline);
    // The file in the way must survive: falling back may not delete or overwrite it to make room.
    EXPECT_EQ(ReadAll(blocker.fileName()), QByteArray("not a folder"));
}

TEST(HelpArchive, UnsafeMemberWritesNothingAndKeepsEarlierCopy) {
    QTemporaryDir docs;
    const QString help = HelpFolder(docs.path());
    const QByteArray good = MakeZip({{QStringLiteral("index.html"), "good"}});
    // An earlier good copy has to be in place first, or the last check in the loop would have
    // nothing to compare.
    ASSERT_EQ(PrepareHelpPage(good, docs.path(), kOnline), help + QStringLiteral("/index.html"));
    // Help lies two levels below the documents folder, so "../" would land in Tintoramique and
    // "../../" in the documents folder itself; the two existence checks look in just these places.
    for (const char* evil : {"../escaped.html", "../../escaped.html", "/tmp/escaped.html"}) {
        // libzip stores the absolute name as given; the check refuses it before writing.
        const QByteArray zip = MakeZip({{QStringLiteral("index.html"), "bad"}, {QString::fromLatin1(evil), "evil"}});
        EXPECT_EQ(PrepareHelpPage(zip, docs.path(), kOnline), kOnline) << evil;
        EXPECT_FALSE(QFileInfo::exists(docs.path() + QStringLiteral("/Tintoramique/escaped.html"))) << evil;
        EXPECT_FALSE(QFileInfo::exists(docs.path() + QStringLiteral("/escaped.html"))) << evil;
        // The refused archive has a harmless index.html ahead of the bad member. Still reading
        // "good" shows that one bad name rejects the whole archive, not just that member.
        EXPECT_EQ(ReadAll(help + QStringLiteral("/index.html")), QByteArray("good")) << evil;
    }
}

TEST(HelpArchive, UnreadableArchiveOrNoIndexFallsBackOnline) {
    QTemporaryDir docs;
    // Two different failures with one result: bytes that are no archive, and a valid archive
    // without the index.html that would be opened. No earlier copy exists in this folder.
    EXPECT_EQ(PrepareHelpPage(QByteArray("not a zip"), docs.path(), kOnline), kOnline);
    EXPECT_EQ(PrepareHelpPage(MakeZip({{QStringLiteral("other.html"), "x"}}), docs.path(), kOnline), kOnline);
}

} // namespace
} // namespace tq
