/*
 * Checks which files may be dragged into the window and which one a drop opens. DraggedFileNames
 * pulls local paths out of the drag data, AcceptsDrag judges them by name alone while the drag
 * hovers, and PictureToOpenFromDrop also looks at the disk once they are dropped. A drag can thus
 * be accepted and its drop still open nothing. The open dialog's filter is checked as well, in two
 * languages.
 */
#include "workspace/drop_filter.h"

#include "core/translation.h"
#include "file_bytes.h"

#include <gtest/gtest.h>

#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>

using namespace tq;

TEST(DropFilter, TwelveExtensions) {
    EXPECT_EQ(DroppablePictureExtensions(), (QStringList{".jpg", ".jpeg", ".png", ".bmp", ".gif", ".tif", ".tiff",
                                                          ".webp", ".avif", ".heic", ".heif", ".svg"}));
}

// Only what follows the last dot of the file name counts: archive.png.zip is a zip, and the dot in
// the folder dir.jpg does not help the file inside it.
TEST(DropFilter, ExtensionsAreComparedLowerCased) {
    const struct {
        const char* name;
        bool accepted;
    } cases[] = {
        {"/p/photo.jpg", true},          {"/p/PHOTO.PNG", true},     {"/p/a.Jpeg", true},
        {"/p/scan.TIFF", true},          {"/p/phone.HEIC", true},    {"/p/drawing.svg", true},
        {"/p/movie.gif", true},          {"/p/x.avif", true},        {"/p/y.heif", true},
        {"/p/notes.txt", false},         {"/p/noextension", false},  {"/p/archive.png.zip", false},
        {"/p/dir.jpg/file", false},      {"/p/photo.", false},       {"/p/photo.jpg.", false},
        {"/p/raw.cr2", false},           {"/p/x.jp", false},         {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(HasDroppablePictureExtension(c.name), c.accepted) << c.name;
}

TEST(DropFilter, DragIsAcceptedForAThumbnailOrOneAcceptedName) {
    // The second argument stands for a dragged thumbnail and settles the matter without any file
    // name.
    EXPECT_TRUE(AcceptsDrag({}, true));
    EXPECT_TRUE(AcceptsDrag({"/p/notes.txt"}, true));
    EXPECT_FALSE(AcceptsDrag({}, false));
    EXPECT_FALSE(AcceptsDrag({"/p/notes.txt", "/p/a.doc"}, false));
    EXPECT_TRUE(AcceptsDrag({"/p/notes.txt", "/p/missing.HEIC"}, false)) << "the drag does not look at the disk";
}

TEST(DropFilter, TheFirstAcceptedExistingFileIsOpened) {
    QTemporaryDir dir;
    const QString d = dir.path();
    // The contents are no real pictures; choosing a file depends on its name and existence, not on
    // decoding it.
    for (const char* name : {"notes.txt", "PICTURE.PNG", "photo.jpg", "other.png"})
        ASSERT_TRUE(filebytes::WriteAll(d + "/" + name, "x"));
    // The folder's name passes the extension check, so only the look at the disk can rule it out.
    ASSERT_TRUE(QDir(d).mkdir("folder.jpg"));
    const struct {
        const char* name;
        QStringList dropped;
        QString opened;
    } cases[] = {
        {"text, capital PNG, JPEG", {d + "/notes.txt", d + "/PICTURE.PNG", d + "/photo.jpg"}, d + "/PICTURE.PNG"},
        {"missing one skipped", {d + "/missing.png", d + "/photo.jpg", d + "/other.png"}, d + "/photo.jpg"},
        {"folder skipped", {d + "/folder.jpg", d + "/other.png"}, d + "/other.png"},
        {"nothing acceptable", {d + "/notes.txt", d + "/missing.png", d + "/folder.jpg"}, QString()},
        {"empty drop", {}, QString()},
    };
    for (const auto& c : cases) EXPECT_EQ(PictureToOpenFromDrop(c.dropped), c.opened) << c.name;
}

TEST(DropFilter, DraggedNamesAreTheLocalFilesInOrder) {
    QMimeData data;
    // The web address ends in .jpg but is not a local file, so it is left out; the blank in the
    // other name must come back as a plain blank, not percent-encoded.
    data.setUrls({QUrl::fromLocalFile("/p/b.png"), QUrl("https://example.com/c.jpg"), QUrl::fromLocalFile("/p/a b.jpg")});
    EXPECT_EQ(DraggedFileNames(&data), (QStringList{"/p/b.png", "/p/a b.jpg"}));
    QMimeData textOnly;
    textOnly.setText("/p/b.png");
    EXPECT_TRUE(DraggedFileNames(&textOnly).isEmpty());
    EXPECT_TRUE(DraggedFileNames(nullptr).isEmpty());
}

TEST(DropFilter, OpenDialogFilterLeavesGifAndTiffToAllFiles) {
    EXPECT_EQ(OpenDialogFilter(), "Image files|*.jpg;*.jpeg;*.png;*.bmp;*.webp;*.avif;*.heic;*.heif;*.svg|All files|*.*");
    // Only the labels are translated; the patterns stay as they are. The filter has to be put
    // together on each call, or the change of language would not show.
    BuildTranslations({"Image files", "All files"}, {"Images", "Tous les fichiers"});
    SetCurrentLanguage("fr");
    EXPECT_EQ(OpenDialogFilter(),
              "Images|*.jpg;*.jpeg;*.png;*.bmp;*.webp;*.avif;*.heic;*.heif;*.svg|Tous les fichiers|*.*");
    // Language and translations are shared by the whole process, so they are put back for the
    // tests that follow.
    SetCurrentLanguage("en");
    ClearTranslations();
}
