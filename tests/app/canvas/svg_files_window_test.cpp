// SVG files in the real main window: opening the program's own and other SVG files,
// a damaged one, pasting SVG text, saving as SVG and opening that file again, and the
// gallery's SVG pictures.
#include "main_window_test_support.h"

#include "canvas_test_support.h"

#include "app/canvas/canvas_box.h"
#include "vector/pending_vector_result.h"
#include "vector/svg_writer.h"
#include "workspace/gallery_store.h"
#include "workspace/image_history.h"

#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QToolButton>
#include <QStandardPaths>

namespace tq {
namespace {

using testing::SendMouse;

// The loop stores its start corner and three segments, each given only its end point P; the fourth
// edge, back to Start, is left implicit. With x 2, y 2 and side 16 the corners are (2,2), (18,2),
// (18,18) and (2,18).
VectorRegion SquareRegion(uint32_t colour, float x, float y, float side) {
    VectorLoop loop;
    loop.Start = {x, y};
    std::vector<VectorSegment> segments(3);
    segments[0].P = {x + side, y};
    segments[1].P = {x + side, y + side};
    segments[2].P = {x, y + side};
    loop.Segments = SharedArray<VectorSegment>(std::move(segments));
    VectorRegion r;
    r.Color = colour;
    r.Loops = SharedArray<VectorLoop>({loop});
    return r;
}

// A file the program wrote: white backdrop, a red and a blue square.
QByteArray OwnSvg() {
    // A local result, so building the file leaves the shared TheVectorResult() untouched.
    PendingVectorResult source;
    // The red square covers 2 to 18 on both axes, the blue one 22 to 34 across and 10 to 22 down.
    // The tests' probes follow from this: (10,10) is red, (28,16) blue and (38,30) backdrop.
    source.StoreVectorResult(RegionList({SquareRegion(0xFFFF0000, 2, 2, 16), SquareRegion(0xFF0000FF, 22, 10, 12)}), {}, 40, 32,
                             0xFFFFFFFF, 1, VectorDrawMode{}, false);
    return QByteArray::fromStdString(VectorResultSvgText(source.State(), true));
}

// A plain document without the program's marker. At 100 x 50 it is enlarged on opening by 10.24 to
// 1024 x 512, which puts the circle's centre (50,25) at (512,256).
const QByteArray kCircle =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100\" height=\"50\"><rect width=\"100\" height=\"50\" fill=\"white\"/>"
    "<circle cx=\"50\" cy=\"25\" r=\"20\" fill=\"#008080\"/></svg>";

class SvgWindowTest : public testing::MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        ASSERT_TRUE(files.isValid());
        // The vector result is shared beyond the window, so it is emptied before and after each
        // test; otherwise one test's regions could satisfy the next one's checks.
        TheVectorResult().Reset();
        form->UserPrompts().openFileDialog = [this](const QString&, const QString&) { return chosen; };
        // Only a dialog holding a FormatCombo is accepted, with chosenRow selected; any other
        // modal dialog is answered as cancelled.
        form->UserPrompts().runModal = [this](QDialog& dialog) {
            auto* combo = dialog.findChild<QComboBox*>("FormatCombo");
            if (!combo) return int(QDialog::Rejected);
            combo->setCurrentIndex(chosenRow);
            return int(QDialog::Accepted);
        };
        form->UserPrompts().saveFileDialog = [this](const QString&, const QString&, const QString&) { return savePath; };
        ShowSettled();
    }
    void TearDown() override {
        MainWindowTest::TearDown();
        TheVectorResult().Reset();
    }
    // The bytes are complete on disk once this returns, as the local QFile closes in its
    // destructor. A failed open is recorded but the path is still returned.
    QString Write(const QString& name, const QByteArray& bytes) {
        const QString path = files.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    bool Owned() { return form->VectorResult().BelongsTo(form->Pictures().result); }
    // Needs a result picture, as the pointer is not checked. The colour comes back as 0xAARRGGBB,
    // comparable with the literals in the tests.
    QRgb At(int x, int y) { return form->Pictures().result->pixel(x, y); }

    QTemporaryDir files;
    QString chosen, savePath;
    int chosenRow = 3;
};

TEST_F(SvgWindowTest, OpeningTheProgramsOwnFile) {
    const QString file = Write(QStringLiteral("own.SVG"), OwnSvg());
    // Started without waiting, so that the running state can be seen before the load lands.
    form->Opening().Load(file);
    // The load counts as background work until it lands.
    EXPECT_TRUE(form->Runs().IsBackgroundWorkRunning());
    ASSERT_TRUE(WaitForPictureLoad());
    EXPECT_EQ(form->Pictures().sourceFileName, file);
    ASSERT_TRUE(form->Pictures().result);
    EXPECT_EQ(form->Pictures().result->size(), QSize(40, 32));
    EXPECT_EQ(form->Pictures().result, form->Pictures().source);
    EXPECT_TRUE(Owned());
    EXPECT_EQ(TheVectorResult().State().VectRegions.size(), 2);
    EXPECT_EQ(At(10, 10), 0xFFFF0000);
    EXPECT_EQ(At(28, 16), 0xFF0000FF);
    EXPECT_EQ(At(38, 30), 0xFFFFFFFF);
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_FALSE(form->Runs().IsBackgroundWorkRunning());
}

TEST_F(SvgWindowTest, OpeningAnotherSvgFileAndADamagedOne) {
    ASSERT_TRUE(OpenAndWait(Write(QStringLiteral("circle.svg"), kCircle)));
    EXPECT_EQ(form->Pictures().result->size(), QSize(1024, 512));
    EXPECT_TRUE(Owned());
    EXPECT_EQ(At(512, 256), 0xFF008080);
    const SharedPicture before = form->Pictures().result;

    const QString damaged = Write(QStringLiteral("damaged.svg"), "<svg <<< \"width=");
    form->Opening().Load(damaged);
    // The wait succeeds although the load fails: it reports that the load ended, not that a
    // picture arrived.
    ASSERT_TRUE(WaitForPictureLoad());
    EXPECT_EQ(messages, QStringList{QStringLiteral("Failed to load image: ") + damaged});
    // A failed load must leave both the shown picture and its vector result in place.
    EXPECT_EQ(form->Pictures().result, before);
    EXPECT_TRUE(Owned());
}

TEST_F(SvgWindowTest, PastingSvgText) {
    auto* data = new QMimeData;
    data->setText(QString::fromUtf8(OwnSvg()));
    // The clipboard takes ownership of the data, so the test doesn't delete it.
    QGuiApplication::clipboard()->setMimeData(data);
    form->Opening().Paste();
    ASSERT_TRUE(form->Pictures().result);
    EXPECT_EQ(form->Pictures().result, form->Pictures().source);
    EXPECT_TRUE(Owned());
    EXPECT_EQ(At(10, 10), 0xFFFF0000);
    EXPECT_TRUE(form->Pictures().unsavedChanges);
}

TEST_F(SvgWindowTest, SavingAsSvgAndOpeningItAgain) {
    ASSERT_TRUE(OpenAndWait(Write(QStringLiteral("circle.svg"), kCircle)));
    // A copy, because opening the saved file replaces the shared state it is compared with.
    const VectorResultState opened = TheVectorResult().State();
    savePath = files.filePath(QStringLiteral("saved.svg"));
    // Set by hand so that the false expected below can only come from the save.
    form->Pictures().unsavedChanges = true;
    form->Saving().Save();
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
    EXPECT_FALSE(form->Pictures().unsavedChanges);
    QFile f(savePath);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    EXPECT_TRUE(text.contains(kVectorSvgMarker));
    if (!QStandardPaths::findExecutable(QStringLiteral("xmllint")).isEmpty())
        EXPECT_EQ(QProcess::execute(QStringLiteral("xmllint"), {QStringLiteral("--noout"), savePath}), 0);

    ASSERT_TRUE(OpenAndWait(savePath));
    EXPECT_TRUE(Owned());
    EXPECT_EQ(form->Pictures().result->size(), QSize(1024, 512));
    const VectorResultState again = TheVectorResult().State();
    // The loop indexes both lists, so a differing count has to stop the test here. Only the
    // colours are compared, not the outlines.
    ASSERT_EQ(again.VectRegions.size(), opened.VectRegions.size());
    for (int i = 0; i < again.VectRegions.size(); ++i) EXPECT_EQ(again.VectRegions[i].Color, opened.VectRegions[i].Color);
    EXPECT_EQ(At(512, 256), 0xFF008080);

    // A folder that cannot be written: the message, the picture still unsaved.
    form->Pictures().unsavedChanges = true;
    // circle.svg is a file, so no path below it can be created, whatever rights the test runs
    // with.
    savePath = files.filePath(QStringLiteral("circle.svg/inside.svg"));
    form->Saving().Save();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith(QStringLiteral("Error saving image: ")));
    EXPECT_TRUE(form->Pictures().unsavedChanges);
}

TEST_F(SvgWindowTest, GalleryAddLeavesThePendingResultAlone) {
    ASSERT_TRUE(OpenAndWait(Write(QStringLiteral("circle.svg"), kCircle)));
    // An unchanged counter shows later that the gallery stored nothing in the shared vector
    // result.
    const int stamps = TheVectorResult().StampCounter();
    const SharedPicture shown = form->Pictures().result;
    chosen = Write(QStringLiteral("own.svg"), OwnSvg());
    form->Gallery().tab->click();
    const int before = form->Gallery().Store().Count();
    form->Gallery().addButton->click();
    ASSERT_EQ(form->Gallery().Store().Count(), before + 1);
    // Drawn by the raster way, which enlarges small documents in the automatic setting.
    EXPECT_EQ(form->Gallery().Store().Picture(0)->size(), QSize(1024, 820));
    EXPECT_EQ(TheVectorResult().StampCounter(), stamps);
    EXPECT_EQ(form->Pictures().result, shown);
    EXPECT_TRUE(Owned());

    // Set as result: the file is read again, its vector result with it.
    GalleryThumbnail* thumb = form->Gallery().Thumbnails().at(0);
    SendMouse(thumb, QEvent::MouseButtonPress, {50, 50}, Qt::RightButton, Qt::RightButton);
    ASSERT_TRUE(form->Gallery().Menu().panel->isVisible());
    SendMouse(form->Gallery().Menu().setAsResultRow, QEvent::MouseButtonRelease, {20, 10}, Qt::LeftButton, Qt::NoButton);
    // The document's own 40 x 32, not the gallery picture's 1024 x 820, shows that the result came
    // from the file.
    EXPECT_EQ(form->Pictures().result->size(), QSize(40, 32));
    EXPECT_TRUE(Owned());
    EXPECT_EQ(TheVectorResult().State().VectRegions.size(), 2);
}

} // namespace
} // namespace tq
