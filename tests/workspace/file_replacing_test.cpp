/*
 * Checks that a file is replaced as a whole or not at all, and that reading accepts regular files
 * only. ReplaceFileContents takes an optional writer function, which lets a test fail half way
 * through a write. After each failure the tests look at both the old contents and the folder
 * listing, so that a damaged file and a leftover temporary one are both noticed.
 */
#include "workspace/file_replacing.h"

#include "file_bytes.h"
#include "gfx/exceptions.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using namespace tq;
using namespace filebytes;

namespace {

// A disk that fills up part way: half of the bytes go in, then the write fails.
bool HalfThenFail(QIODevice& device, const QByteArray& bytes) {
    // Writing some bytes before returning false matters: a writer that failed at once would not
    // show whether partial data can reach the target.
    device.write(bytes.constData(), bytes.size() / 2);
    return false;
}

// Each test gets its own temporary folder, removed with the fixture, so the folder listings hold
// only what that test made.
class FileReplacingTest : public testing::Test {
protected:
    QTemporaryDir dir;
    QString Path(const QString& name) const { return dir.path() + "/" + name; }
};

} // namespace

TEST_F(FileReplacingTest, CreatesAndReplacesWholeFiles) {
    const QString path = Path("a.bin");
    ReplaceFileContents(path, "first contents, rather long");
    EXPECT_EQ(ReadAll(path), "first contents, rather long");
    // The second contents are shorter on purpose: writing over the old file without truncating it
    // would leave the first one's tail behind.
    ReplaceFileContents(path, "short");
    EXPECT_EQ(ReadAll(path), "short");
    EXPECT_EQ(FolderEntries(dir.path()), QStringList{"a.bin"});
}

TEST_F(FileReplacingTest, PiecesAddUpToTheWholeOfLargeContents) {
    // More than one 1 MiB piece, with a last piece that is not full.
    QByteArray big(3 * (1 << 20) + 12345, '\0');
    // The pattern repeats every 251 bytes, which does not divide 1 MiB, so pieces swapped,
    // repeated or dropped would change the result.
    for (qsizetype k = 0; k < big.size(); ++k) big[k] = char(k * 7 % 251);
    const QString path = Path("big.bin");
    ReplaceFileContents(path, big);
    EXPECT_EQ(ReadAll(path), big);
}

TEST_F(FileReplacingTest, AWriteFailingPartWayLeavesTheFileAsItWas) {
    const QString path = Path("photo.jpg");
    const QByteArray original = "the user's photograph";
    ASSERT_TRUE(WriteAll(path, original));
    try {
        ReplaceFileContents(path, QByteArray(5000, 'x'), HalfThenFail);
        FAIL() << "no exception";
    } catch (const Exception& e) {
        // The message is the path the caller asked for, not that of a temporary file, so it can be
        // shown to the user.
        EXPECT_EQ(QString::fromUtf8(e.what()), path);
    }
    EXPECT_EQ(ReadAll(path), original);
    EXPECT_EQ(FolderEntries(dir.path()), QStringList{"photo.jpg"}) << "no temporary file stays behind";
}

TEST_F(FileReplacingTest, AWriteFailingPartWayCreatesNoFile) {
    const QString path = Path("new.png");
    // With no earlier file, a failed write must leave the folder empty, without even an empty
    // new.png.
    EXPECT_THROW(ReplaceFileContents(path, QByteArray(5000, 'x'), HalfThenFail), Exception);
    EXPECT_TRUE(FolderEntries(dir.path()).isEmpty());
}

// Nothing can be created below a regular file, so this fails before any bytes are written, and the
// file in the parent's place must survive.
TEST_F(FileReplacingTest, AParentPathThatIsARegularFileFails) {
    const QString parent = Path("notafolder.jpg");
    const QByteArray original = "a regular file";
    ASSERT_TRUE(WriteAll(parent, original));
    const QString path = parent + "/inside.jpg";
    try {
        ReplaceFileContents(path, "new");
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), path);
    }
    EXPECT_EQ(ReadAll(parent), original);
    EXPECT_EQ(FolderEntries(dir.path()), QStringList{"notafolder.jpg"});
}

TEST_F(FileReplacingTest, AFolderIsNotReplaced) {
    ASSERT_TRUE(QDir(dir.path()).mkdir("pictures.png"));
    EXPECT_THROW(ReplaceFileContents(Path("pictures.png"), "new"), Exception);
    EXPECT_TRUE(QFileInfo(Path("pictures.png")).isDir());
}

TEST_F(FileReplacingTest, ReadWholeFileRefusesWhatIsNotARegularFile) {
    ASSERT_TRUE(WriteAll(Path("f"), "abc"));
    EXPECT_EQ(ReadWholeFile(Path("f")), "abc");
    // /dev/zero opens and reads without error but has no end, so it has to be refused before
    // reading starts.
    for (const QString& bad : {Path("missing"), dir.path(), QString("/dev/zero")})
        EXPECT_THROW(ReadWholeFile(bad), Exception) << bad.toStdString();
}
