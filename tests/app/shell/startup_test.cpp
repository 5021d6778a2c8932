/*
 * Covers the decisions taken at startup, each a free function fed with plain values: which file to
 * open, which language to use, whether to check for updates silently and what a startup error
 * says. Only the file choice touches the disk, so it alone has a fixture, with a temporary folder
 * holding one existing file. The random draw for the update check is passed in as a number, which
 * makes its outcome repeatable.
 */
#include "app/shell/startup.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tq {
namespace {

class StartupPictureFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        picture = dir.filePath("photo.jpg");
        QFile f(picture);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // One byte that is no real JPEG is enough: the choice depends on the file being there, not
        // on its content.
        f.write("x");
    }
    QTemporaryDir dir;
    QString picture;
};

TEST_F(StartupPictureFileTest, OnlyAnExistingFirstArgumentIsOpened) {
    const QString missing = dir.filePath("missing.jpg");
    struct Case {
        QStringList args;
        bool opens;
    } cases[] = {
        {{picture}, true},
        {{picture, "--debug-log"}, true},
        {{}, false},
        {{missing}, false},
        {{"--debug-log", picture}, false},             // a file as second argument is not opened
        {{"-psn_0_12345"}, false},                     // the macOS process serial number
        {{"-vectsvg", picture, "out.svg"}, false},     // developer mode with an existing input
        {{"-BrushBench", picture, "x"}, false},        // compared without regard to case
        {{"-vectsvg", missing, "out.svg"}, false},     // falls through, "-vectsvg" is no file
        {{dir.path()}, false},                         // a folder is not a picture
    };
    for (const Case& c : cases) {
        const QString got = StartupPictureFile(c.args);
        EXPECT_EQ(got.isEmpty(), !c.opens) << c.args.join(' ').toStdString();
        if (c.opens) {
            // Canonical paths are compared because the temporary folder may be reached through a
            // link or the result may be spelled differently.
            EXPECT_EQ(QFileInfo(got).canonicalFilePath(), QFileInfo(picture).canonicalFilePath());
        }
    }
}

TEST(StartupLanguageTest, SavedSettingWinsThenSystemThenEnglish) {
    EXPECT_EQ(StartupLanguage("de", "fr"), "de");
    // Surrounding spaces are trimmed, so a setting of spaces alone counts as empty and the system
    // language is used.
    EXPECT_EQ(StartupLanguage("  ja ", "fr"), "ja");
    EXPECT_EQ(StartupLanguage("", "fr"), "fr");
    EXPECT_EQ(StartupLanguage("   ", "fr"), "fr");
    EXPECT_EQ(StartupLanguage("", ""), "en");
}

TEST(SilentUpdateCheckTest, OneDrawInTenAndOnlyWithTheSetting) {
    struct Case {
        int draw;
        bool on;
        bool starts;
    } cases[] = {{0, true, false}, {89, true, false}, {90, true, true}, {99, true, true},
                 {95, false, false}, {0, false, false}};
    for (const Case& c : cases) EXPECT_EQ(ShouldStartSilentUpdateCheck(c.draw, c.on), c.starts) << c.draw << c.on;
    // Draws run from 0 to 99 and those from 90 up start the check; counting the whole range proves
    // exactly 10 in 100.
    int starts = 0;
    for (int d = 0; d < 100; ++d) starts += ShouldStartSilentUpdateCheck(d, true);
    EXPECT_EQ(starts, 10);
}

TEST(StartupErrorTextTest, NamesTheFailureAndTheExit) {
    EXPECT_EQ(StartupErrorText("disk full"),
              QString("Tintoramique startup error: disk full\n\nThe application will now exit."));
}

} // namespace
} // namespace tq
