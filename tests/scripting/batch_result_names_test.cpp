/*
 * Checks the two steps that give a batch result its path. BatchOutputPath builds the wanted path
 * from source, folder, suffix and format; BatchResultNames::Unique then adds a number before the
 * extension when that path was given out before or is taken on disk. The object remembers the
 * names it gave out until Clear, so the order of the Unique calls decides the numbers.
 */
#include "scripting/batch_result_names.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace tq {
namespace {

TEST(BatchOutputPath, FolderSuffixAndExtension) {
    // An empty destDir keeps the source's folder. An empty format or "source" keeps jpg, jpeg,
    // webp and png in lower case and turns the other source types listed here into png; vector
    // overrules the format.
    struct Case {
        const char* source;
        const char* destDir;
        const char* format;
        bool vector;
        const char* expected;
    };
    const Case cases[] = {
        {"/p/a.jpg", "", "", false, "/p/a_S.jpg"},
        {"/p/Photo.JPG", "", "", false, "/p/Photo_S.jpg"},
        {"/p/a.JPEG", "", "source", false, "/p/a_S.jpeg"},
        {"/p/a.webp", "", "", false, "/p/a_S.webp"},
        {"/p/a.bmp", "", "", false, "/p/a_S.png"},
        {"/p/a.tif", "", "", false, "/p/a_S.png"},
        {"/p/a.tiff", "", "", false, "/p/a_S.png"},
        {"/p/a.heic", "", "", false, "/p/a_S.png"},
        {"/p/a.heif", "", "", false, "/p/a_S.png"},
        {"/p/a.avif", "", "", false, "/p/a_S.png"},
        {"/p/a.svg", "", "", false, "/p/a_S.png"},
        {"/p/a.jpg", "", ".PNG", false, "/p/a_S.png"},
        {"/p/a.png", "", ".jpg", false, "/p/a_S.jpg"},
        {"/p/a.png", "", ".webp", false, "/p/a_S.webp"},
        {"/p/a.png", "", ".gif", false, "/p/a_S.png"},      // no format: the source's own
        {"/p/a.jpg", "", ".jpg", true, "/p/a_S.svg"},       // a vector result
        {"/p/a.jpg", "/out/", "", false, "/out/a_S.jpg"},
        {"/p/a.jpg", "/out", "", false, "/out/a_S.jpg"},
        {"/p/my.photo.jpg", "", "", false, "/p/my.photo_S.jpg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        EXPECT_EQ(BatchOutputPath(c.source, c.destDir, "_S", c.format, c.vector), QString::fromUtf8(c.expected));
    }
}

TEST(BatchResultNames, RepeatsCountOnIgnoringCase) {
    // The function answers whether a name is taken; with false for every path, only names given
    // out earlier can cause a number.
    BatchResultNames names([](const QString&) { return false; });
    // a.jpg and a.png both to ".png" in one folder, then a third.
    EXPECT_EQ(names.Unique("/o/a_S.png"), "/o/a_S.png");
    EXPECT_EQ(names.Unique("/o/a_S.png"), "/o/a_S (2).png");
    // Without regard to case this is the third use of one name, so it gets (3) but keeps its own
    // spelling.
    EXPECT_EQ(names.Unique("/o/A_s.PNG"), "/o/A_s (3).PNG");
    EXPECT_EQ(names.Unique("/o/b_S.png"), "/o/b_S.png");
    names.Clear();
    EXPECT_EQ(names.Unique("/o/a_S.png"), "/o/a_S.png");
}

TEST(BatchResultNames, NamesOnDiskAreNeverReplaced) {
    QTemporaryDir dir;
    const QString d = dir.path();
    // An earlier batch's result and a source of the list that has the result's name.
    for (const char* name : {"a_S.png", "a_S (2).png", "b_S.jpg"}) {
        QFile f(d + "/" + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(QDir(d).mkdir("c_S.png"));  // a folder of that name is no free name either
    BatchResultNames names;
    EXPECT_EQ(names.Unique(d + "/a_S.png"), d + "/a_S (3).png");
    // Nothing was written as (3), yet it counts as taken because the call before gave it out.
    EXPECT_EQ(names.Unique(d + "/a_S.png"), d + "/a_S (4).png");
    EXPECT_EQ(names.Unique(d + "/b_S.jpg"), d + "/b_S (2).jpg");
    EXPECT_EQ(names.Unique(d + "/c_S.png"), d + "/c_S (2).png");
    EXPECT_EQ(names.Unique(d + "/d_S.png"), d + "/d_S.png");
}

} // namespace
} // namespace tq
