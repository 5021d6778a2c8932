/*
 * Checks how a save name is proposed from the opened file's path, the last effect with its slider
 * values, and whether the result is vector. MakeDefaultSaveName keeps the folder, cuts the old
 * extension, adds the expanded suffix and picks the extension together with a format index: 0
 * JPEG, 1 PNG, 2 WebP, 3 SVG. The suffix comes from the last argument or, when that is left out,
 * from the "suffix" setting, which is why the fixture redirects the settings folder for each test.
 */
#include "workflow/default_save_name.h"

#include "core/settings.h"
#include "core/translation.h"
#include "workflow/effect_catalogue.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <array>

namespace tq {
namespace {

const std::array<int, 5> kFifties{50, 50, 50, 50, 50};

// Every case starts with an empty settings folder (no "suffix" stored) and English.
class DefaultSaveNameTest : public testing::Test {
protected:
    // The assertion leaves SetUp before the redirect if no temporary folder could be made. Names
    // are compared as English text, so a dictionary left by another test would change the results.
    void SetUp() override {
        ASSERT_TRUE(temp_.isValid());
        SetSettingsBaseFolderForTesting(temp_.path());
        ClearTranslations();
        SetCurrentLanguage("en");
    }
    // Runs before temp_ is destroyed, so the settings base is moved off the folder before it is
    // deleted.
    void TearDown() override { SetSettingsBaseFolderForTesting(QString()); }
    QTemporaryDir temp_;
};

TEST_F(DefaultSaveNameTest, OpenedJpegWithTheDefaultSuffixSetting) {
    const DefaultSaveName n = MakeDefaultSaveName("/pictures/holiday/Photo.JPEG", 103, kFifties, false);
    EXPECT_EQ(n.folder, "/pictures/holiday");
    // Ties the name to EffectSuffix. The literal in the next check is needed as well, since both
    // functions could otherwise change together unnoticed.
    EXPECT_EQ(n.fileName, "Photo" + EffectSuffix(103, kFifties) + ".jpg");
    EXPECT_EQ(n.fileName, "Photo_TQ.jpg");
    EXPECT_EQ(n.FilePath(), "/pictures/holiday/Photo_TQ.jpg");
    EXPECT_EQ(n.formatIndex, 0);  // JPEG
}

TEST_F(DefaultSaveNameTest, SuffixSettingGoesBetweenNameAndExtension) {
    const DefaultSaveName n = MakeDefaultSaveName("/pictures/Photo.JPEG", 103, kFifties, false, "_x");
    EXPECT_EQ(n.FilePath(), "/pictures/Photo_x.jpg");
    EXPECT_EQ(n.formatIndex, 0);

    // The same through the settings store.
    SetSetting("suffix", "_x");
    // No fifth argument here, so the suffix has to be read from the store during the call.
    EXPECT_EQ(MakeDefaultSaveName("/pictures/Photo.JPEG", 103, kFifties, false).FilePath(), "/pictures/Photo_x.jpg");
    SetSetting("suffix", "_{effect}_{parameters}");
    EXPECT_EQ(MakeDefaultSaveName("/pictures/Photo.JPEG", 103, kFifties, false).fileName,
              "Photo_Crosshatch_50, 50, 50, 50, 50.jpg");
}

TEST_F(DefaultSaveNameTest, ExtensionAndPreselectedFormat) {
    struct Case {
        const char* source;
        bool vector;
        const char* fileName;
        int format;
    };
    // The case of the extension does not matter, and a type other than JPEG, PNG or WebP, or none,
    // falls back to PNG. In the last row nothing stands before the only dot, so the suffix begins
    // the file name.
    const Case cases[] = {
        {"/p/Photo.JPEG", false, "Photo_TQ.jpg", 0},
        {"/p/Photo.jpeg", false, "Photo_TQ.jpg", 0},
        {"/p/Photo.JPG", false, "Photo_TQ.jpg", 0},
        {"/p/Photo.Png", false, "Photo_TQ.png", 1},
        {"/p/Photo.webp", false, "Photo_TQ.webp", 2},
        {"/p/Photo.WEBP", false, "Photo_TQ.webp", 2},
        {"/p/Photo.tif", false, "Photo_TQ.png", 1},
        {"/p/Photo.TIFF", false, "Photo_TQ.png", 1},
        {"/p/Photo.bmp", false, "Photo_TQ.png", 1},
        {"/p/Photo.gif", false, "Photo_TQ.png", 1},
        {"/p/Photo.heic", false, "Photo_TQ.png", 1},
        {"/p/Drawing.svg", false, "Drawing_TQ.png", 1},
        {"/p/Photo", false, "Photo_TQ.png", 1},
        {"/p/Photo.", false, "Photo_TQ.png", 1},
        // A vector result of the picture makes it SVG whatever was opened.
        {"/p/Photo.jpg", true, "Photo_TQ.svg", 3},
        {"/p/Photo.tif", true, "Photo_TQ.svg", 3},
        // Only the last dot of the name starts the extension.
        {"/p/my.holiday.photo.jpg", false, "my.holiday.photo_TQ.jpg", 0},
        {"/p.q/Photo", false, "Photo_TQ.png", 1},
        {"/p/.jpg", false, "_TQ.jpg", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        const DefaultSaveName n = MakeDefaultSaveName(c.source, 103, kFifties, c.vector, "_TQ");
        EXPECT_EQ(n.fileName, QString::fromLatin1(c.fileName));
        EXPECT_EQ(n.formatIndex, c.format);
        // The expected extension is cut from the expected name at its last dot, so
        // "my.holiday.photo_TQ.jpg" gives ".jpg". Each row's fileName must therefore contain a
        // dot.
        EXPECT_EQ(DefaultSaveExtension(c.source, c.vector), QString::fromLatin1(c.fileName).mid(
                                                                 QString::fromLatin1(c.fileName).lastIndexOf('.')));
    }
}

TEST_F(DefaultSaveNameTest, FolderOfTheOpenedFile) {
    struct Case {
        const char* source;
        const char* folder;
        const char* path;
    };
    // The root folder keeps its slash without FilePath doubling it. A bare file name gets no slash
    // in front, which would turn a relative path into one at the root.
    const Case cases[] = {
        {"/pictures/holiday/Photo.jpg", "/pictures/holiday", "/pictures/holiday/Photo_TQ.jpg"},
        {"/Photo.jpg", "/", "/Photo_TQ.jpg"},
        {"Photo.jpg", "", "Photo_TQ.jpg"},
        {"relative/dir/Photo.jpg", "relative/dir", "relative/dir/Photo_TQ.jpg"},
    };
    for (const Case& c : cases) {
        const DefaultSaveName n = MakeDefaultSaveName(c.source, 103, kFifties, false, "_TQ");
        EXPECT_EQ(n.folder, QString::fromLatin1(c.folder)) << c.source;
        EXPECT_EQ(n.FilePath(), QString::fromLatin1(c.path)) << c.source;
    }
}

TEST_F(DefaultSaveNameTest, NoOpenedFile) {
    // With no source the fixed name is used as it is: a suffix template is passed, yet must leave
    // no trace. The vector flag still chooses between .png and .svg.
    const DefaultSaveName png = MakeDefaultSaveName("", 103, kFifties, false, "_{effect}");
    EXPECT_EQ(png.folder, "");
    EXPECT_EQ(png.fileName, "Tintoramique_image.png");
    EXPECT_EQ(png.FilePath(), "Tintoramique_image.png");
    EXPECT_EQ(png.formatIndex, 1);
    const DefaultSaveName svg = MakeDefaultSaveName("", 103, kFifties, true, "_{effect}");
    EXPECT_EQ(svg.fileName, "Tintoramique_image.svg");
    EXPECT_EQ(svg.formatIndex, 3);
}

TEST_F(DefaultSaveNameTest, SuffixOfTheLastEffect) {
    // No effect ran yet (-1): the setting with empty name and values.
    EXPECT_EQ(MakeDefaultSaveName("/p/Cat.png", -1, kFifties, false, "_{effect}x").fileName, "Cat_x.png");
    EXPECT_EQ(MakeDefaultSaveName("/p/Cat.png", -1, kFifties, false, "_TQ").fileName, "Cat_TQ.png");
    // Named slots only; the name's slash is dropped.
    EXPECT_EQ(MakeDefaultSaveName("/p/Cat.png", 200, std::array<int, 5>{50, 50, 0, 9, 9}, false,
                              "_{effect}_{parameters}")
                  .fileName,
              "Cat_Black & White_50, 50, 0.png");
    // Removing the slash from "Vintage / Sepia" leaves the space on either side of it, hence two
    // in a row.
    EXPECT_EQ(MakeDefaultSaveName("/p/Cat.png", 402, kFifties, false, "_{effect}").fileName, "Cat_Vintage  Sepia.png");
}

TEST_F(DefaultSaveNameTest, ExtensionReplacedForTheChosenFormat) {
    struct Case {
        const char* name;
        const char* extension;
        const char* result;
    };
    // A dot counts only after the last slash, so "a.b/Photo" gains an extension instead of being
    // cut at "a".
    const Case cases[] = {
        {"Photo_TQ.jpg", ".png", "Photo_TQ.png"},
        {"Photo_TQ.jpg", ".webp", "Photo_TQ.webp"},
        {"my.photo_TQ.svg", ".jpg", "my.photo_TQ.jpg"},
        {"Photo", ".png", "Photo.png"},
        {"a.b/Photo", ".png", "a.b/Photo.png"},
        {"/p/Photo.jpeg", ".jpg", "/p/Photo.jpg"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReplaceExtension(c.name, c.extension), QString::fromLatin1(c.result)) << c.name;
}

} // namespace
} // namespace tq
