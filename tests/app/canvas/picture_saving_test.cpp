// Saving from the real main window (format chooser, save dialog, overwrite question,
// the written file) and its clipboard commands (copy, paste of a picture or SVG text).
#include "main_window_test_support.h"

#include "app/canvas/canvas_box.h"
#include "core/settings.h"
#include "engine/effect_run.h"
#include "workspace/image_history.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QMimeData>
#include <QPushButton>

namespace tq {
namespace {

// Plain ARGB32 keeps the colour and alpha of a pixel exactly as set, which the test of transparent
// pixels relies on.
QImage Flat(int w, int h, QRgb colour) {
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(colour);
    return img;
}

// Saves run through two replaced prompts. The format chooser picks `chosenRow`, then the save
// dialog returns `answerPath`; both record what they were shown. The overwrite question is
// answered by `answer` from the base fixture. The window starts with one unsaved 40 x 30 picture
// as source and result.
class SaveTest : public testing::MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        ASSERT_TRUE(folder.isValid());
        // The suffix goes between the source's base name and the new extension: Photo.JPEG is
        // proposed as Photo_x.jpg.
        SetSetting("suffix", "_x");
        // The chooser: its rows and preselection are recorded, then `chosenRow` is
        // picked (-1 cancels).
        form->UserPrompts().runModal = [this](QDialog& dialog) {
            auto* combo = dialog.findChild<QComboBox*>("FormatCombo");
            EXPECT_NE(combo, nullptr);
            // A chooser without its combo box is reported and then treated as cancelled, so the
            // test goes on without using a null pointer.
            if (!combo) return int(QDialog::Rejected);
            offered.clear();
            for (int i = 0; i < combo->count(); ++i) offered << combo->itemText(i);
            // Read before the row is changed below, so it holds the window's own choice and not
            // the test's.
            preselected = combo->currentIndex();
            if (chosenRow < 0) return int(QDialog::Rejected);
            combo->setCurrentIndex(chosenRow);
            return int(QDialog::Accepted);
        };
        form->UserPrompts().saveFileDialog = [this](const QString& title, const QString& fileName, const QString& filter) {
            // One entry per call, so the size of `dialogs` tells whether the save got as far as
            // this dialog. An empty `answerPath` stands for cancelling it.
            dialogs << QStringList{title, fileName, filter};
            return answerPath;
        };
        form->Pictures().result = form->Pictures().source = MakeImage(Flat(40, 30, 0xFF336699));
        form->Pictures().unsavedChanges = true;
        SetLastEffect(-1, 0, 0, 0, 0, 0);
    }
    QString Path(const QString& name) const { return folder.filePath(name); }

    QTemporaryDir folder;
    QStringList offered;
    // Neither a row nor the -1 a combo box gives for no selection, so a chooser that never ran
    // cannot pass for one that did.
    int preselected = -2;
    int chosenRow = 0;
    QList<QStringList> dialogs;
    QString answerPath;
};

TEST_F(SaveTest, TheChooserPreselectsTheSourcesFormatAndTheFileIsWritten) {
    // The extension picks the row whatever its case: Photo.JPEG gives row 0. A source the chooser
    // has no row for (scan.tif), or no source at all, falls back to PNG, row 1.
    struct Case {
        const char* source;  // empty: none
        int preselected;
        int chosen;
        const char* proposed;  // proposed name, in the folder (the third follows the saves there)
        const char* filter;
        const char* written;
        const char* format;  // what a reader sees
    } cases[] = {
        {"Photo.JPEG", 0, 0, "Photo_x.jpg", "JPEG image (*.jpg)|*.jpg", "a.jpg", "jpeg"},
        {"scan.tif", 1, 1, "scan_x.png", "PNG image (*.png)|*.png", "b.png", "png"},
        {"", 1, 2, "Tintoramique_image.webp", "WebP image (*.webp)|*.webp", "c.webp", "webp"},
    };
    int saves = 0;
    for (const Case& c : cases) {
        form->Pictures().sourceFileName = *c.source ? Path(c.source) : QString();
        // The save of the previous case cleared the mark, so it is set again; otherwise the check
        // below would pass without a save.
        form->Pictures().unsavedChanges = true;
        dialogs.clear();
        chosenRow = c.chosen;
        answerPath = Path(c.written);
        form->Saving().Save();
        EXPECT_EQ(offered, (QStringList{"JPEG image (*.jpg)", "PNG image (*.png)", "WebP image (*.webp)"})) << c.source;
        EXPECT_EQ(preselected, c.preselected) << c.source;
        ASSERT_EQ(dialogs.size(), 1) << c.source;
        EXPECT_EQ(dialogs[0][0], "Save image file");
        EXPECT_EQ(dialogs[0][1], Path(c.proposed)) << c.source;
        EXPECT_EQ(dialogs[0][2], c.filter) << c.source;
        QImageReader reader(answerPath);
        EXPECT_EQ(reader.format(), QByteArray(c.format)) << c.source;
        EXPECT_EQ(reader.size(), QSize(40, 30)) << c.source;
        EXPECT_FALSE(form->Pictures().unsavedChanges) << c.source;
        // The stored number goes up by one with each successful save, so the cases expect 1, 2 and
        // 3.
        EXPECT_EQ(GetSetting("saves").toInt(), ++saves) << c.source;
    }
    EXPECT_TRUE(questions.isEmpty());
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(SaveTest, NothingIsWrittenWhenAnyStepIsDeclined) {
    const QString existing = Path("old.png");
    ASSERT_TRUE(Flat(2, 2, 0xFF000000).save(existing));
    // The file's bytes are read once before any save. The lambda closes the file on return, so it
    // is not held open while a save runs.
    const QByteArray before = [&] {
        QFile f(existing);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    struct Case {
        // Each case declines one step later than the one before, and the expected counts show
        // where the save stops: no dialog after a cancelled chooser, no question after a cancelled
        // dialog.
        const char* name;
        int chosen;
        QString path;
        bool replace;
        int dialogs;
        QStringList questions;
    } cases[] = {
        {"chooser cancelled", -1, existing, true, 0, {}},
        {"dialog cancelled", 1, QString(), true, 1, {}},
        {"overwrite declined", 1, existing, false, 1, {"The file \"old.png\" already exists. Replace it?"}},
    };
    for (const Case& c : cases) {
        dialogs.clear();
        questions.clear();
        chosenRow = c.chosen;
        answerPath = c.path;
        answer = c.replace;
        form->Saving().Save();
        EXPECT_EQ(dialogs.size(), c.dialogs) << c.name;
        EXPECT_EQ(questions, c.questions) << c.name;
        QFile f(existing);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), before) << c.name;
        EXPECT_TRUE(form->Pictures().unsavedChanges) << c.name;
        // An empty setting means that no save has been counted yet.
        EXPECT_TRUE(GetSetting("saves").isEmpty()) << c.name;
    }
    // Yes replaces it.
    answer = true;
    // `answerPath` still names old.png from the last case, so this is the same save with the
    // question answered yes. The size changes from 2 x 2 to 40 x 30, which shows that the file was
    // replaced.
    chosenRow = 1;
    form->Saving().Save();
    EXPECT_EQ(QImageReader(existing).size(), QSize(40, 30));
    EXPECT_FALSE(form->Pictures().unsavedChanges);
}

TEST_F(SaveTest, TheSvgRowBelongsToAVectorResultOfThePictureShown) {
    SharedPicture owner = form->Pictures().result;
    QStringList svgWrites;
    // Captured by reference, so assigning to `owner` later in the test changes which picture the
    // vector result belongs to.
    form->VectorResult().owner = [&] { return owner; };
    // Records the call and writes no file, which is why the SVG save is judged by this list and
    // not by what is on disk.
    form->VectorResult().saveSvg = [&](const QString& file, bool antiAlias) {
        svgWrites << file + (antiAlias ? " aa" : " no aa");
    };
    form->Pictures().sourceFileName = Path("Photo.jpg");
    // Row 3 is the SVG row, after the three raster ones, and is there while the vector result
    // belongs to the picture shown.
    chosenRow = 3;
    answerPath = Path("v.svg");
    form->Saving().Save();
    EXPECT_EQ(offered.size(), 4);
    EXPECT_EQ(offered.value(3), "SVG vector image (*.svg)");
    EXPECT_EQ(preselected, 3);
    EXPECT_EQ(dialogs.value(0).value(1), Path("Photo_x.svg"));
    EXPECT_EQ(svgWrites, QStringList{Path("v.svg") + " aa"});
    EXPECT_FALSE(form->Pictures().unsavedChanges);

    // Without anti-aliasing a raster save writes the vector result rendered that way.
    form->Options().svgAntiAlias = false;
    // Gives a picture only when asked for no anti-aliasing, and a red one at that, while the
    // window's own picture is blue. A red pixel in the saved file therefore proves that this
    // rendering was written.
    form->VectorResult().renderToImage = [](int w, int h, bool antiAlias) {
        return antiAlias ? nullptr : MakeImage(Flat(w, h, 0xFFFF0000));
    };
    chosenRow = 1;
    answerPath = Path("r.png");
    form->Saving().Save();
    EXPECT_EQ(QImage(answerPath).pixel(5, 5), 0xFFFF0000);

    // A vector result of an older picture: no SVG row, PNG proposed (in the folder
    // saved to); an ".svg" name typed in the dialog gets the message and writes nothing.
    owner = MakeImage(Flat(40, 30, 0xFF336699));
    // The new owner has the same pixels as the result but is another object, so belonging goes by
    // identity. Without a source name the proposal falls back to the default one.
    form->Pictures().sourceFileName.clear();
    form->Pictures().unsavedChanges = true;
    dialogs.clear();
    answerPath = Path("w.svg");
    form->Saving().Save();
    EXPECT_EQ(offered.size(), 3);
    EXPECT_EQ(dialogs.value(0).value(1), Path("Tintoramique_image.png"));
    EXPECT_EQ(messages, QStringList{"To save as SVG, apply the Vectorize effect (Stylize category) to this image first."});
    EXPECT_FALSE(QFile::exists(answerPath));
    // Still just the write from the start of the test; neither the PNG save nor the refused one
    // reached saveSvg.
    EXPECT_EQ(svgWrites.size(), 1);
    EXPECT_TRUE(form->Pictures().unsavedChanges);
}

TEST_F(SaveTest, AFailedWriteShowsTheErrorAndKeepsTheUnsavedMark) {
    // The parent folders do not exist, so the write fails after chooser and dialog have both been
    // accepted.
    answerPath = Path("no/such/folder/a.png");
    chosenRow = 1;
    form->Saving().Save();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith("Error saving image: ")) << messages[0].toStdString();
    EXPECT_TRUE(form->Pictures().unsavedChanges);
    EXPECT_TRUE(GetSetting("saves").isEmpty());
}

TEST_F(SaveTest, TheNextSaveStartsInTheFolderLastSavedTo) {
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    const QString saveFolder = elsewhere.filePath("results");
    ASSERT_TRUE(QDir().mkpath(saveFolder));
    struct Case {
        const char* name;
        const char* source;  // in the folder; empty: a pasted picture
        QString answer;      // empty: the dialog is cancelled
        QString proposed;
    };
    // The order matters, because each case builds on the saves before it. The first is cancelled
    // and so sets no folder; the second saves to `saveFolder`, which the third and later ones then
    // propose.
    const Case cases[] = {
        {"first save of a pasted picture: a bare name", "", QString(), "Tintoramique_image.png"},
        {"first save of an opened file: its folder", "Photo.jpg", saveFolder + "/one.jpg", Path("Photo_x.jpg")},
        {"then the folder saved to", "Photo.jpg", QString(), saveFolder + "/Photo_x.jpg"},
        {"for another file too", "Other.png", saveFolder + "/two.png", saveFolder + "/Other_x.png"},
        {"and for a pasted picture", "", QString(), saveFolder + "/Tintoramique_image.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        form->Pictures().sourceFileName = *c.source ? Path(c.source) : QString();
        dialogs.clear();
        // Picks the row that fits the source's extension, PNG for a pasted picture, so that the
        // proposed name ends as the case expects.
        chosenRow = *c.source ? (QString(c.source).endsWith(".png") ? 1 : 0) : 1;
        answerPath = c.answer;
        form->Saving().Save();
        ASSERT_EQ(dialogs.size(), 1);
        EXPECT_EQ(dialogs[0][1], c.proposed);
        if (!c.answer.isEmpty()) EXPECT_TRUE(QFileInfo::exists(c.answer));
    }
    // A folder saved to that is gone: the opened file's folder again.
    ASSERT_TRUE(QDir(saveFolder).removeRecursively());
    form->Pictures().sourceFileName = Path("Photo.jpg");
    dialogs.clear();
    chosenRow = 0;
    // An empty answer cancels the dialog: the proposed name is all that matters here, and no file
    // is written.
    answerPath.clear();
    form->Saving().Save();
    ASSERT_EQ(dialogs.size(), 1);
    EXPECT_EQ(dialogs[0][1], Path("Photo_x.jpg"));
    EXPECT_TRUE(messages.isEmpty());
}

// ---------------------------------------------------------------------------------
// Clipboard

class ClipboardTest : public SaveTest {
protected:
    // The base set-up supplies the prompts and the settings. Its picture is then taken away again,
    // so that a paste starts from an empty window, and the clipboard is emptied because it
    // outlives a single test.
    void SetUp() override {
        SaveTest::SetUp();
        form->Pictures().result = form->Pictures().source = nullptr;
        form->Pictures().unsavedChanges = false;
        QGuiApplication::clipboard()->clear();
    }
    // A null text or image is left off the clipboard altogether, so a test can offer one kind
    // alone or both. The clipboard takes ownership of the data, hence no delete.
    void Put(const QString& text, const QImage& image) {
        auto* data = new QMimeData;
        if (!text.isNull()) data->setText(text);
        if (!image.isNull()) data->setImageData(image);
        QGuiApplication::clipboard()->setMimeData(data);
    }
};

TEST_F(ClipboardTest, APastedPictureBecomesSourceAndResultKeepingItsAlpha) {
    QImage picture = Flat(60, 40, qRgba(200, 100, 50, 255));
    // Clears the left 30 pixels of row 5, so (3, 5) is transparent and (3, 6) just below it
    // opaque. The paste has to keep both.
    for (int x = 0; x < 30; ++x) picture.setPixel(x, 5, qRgba(0, 0, 0, 0));
    Put(QString(), picture);
    // A name left over from an earlier file, which the paste must clear because the new picture
    // has no file.
    form->Pictures().sourceFileName = "old.png";
    form->Opening().Paste();
    ASSERT_TRUE(form->Pictures().result);
    ASSERT_TRUE(form->Pictures().source);
    // Two separate pictures with equal pixels.
    EXPECT_NE(form->Pictures().result, form->Pictures().source);
    EXPECT_EQ(form->Pictures().result->size(), QSize(60, 40));
    // Both are brought to one format first, since comparing images also compares their formats.
    EXPECT_EQ(form->Pictures().result->convertToFormat(QImage::Format_ARGB32),
              form->Pictures().source->convertToFormat(QImage::Format_ARGB32));
    EXPECT_EQ(qAlpha(form->Pictures().result->pixel(3, 5)), 0);
    EXPECT_EQ(qAlpha(form->Pictures().result->pixel(3, 6)), 255);
    EXPECT_TRUE(form->Pictures().sourceFileName.isEmpty());
    EXPECT_EQ(LastEffectNumber(), -1);
    EXPECT_EQ(form->Workspace().canvas->View().FZoomFactor, 1.0);
    EXPECT_TRUE(form->Workspace().dropZone->isHidden());
    form->Pictures().history->Flush();
    EXPECT_EQ(form->Pictures().history->Count(), 1);
    // Set-up cleared the mark, so the paste has set it: unlike an opened file, a pasted picture is
    // not saved anywhere yet.
    EXPECT_TRUE(form->Pictures().unsavedChanges);
}

TEST_F(ClipboardTest, SvgTextThatDoesNotRenderPastesNothingEvenWithAPictureThere) {
    int imports = 0;
    form->VectorResult().loadSvgText = [&](const QString&) {
        ++imports;
        return SharedPicture();
    };
    // The clipboard offers a good picture next to the SVG text. The text is tried first, and when
    // it fails the paste ends there without falling back to the picture.
    Put("<svg broken", Flat(10, 10, 0xFF00FF00));
    form->Opening().Paste();
    EXPECT_EQ(imports, 1);
    EXPECT_FALSE(form->Pictures().result);
    EXPECT_FALSE(form->Workspace().dropZone->isHidden());
    form->Pictures().history->Flush();
    EXPECT_EQ(form->Pictures().history->Count(), 0);
}

TEST_F(ClipboardTest, PastedSvgWithAVectorResultIsSourceAndResultAtOnce) {
    SharedPicture owner;
    QStringList texts;
    form->VectorResult().loadSvgText = [&](const QString& text) {
        texts << text;
        // The importer fills the variable that the owner function below returns, so once the text
        // is read the vector result belongs to the very picture handed back.
        owner = MakeImage(Flat(20, 20, 0xFF0000FF));
        return owner;
    };
    form->VectorResult().owner = [&] { return owner; };
    Put("<svg xmlns='http://www.w3.org/2000/svg'/>", QImage());
    form->Opening().Paste();
    EXPECT_EQ(texts.size(), 1);  // read once: no second picture wanted
    ASSERT_TRUE(form->Pictures().result);
    // One shared picture serves as both here, whereas a pasted raster picture becomes two separate
    // ones.
    EXPECT_EQ(form->Pictures().result, form->Pictures().source);
    EXPECT_TRUE(form->VectorResult().BelongsTo(form->Pictures().result));
}

TEST_F(ClipboardTest, PasteWaitsForNoEffectAndCopyPutsTheResult) {
    Put(QString(), Flat(10, 10, 0xFF00FF00));
    form->Runs().currentEffectNumber = 301;
    form->Opening().Paste();
    // The paste during an effect is dropped and not put off; nothing arrives later either, as the
    // result is set by hand below.
    EXPECT_FALSE(form->Pictures().result);
    form->Runs().currentEffectNumber = -1;

    // Copy without a picture leaves the clipboard alone.
    form->Saving().Copy();
    // The green picture from the start is still there, so a copy with nothing to copy has not
    // emptied the clipboard.
    EXPECT_EQ(QGuiApplication::clipboard()->image().pixel(0, 0), 0xFF00FF00);
    // The source stays null, so what reaches the clipboard can have come from nowhere but the
    // result.
    form->Pictures().result = MakeImage(Flat(7, 5, 0xFFFF0000));
    form->Saving().Copy();
    const QImage copied = QGuiApplication::clipboard()->image();
    EXPECT_EQ(copied.size(), QSize(7, 5));
    EXPECT_EQ(copied.pixel(3, 3), 0xFFFF0000);
}

} // namespace
} // namespace tq
