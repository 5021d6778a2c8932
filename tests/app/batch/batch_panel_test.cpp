// The batch panel on the real main window: the list, the count, the destination and
// the start, and its refusal while a script runs.
#include "app/batch/batch_panel.h"

#include "app/batch/batch_run.h"
#include "core/settings.h"
#include "main_window_test_support.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

namespace tq {
namespace {

// Works on the window's own panel, reached through form, and on small pictures written below the
// test's picture folder.
class BatchPanelTest : public testing::MainWindowTest {
protected:
    BatchPanel& Panel() { return form->BatchSetup(); }
    // Makes the folders on the way, so "folder/sub/three.png" needs no preparation. The returned
    // path is the one the tests compare with the panel's list. EXPECT is used because gtest's
    // ASSERT macros cannot return from a function that gives back a value.
    QString Picture(const QString& relative) {
        const QString path = pictureDir.filePath(relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QImage picture(8, 8, QImage::Format_RGB32);
        picture.fill(Qt::gray);
        EXPECT_TRUE(picture.save(path, "PNG"));
        return path;
    }
};

TEST_F(BatchPanelTest, ListCountAndTheFirstPictureShown) {
    ShowSettled();
    form->Commands().RunMenuItem("BatchMI");
    ASSERT_TRUE(Panel().isVisible());
    EXPECT_EQ(Panel().count->text(), "No images selected yet");
    EXPECT_FALSE(Panel().startButton->isEnabled());

    // The tree holds one picture at the top, one in a folder, one a level deeper, and a text file
    // that must not be counted.
    const QString first = Picture("one.png");
    Picture("folder/two.png");
    Picture("folder/sub/three.png");
    QFile text(pictureDir.filePath("folder/notes.txt"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.close();
    Panel().AddSources({first, first});  // the same file twice: one entry
    EXPECT_EQ(Panel().count->text(), "1 image selected");
    EXPECT_TRUE(Panel().startButton->isEnabled());
    // The first addition shows its first picture.
    ASSERT_TRUE(WaitForPictureLoad());
    EXPECT_EQ(form->Pictures().sourceFileName, first);

    // Set before the folder is added, because the deeper picture is to be found too: one.png,
    // two.png and three.png make 3, and notes.txt is left out.
    Panel().subfolders->setChecked(true);
    Panel().AddSources({pictureDir.filePath("folder")});
    EXPECT_EQ(Panel().count->text(), "3 images selected");
    EXPECT_EQ(Panel().list->count(), 3);
    EXPECT_EQ(Panel().list->item(0)->text(), "one.png");
    EXPECT_EQ(Panel().list->item(0)->toolTip(), first);
    EXPECT_FALSE(form->Opening().Pending());  // later additions load nothing

    // The selected rows 0 and 2 enclose the one that stays. A removal that went by row numbers
    // from the top would go wrong here, since taking out row 0 moves the last row to 1.
    Panel().list->item(0)->setSelected(true);
    Panel().list->item(2)->setSelected(true);
    Panel().RemoveSelected();
    EXPECT_EQ(Panel().Files(), QStringList{pictureDir.filePath("folder/two.png")});
    Panel().ClearList();
    EXPECT_EQ(Panel().count->text(), "No images selected yet");
    EXPECT_FALSE(Panel().startButton->isEnabled());
}

// Tries the refusals one after another on the same panel and then a start that succeeds, so each
// refusal must leave the panel able to start again.
TEST_F(BatchPanelTest, DestinationIsCheckedAtTheStart) {
    form->Commands().RunMenuItem("BatchMI");
    Panel().AddSources({Picture("one.png")});
    // The first added picture is being loaded into the window; the test lets that end before it
    // asks for a start.
    ASSERT_TRUE(WaitForPictureLoad());
    Panel().destination->setText("relative/folder");
    // Nothing has clicked the radio button: setting a destination text is expected to choose it.
    EXPECT_TRUE(Panel().toFolderRadio->isChecked());
    EXPECT_FALSE(Panel().StartBatch());
    EXPECT_EQ(messages.back(), "This folder could not be created:\nrelative/folder");
    Panel().destination->clear();
    // Chosen by hand, so that the empty text is surely the case of a wanted folder without a name.
    Panel().toFolderRadio->setChecked(true);
    EXPECT_FALSE(Panel().StartBatch());
    EXPECT_EQ(messages.back(), "Choose the folder for the results.");
    EXPECT_FALSE(form->Runs().batchRunning.load());

    // A script file with errors leaves the batch on the current effect.
    QFile script(pictureDir.filePath("bad.tqs"));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // SAVE without a slot name is an error found when the file is loaded, before a batch exists.
    script.write("SAVE\n");
    script.close();
    Panel().LoadScript(script.fileName());
    EXPECT_FALSE(Panel().ScriptMode());
    EXPECT_EQ(messages.back(), "Script has errors:\nLine 1: SAVE requires a slot name");

    // Two levels that the test has not made; the start has to create both.
    const QString out = pictureDir.filePath("out/results");
    Panel().destination->setText(out);
    bool ended = false;
    // Connected before the start, so that the signal cannot be missed.
    QObject::connect(&form->Batch(), &BatchRun::finished, [&] { ended = true; });
    ASSERT_TRUE(Panel().StartBatch());
    EXPECT_FALSE(Panel().isVisible());
    EXPECT_TRUE(QDir(out).exists());
    // The destination and the choice of a folder are stored as settings by the start, as text: "1"
    // stands for the chosen radio button.
    EXPECT_EQ(GetSetting("batchfolder"), out);
    EXPECT_EQ(GetSetting("batchtofolder"), "1");
    ASSERT_TRUE(ServeUntil([&] { return ended; }, 60000));
    // Tasks still in the pool could use the window or the picture folder, so they end before the
    // test does.
    ServeUntilPoolIdle();
}

TEST_F(BatchPanelTest, RefusedWhileAScriptRuns) {
    // Raised by hand in place of a real script and lowered right after the menu call, so that the
    // flag does not outlast the one thing it is meant to influence.
    form->Runs().scriptRunning = true;
    form->Commands().RunMenuItem("BatchMI");
    form->Runs().scriptRunning = false;
    EXPECT_FALSE(Panel().isVisible());
    EXPECT_EQ(messages, QStringList{"Please wait for the current effect to finish."});
}

// The example scripts built into the program, listed in the archive's order with
// blanks for underscores; none chosen at each opening.
TEST_F(BatchPanelTest, EmbeddedScriptsInTheArchivesOrder) {
    ShowSettled();
    form->Commands().RunMenuItem("BatchMI");
    ASSERT_TRUE(Panel().isVisible());
    QComboBox* scripts = Panel().embeddedScripts;
    QStringList names;
    for (int i = 0; i < scripts->count(); ++i) names << scripts->itemText(i);
    // The order is not alphabetical: "Cloisara Cloisonne" comes after "Enhanced Watercolor". A
    // list that sorted its entries would fail here.
    const QStringList expected = {
        "Abstract Line Poster", "Abstract Portrait", "Ballpoint and crosshatch", "Banknote Engraving",
        "Circles with contours", "Comic book", "Enhanced Color Pencil Sketch", "Enhanced Watercolor",
        "Cloisara Cloisonne", "Gouache and Brushstrokes", "Quietane Fifties", "Ink and Wash",
        "Modern Art Gallery", "Lumisse Morning Glow", "Mosaic with contours", "Oil over Drawing",
        "Paint on sketch", "Palette Knife Abstract", "Pencil blend", "Photo Enhancer",
        "Post Impressionist", "Pseudo HDR", "Umbrelle Chiaroscuro", "Floutine Garden Party",
        "Brisquet Bravura", "Super Pastel", "Super Smooth", "Triangles with contours",
        "Triple Watercolor", "Truchet Tiles Mosaic", "Brumaro Golden Haze", "Swirlane Impasto",
        "Swirlane Palette", "Vector Poster", "Vector with contours", "Watercolor and Gouache"};
    EXPECT_EQ(names, expected);
    EXPECT_EQ(scripts->currentIndex(), -1);
    EXPECT_EQ(scripts->geometry(), QRect(170, 612, 320, 28));
    EXPECT_EQ(scripts->cursor().shape(), Qt::PointingHandCursor);

    // Choosing one makes the batch run it.
    EXPECT_FALSE(Panel().ScriptMode());
    // Row 5, counted from 0, is "Comic book". QComboBox emits activated only for a user's choice,
    // so the direct call below makes the outcome independent of the signal the panel listens to.
    scripts->setCurrentIndex(5);
    Panel().ChooseEmbeddedScript(5);
    EXPECT_TRUE(Panel().ScriptMode());
    EXPECT_EQ(Panel().message->text(), "Batch will run script: Comic book");
    // The next opening starts again with the current effect and no script chosen.
    Panel().CloseWithoutRunning();
    // The same combo box is looked at again through the pointer taken above, so the panel has to
    // keep its widgets from one opening to the next.
    form->Commands().RunMenuItem("BatchMI");
    EXPECT_FALSE(Panel().ScriptMode());
    EXPECT_EQ(scripts->currentIndex(), -1);
    Panel().CloseWithoutRunning();
}

// Ghost buttons but Start, which is the primary one; the close box red under the pointer.
TEST_F(BatchPanelTest, ButtonStyles) {
    ShowSettled();
    form->Commands().RunMenuItem("BatchMI");
    // The object's name is added to the message because a failure inside the loop would not tell
    // which button it was.
    for (QPushButton* ghost : {Panel().addFilesButton, Panel().addFolderButton, Panel().clearButton,
                               Panel().removeButton, Panel().chooseButton, Panel().cancelButton,
                               Panel().loadScriptButton})
        EXPECT_EQ(ghost->property("styleLookup").toString(), "ghostbuttonstyle") << ghost->objectName().toStdString();
    EXPECT_EQ(Panel().startButton->property("styleLookup").toString(), "primarybuttonstyle");
    // The ghost captions in the panel's light grey, not the style's.
    EXPECT_EQ(Panel().addFilesButton->palette().color(QPalette::ButtonText), QColor(0xD5, 0xD5, 0xD5));
    // The rule's text is compared, since the hover colour shows only with the pointer on the box;
    // a change of spacing in the style sheet breaks this check as well.
    EXPECT_TRUE(Panel().closeBox->styleSheet().contains("QPushButton:hover { background: #E81123;"));
    Panel().CloseWithoutRunning();
}

} // namespace
} // namespace tq
