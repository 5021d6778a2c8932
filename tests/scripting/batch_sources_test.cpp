/*
 * Checks which paths end up in the list of a batch. IsBatchImageFile judges a single name,
 * AddBatchSources takes the present list and new paths and returns just the additions along with
 * the folder errors, and FolderErrorsMessage makes the text for the user. Folders are read through
 * a FolderLister, which a test can replace to make a folder fail.
 */
#include "scripting/batch_sources.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace tq {
namespace {

TEST(BatchSources, AcceptedFiles) {
    // The ending of the last path part decides, in capitals or not; /x.png/z has none there and is
    // refused below.
    for (const char* name : {"a.jpg", "a.JPEG", "a.png", "a.bmp", "a.webp", "a.avif", "a.svg", "a.tiff", "a.TIF",
                             "a.heif", "a.heic", "/x.y/z.Png"})
        EXPECT_TRUE(IsBatchImageFile(name)) << name;
    for (const char* name : {"a.txt", "a.gif", "a.tqs", "a", "jpg", "a.jpg.bak", "/x.png/z"})
        EXPECT_FALSE(IsBatchImageFile(name)) << name;
}

// Gives each test a new folder tree with pictures, earlier results in two spellings, a text file,
// nested folders and links. The files are empty, so these tests rest on names and kinds of entry,
// not on picture data.
class BatchSourceFolders : public ::testing::Test {
protected:
    void SetUp() override {
        d = dir.path();
        for (const char* name : {"top/photo.jpg", "top/photo_S.jpg", "top/notes.txt", "top/Later_s.PNG",
                                 "top/sub/deep.png", "top/sub/deeper/deepest.bmp", "elsewhere/linked.png"})
            Touch(name);
        ASSERT_TRUE(QFile::link(d + "/elsewhere", d + "/top/link"));  // a link to a folder
        ASSERT_TRUE(QFile::link(d + "/elsewhere/linked.png", d + "/top/filelink.png"));
    }
    // A failed ASSERT_TRUE leaves only Touch itself; the caller carries on.
    void Touch(const QString& relative) {
        const QString path = d + "/" + relative;
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // Cuts off the temporary folder and its slash and sorts, so the expected lists do not depend
    // on the order of the walk. Capitals sort first, which puts Later_s.PNG before filelink.png.
    QStringList Relative(const QStringList& paths) const {
        QStringList r;
        for (const QString& p : paths) r << p.mid(d.size() + 1);
        r.sort();
        return r;
    }

    QTemporaryDir dir;
    QString d;
};

// The suffix filter applies to files found in folders; named files are taken as they are.
TEST_F(BatchSourceFolders, FolderWalksSkipEarlierResultsAndFollowNoFolderLinks) {
    const BatchAddition flat = AddBatchSources({}, {d + "/top"}, false, "_S");
    // Later_s.PNG is left out too, as the suffix is matched without regard to case. The link to a
    // file counts like a file.
    EXPECT_EQ(Relative(flat.added), (QStringList{"top/filelink.png", "top/photo.jpg"}));
    EXPECT_TRUE(flat.folderErrors.isEmpty());

    const BatchAddition deep = AddBatchSources({}, {d + "/top"}, true, "_S");
    EXPECT_EQ(Relative(deep.added),
              (QStringList{"top/filelink.png", "top/photo.jpg", "top/sub/deep.png", "top/sub/deeper/deepest.bmp"}));

    const BatchAddition named = AddBatchSources({}, {d + "/top/photo_S.jpg", d + "/top/notes.txt"}, false, "_S");
    EXPECT_EQ(Relative(named.added), QStringList{"top/photo_S.jpg"});

    const BatchAddition noSuffix = AddBatchSources({}, {d + "/top"}, false, "");
    EXPECT_EQ(Relative(noSuffix.added),
              (QStringList{"top/Later_s.PNG", "top/filelink.png", "top/photo.jpg", "top/photo_S.jpg"}));
}

TEST_F(BatchSourceFolders, DuplicatesByCaseAndMissingPaths) {
    Touch("C.jpg");
    const BatchAddition first = AddBatchSources({}, {d + "/C.jpg", d + "/c.JPG", "", d + "/missing.png"}, false, "");
    // The other spelling, the empty path and the missing file all drop out, and the first spelling
    // stays.
    EXPECT_EQ(first.added, QStringList{d + "/C.jpg"});
    const BatchAddition again = AddBatchSources(first.added, {d + "/c.jpg", d + "/top/photo.jpg"}, false, "");
    EXPECT_EQ(again.added, QStringList{d + "/top/photo.jpg"});
}

// A folder whose listing fails adds none of its files; the other paths still count.
TEST_F(BatchSourceFolders, UnreadableFolders) {
    const QString locked = d + "/top/sub";
    // Fails for one folder and passes the others to the real ListFolder. Taking away permissions
    // would not do for a privileged user, who can read the folder anyway.
    const FolderLister lister = [&](const QString& folder) {
        if (folder == locked) return FolderListing{{}, {}, QStringLiteral("Permission denied")};
        return ListFolder(folder);
    };
    const BatchAddition addition = AddBatchSources({}, {locked, d + "/top/photo.jpg"}, true, "_S", lister);
    EXPECT_EQ(Relative(addition.added), QStringList{"top/photo.jpg"});
    // The entry starts with a line break and gives the folder with the lister's own reason.
    EXPECT_EQ(addition.folderErrors, "\n" + locked + " (Permission denied)");
    EXPECT_EQ(FolderErrorsMessage(addition.folderErrors),
              "Some folders could not be read:\n\n" + locked + " (Permission denied)");
    EXPECT_EQ(FolderErrorsMessage({}), QString());
    // The file system's own error for a folder that cannot be opened.
    EXPECT_FALSE(ListFolder(d + "/nothing").error.isEmpty());
}

} // namespace
} // namespace tq
