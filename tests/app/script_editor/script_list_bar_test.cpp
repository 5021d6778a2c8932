// The script editor's list of scripts over the real main window: the examples in
// order, loading one, importing files and archives and saving through the dialogs.
#include "app/script_editor/script_editor_window.h"
#include "app/script_editor/script_list_bar.h"

#include "main_window_test_support.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>

#include <zip.h>

namespace tq {
namespace {

// Checks the script list from both ends: what the combo box shows and loads, and what importing
// and saving do to files on disk. The names here are the expected order of the built-in examples,
// and imported scripts are appended after them, so the indexes and counts in the tests build on
// this list's 36 entries. The fixture replaces the file dialogs with stubs that log each request
// and answer from chosen and savePath, while Write, Zip and Read make and inspect real files in
// the test's picture folder.
const QStringList kExampleNames = {
    "Abstract Line Poster", "Abstract Portrait", "Ballpoint and crosshatch", "Banknote Engraving",
    "Circles with contours", "Comic book", "Enhanced Color Pencil Sketch", "Enhanced Watercolor",
    "Cloisara Cloisonne", "Gouache and Brushstrokes", "Quietane Fifties", "Ink and Wash", "Modern Art Gallery",
    "Lumisse Morning Glow", "Mosaic with contours", "Oil over Drawing", "Paint on sketch", "Palette Knife Abstract",
    "Pencil blend", "Photo Enhancer", "Post Impressionist", "Pseudo HDR", "Umbrelle Chiaroscuro",
    "Floutine Garden Party", "Brisquet Bravura", "Super Pastel", "Super Smooth", "Triangles with contours",
    "Triple Watercolor", "Truchet Tiles Mosaic", "Brumaro Golden Haze", "Swirlane Impasto", "Swirlane Palette",
    "Vector Poster", "Vector with contours", "Watercolor and Gouache"};

class ScriptListBarTest : public testing::MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        form->UserPrompts().openFilesDialog = [this](const QString& title, const QString& filter) {
            openDialogs << title + " | " + filter;
            return chosen;
        };
        // The proposed name is logged because it shows whether the editor still remembers a saved
        // file. The filter is not recorded.
        form->UserPrompts().saveFileDialog = [this](const QString& title, const QString& name, const QString&) {
            saveDialogs << title + " | " + name;
            return savePath;
        };
        form->ScriptEditor().ShowEditor();
    }
    ScriptEditorWindow& Editor() { return form->ScriptEditor(); }
    QComboBox& List() { return *Editor().listBar->combo; }
    QStringList Shown() {
        QStringList names;
        for (int i = 0; i < List().count(); ++i) names << List().itemText(i);
        return names;
    }
    QString StatusColour() { return Editor().status->styleSheet(); }
    // The file is opened without text translation, so line endings reach the disk as given. It is
    // closed when f goes out of scope on return, so the bytes are there before the editor reads
    // them.
    QString Write(const QString& name, const QByteArray& bytes) {
        QFile f(pictureDir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    }
    QByteArray Read(const QString& path) {
        QFile f(path);
        // The marker keeps a file that cannot be opened apart from one that is empty.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
    }
    QString Zip(const QString& name, const std::vector<std::pair<const char*, QByteArray>>& members) {
        const QString path = pictureDir.filePath(name);
        int err = 0;
        // An archive of the same name is emptied first, so no members from an earlier one remain.
        zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
        EXPECT_NE(z, nullptr);
        // libzip does not copy these buffers and reads them only in zip_close. They belong to the
        // caller's vector, which outlives that call; a temporary made inside the loop would not.
        for (const auto& [member, bytes] : members)
            zip_file_add(z, member, zip_source_buffer(z, bytes.constData(), zip_uint64_t(bytes.size()), 0), 0);
        EXPECT_EQ(zip_close(z), 0);
        return path;
    }

    // An empty chosen plays a cancelled open dialog. The two dialog lists grow over a whole test,
    // which is why later checks look at the last entry.
    QStringList chosen, openDialogs, saveDialogs;
    QString savePath;
};

TEST_F(ScriptListBarTest, TheExamplesInOrderAndLoadingOne) {
    EXPECT_EQ(Editor().listBar->label->text(), "Script");
    EXPECT_EQ(Shown(), kExampleNames);
    EXPECT_EQ(List().currentIndex(), -1);  // nothing selected
    // A save first: the next save would propose its file.
    savePath = pictureDir.filePath("first.tqs");
    Editor().SaveScript();
    ASSERT_EQ(Editor().listBar->CurrentFile(), savePath);

    // Changing the index is what loads the script; no further call is needed.
    List().setCurrentIndex(int(kExampleNames.indexOf("Pseudo HDR")));
    EXPECT_EQ(Editor().script->toPlainText(), "#########################\n"
                                              "### Pseudo HDR Script ###\n"
                                              "#########################\n"
                                              "\n"
                                              "#Start from the source image\n"
                                              "RESET\n"
                                              "EFFECT Adjustments 60 52 65 45 52");
    EXPECT_EQ(Editor().script->textCursor().position(), 0);
    EXPECT_EQ(Editor().status->text(), "Loaded: Pseudo HDR");
    EXPECT_TRUE(StatusColour().contains("#aaaaaa")) << StatusColour().toStdString();
    // Loading forgets the file saved above, so the next save proposes the settings folder and
    // cannot quietly aim at first.tqs.
    EXPECT_TRUE(Editor().listBar->CurrentFile().isEmpty());
    Editor().SaveScript();
    EXPECT_EQ(saveDialogs.back(), "Save Script | " + SettingsFolder());
}

TEST_F(ScriptListBarTest, ImportThroughTheDialog) {
    // The names cover the rules for list entries: the extension goes, whatever its case,
    // underscores become spaces and the archive's folder is dropped. The member under __MACOSX is
    // skipped, which leaves three scripts out of four files.
    chosen = {Write("First_One.txt", "RESET\r\nSWAP\r\n"),
              Zip("pack.zip", {{"Second.tqs", "CLEAR"}, {"__MACOSX/x.tqs", "junk"}, {"sub/My_Script.TQS", "NOCLEAR"}})};
    Editor().OpenScript();
    ASSERT_EQ(openDialogs.size(), 1);
    EXPECT_EQ(openDialogs[0], "Load script(s) | Tintoramique scripts (*.tqs)|*.tqs|ZIP archives (*.zip)|*.zip|"
                              "Text files (*.txt)|*.txt|All files|*.*");
    EXPECT_EQ(Shown(), kExampleNames + QStringList({"First One", "Second", "My Script"}));
    // The examples take indexes 0 to 35, so the first import sits at 36 and is selected and
    // loaded. My Script, the third, is at 38.
    EXPECT_EQ(List().currentIndex(), 36);
    EXPECT_EQ(Editor().script->toPlainText(), "RESET\nSWAP\n");
    EXPECT_EQ(Editor().status->text(), "Imported 3 script(s)");
    List().setCurrentIndex(38);
    EXPECT_EQ(Editor().script->toPlainText(), "NOCLEAR");

    // An unreadable file beside a good one.
    chosen = {pictureDir.filePath("missing.tqs"), Write("Good.tqs", "SWAP")};
    Editor().OpenScript();
    // The missing file is passed over without stopping the import, and only the good one is
    // counted: 36 + 3 + 1 gives 40 entries.
    EXPECT_EQ(Editor().status->text(), "Imported 1 script(s)");
    EXPECT_EQ(List().count(), 40);

    // Nothing found: red, the list rebuilt with nothing selected, the text kept.
    chosen = {Write("big.tqs", QByteArray(kScriptFileMaxBytes + 1, '#'))};
    Editor().OpenScript();
    EXPECT_EQ(Editor().status->text(), "No scripts found");
    EXPECT_TRUE(StatusColour().contains("#ff6666")) << StatusColour().toStdString();
    EXPECT_EQ(List().count(), 40);
    EXPECT_EQ(List().currentIndex(), -1);
    EXPECT_EQ(Editor().script->toPlainText(), "SWAP");

    // A cancelled dialog changes nothing.
    chosen.clear();
    Editor().OpenScript();
    // The status still holds the message of the import before, since a cancel does not write one.
    EXPECT_EQ(Editor().status->text(), "No scripts found");
    EXPECT_EQ(List().count(), 40);
}

TEST_F(ScriptListBarTest, SaveThroughTheDialog) {
    // The accented letters and the check mark show that the text goes to disk and back as UTF-8.
    Editor().script->setPlainText(QString::fromUtf8("# Café ✓\nRESET\nTEXT 50% 50% \"Größe\""));
    savePath = pictureDir.filePath("Mine.tqs");
    Editor().SaveScript();
    EXPECT_EQ(saveDialogs, QStringList{"Save Script | " + SettingsFolder()});
    EXPECT_TRUE(QFileInfo(SettingsFolder()).isDir());  // created for the dialog
    EXPECT_TRUE(questions.isEmpty());                   // a new file
    // Saving turns each line end into CRLF and adds one after the last line, which had none in the
    // editor.
    EXPECT_EQ(Read(savePath), QString::fromUtf8("# Café ✓\r\nRESET\r\nTEXT 50% 50% \"Größe\"\r\n").toUtf8());
    EXPECT_EQ(Editor().status->text(), "Saved: Mine.tqs");

    // Read back through an import.
    chosen = {savePath};
    Editor().OpenScript();
    // The round trip is not exact: the line end added by the save comes back as a trailing
    // newline.
    EXPECT_EQ(Editor().script->toPlainText(), QString::fromUtf8("# Café ✓\nRESET\nTEXT 50% 50% \"Größe\"\n"));
    EXPECT_EQ(Shown().back(), "Mine");

    // The file exists: asked first; No keeps it.
    Editor().script->setPlainText("SWAP");
    // The fixture's answer is what the replace question gets. It stays in force until changed, so
    // the Yes set further down also covers the save after it.
    answer = false;
    Editor().SaveScript();
    EXPECT_EQ(saveDialogs.back(), "Save Script | " + SettingsFolder());  // loading forgot the saved file
    EXPECT_EQ(questions, QStringList{"The file \"Mine.tqs\" already exists. Replace it?"});
    EXPECT_EQ(Read(savePath), QString::fromUtf8("# Café ✓\r\nRESET\r\nTEXT 50% 50% \"Größe\"\r\n").toUtf8());
    answer = true;
    Editor().SaveScript();
    EXPECT_EQ(Read(savePath), "SWAP\r\n");
    Editor().SaveScript();
    EXPECT_EQ(saveDialogs.back(), "Save Script | " + savePath);  // the last file saved

    // A write that cannot happen: the old file stays and the status says so, in red.
    Write("plain", "x");
    // The parent of this path is the ordinary file just written, not a folder, so nothing can be
    // created below it.
    savePath = pictureDir.filePath("plain/new.tqs");
    Editor().SaveScript();
    EXPECT_TRUE(Editor().status->text().startsWith("Not saved: new.tqs (")) << Editor().status->text().toStdString();
    EXPECT_TRUE(StatusColour().contains("#ff6666")) << StatusColour().toStdString();
    // A failed save does not become the current file, so the last one that worked is still
    // remembered.
    EXPECT_EQ(Editor().listBar->CurrentFile(), pictureDir.filePath("Mine.tqs"));
}

TEST_F(ScriptListBarTest, NoLoadingOrImportWhileAScriptRuns) {
    ASSERT_TRUE(OpenFilledPicture(30, 20, Qt::white));
    Editor().script->setPlainText("RESIZE 50% 50%\nSWAP");
    // The checks below sit inside a condition and would be skipped silently if the run had already
    // ended. The flag turns that case into a failure.
    bool checked = false;
    // Asked while the run is under way: neither the list nor Open changes the text.
    Editor().Run();
    if (Editor().Running()) {
        List().setCurrentIndex(0);
        chosen = {Write("Other.tqs", "CLEAR")};
        Editor().OpenScript();
        EXPECT_EQ(Editor().script->toPlainText(), "RESIZE 50% 50%\nSWAP");
        // The import is refused before any dialog appears, so the file in chosen is never asked
        // for.
        EXPECT_TRUE(openDialogs.isEmpty());
        checked = true;
    }
    // The run is finished only after the checks, and the pool is left idle before the window goes
    // away.
    ASSERT_TRUE(ServeUntil([&] { return !Editor().Running(); }, 60000));
    ServeUntilPoolIdle();
    EXPECT_TRUE(checked);
}

} // namespace
} // namespace tq
