// Opening pictures in the real main window: the open dialog and its entries, drops,
// the command line, the default picture and a failed open.
#include "main_window_test_support.h"

#include "canvas_test_support.h"
#include "oriented_jpeg.h"

#include "app/canvas/canvas_box.h"
#include "core/picture_repository.h"
#include "core/theme_colors.h"
#include "engine/effect_run.h"
#include "workspace/image_history.h"

#include <QAction>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QToolButton>
#include <QUrl>

namespace tq {
namespace {

using testing::Halves;
using testing::SameColour;
using testing::ShownAt;
using testing::WidgetPointOfPixel;

constexpr QRgb kRed = 0xFFFF0000, kBlue = 0xFF0000FF, kGreen = 0xFF00FF00;

// Replaces the open dialog with a function that counts its calls, records title and filter, and
// returns `chosen`. A test sets `chosen` first and then triggers an open; left empty, it acts as a
// cancelled dialog.
class MainWindowOpenTest : public testing::MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        ASSERT_TRUE(files.isValid());
        form->UserPrompts().openFileDialog = [this](const QString& title, const QString& filter) {
            ++dialogCalls;
            dialogTitle = title;
            dialogFilter = filter;
            return chosen;
        };
    }
    // The format is passed explicitly, so the file's content does not depend on how its name ends.
    // A failed save is reported, but the path is still returned.
    QString Write(const QString& name, const QImage& picture, const char* format) {
        const QString path = files.filePath(name);
        EXPECT_TRUE(picture.save(path, format)) << name.toStdString();
        return path;
    }
    // The file is closed when `f` goes out of scope on return, so its bytes are on disk before the
    // caller can open the path.
    QString WriteBytes(const QString& name, const QByteArray& bytes) {
        const QString path = files.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    // Sends a press and a release to the label, as a real click would. A missing label ends this
    // helper but not the calling test, as an ASSERT returns from the function it stands in.
    void ClickBrowseLink() {
        auto* link = form->findChild<QLabel*>("browseLink");
        ASSERT_NE(link, nullptr);
        testing::SendMouse(link, QEvent::MouseButtonPress, {5, 5}, Qt::LeftButton, Qt::LeftButton);
        testing::SendMouse(link, QEvent::MouseButtonRelease, {5, 5}, Qt::LeftButton, Qt::NoButton);
    }
    // Sends drag-enter and drop of `paths` to `target`; returns whether the drag was accepted.
    bool DragAndDrop(QWidget* target, const QStringList& paths) {
        // The events keep a pointer to the mime data and do not own it, so it has to live until
        // both have been delivered.
        QMimeData mime;
        QList<QUrl> urls;
        for (const QString& p : paths) urls << QUrl::fromLocalFile(p);
        mime.setUrls(urls);
        QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &enter);
        QDropEvent drop(QPointF(20, 20), Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        // The drop is sent even when the drag was refused, so the drop handler has to cope with
        // unsuitable files by itself. The return value speaks for the drag-enter alone.
        QCoreApplication::sendEvent(target, &drop);
        return enter.isAccepted();
    }
    int HistoryCount() {
        form->Pictures().history->Flush();
        return form->Pictures().history->Count();
    }
    const CanvasView& View() const { return form->Workspace().canvas->View(); }

    QTemporaryDir files;
    QString chosen;
    int dialogCalls = 0;
    QString dialogTitle, dialogFilter;
};

// A photograph taken with the camera turned opens upright: its EXIF orientation (a
// quarter turn clockwise here) is applied to the source and the result.
TEST_F(MainWindowOpenTest, APhotographOpensTurnedByItsExifOrientation) {
    using namespace oriented_jpeg;
    const OrientedCorners& turned = kOrientedCorners[5];
    // Guards the table index: entry 5 must be the one for orientation 6, or the corner colours
    // expected below would belong to another turn.
    ASSERT_EQ(turned.orientation, 6);
    ShowSettled();
    chosen = WriteBytes("turned.jpg", QuarteredJpegWithOrientation(turned.orientation));
    form->Bar().openButton->click();
    ASSERT_TRUE(WaitForPictureLoad());
    ASSERT_EQ(form->Pictures().sourceFileName, chosen);
    for (const SharedPicture& picture : {form->Pictures().source, form->Pictures().result}) {
        ASSERT_TRUE(picture);
        const QImage& p = *picture;
        // Height and width change places, since a quarter turn makes the stored width the shown
        // height.
        ASSERT_EQ(p.size(), QSize(kQuarteredHeight, kQuarteredWidth));
        // The last column is width - 1, so width - 9 lies 8 pixels inside the edge, matching the 8
        // used at the top left. Samples inside the quarters, compared with a tolerance, allow for
        // JPEG's losses at colour borders.
        const int r = p.width() - 9, b = p.height() - 9;
        EXPECT_TRUE(NearColour(p.pixel(8, 8), turned.topLeft)) << std::hex << p.pixel(8, 8);
        EXPECT_TRUE(NearColour(p.pixel(r, 8), turned.topRight)) << std::hex << p.pixel(r, 8);
        EXPECT_TRUE(NearColour(p.pixel(8, b), turned.bottomLeft)) << std::hex << p.pixel(8, b);
        EXPECT_TRUE(NearColour(p.pixel(r, b), turned.bottomRight)) << std::hex << p.pixel(r, b);
    }
    // The canvas shows it so: blue at the top left, green at the bottom right.
    CanvasBox* canvas = form->Workspace().canvas;
    EXPECT_TRUE(NearColour(ShownAt(canvas, WidgetPointOfPixel(canvas, 8, 8)), turned.topLeft));
    EXPECT_TRUE(NearColour(ShownAt(canvas, WidgetPointOfPixel(canvas, 23, 55)), turned.bottomRight));
}

TEST_F(MainWindowOpenTest, APictureChosenInTheDialogShowsAtFullSizeInTheMiddle) {
    ShowSettled();
    chosen = Write("halves.png", Halves(300, 200, kRed, kBlue), "PNG");
    ClickBrowseLink();
    ASSERT_TRUE(WaitForPictureLoad());

    EXPECT_EQ(dialogCalls, 1);
    EXPECT_EQ(dialogTitle, "Select image file");
    EXPECT_TRUE(dialogFilter.startsWith("Image files|*.jpg;")) << dialogFilter.toStdString();
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_EQ(form->Pictures().sourceFileName, chosen);
    ASSERT_TRUE(form->Pictures().result);
    EXPECT_EQ(form->Pictures().result, form->Pictures().source);  // one picture, source and result
    EXPECT_EQ(form->Pictures().result->size(), QSize(300, 200));
    EXPECT_TRUE(form->Workspace().dropZone->isHidden());
    EXPECT_EQ(HistoryCount(), 1);
    EXPECT_FALSE(form->Pictures().unsavedChanges);
    // The preview starts at the picture's centre less 100 in both directions, which for 300 x 200
    // is (50, 0).
    EXPECT_EQ(form->Preview().start, QPoint(150 - 100, 100 - 100));

    // 100 % and centred in the visible canvas.
    ASSERT_EQ(View().ResultSize(), QSize(300, 200));
    EXPECT_EQ(View().FZoomFactor, 1.0);
    EXPECT_EQ(form->Bar().zoomLabel->text(), "100%");
    const QSizeF vp = View().ViewportSize();
    EXPECT_EQ(vp, QSizeF(form->Workspace().canvas->size()));
    // At 100 % the picture keeps its 300 x 200 size on screen, and half of the space left over on
    // each axis goes before it.
    EXPECT_EQ(View().ImageScreenRect(), QRectF((vp.width() - 300) / 2, (vp.height() - 200) / 2, 300, 200));

    // The canvas shows the picture there: red left, blue right, the workspace around it.
    CanvasBox* canvas = form->Workspace().canvas;
    // The halves meet at x = 150, so 75 and 225 are the middles of the red and the blue half, well
    // away from the border between them.
    EXPECT_TRUE(SameColour(ShownAt(canvas, WidgetPointOfPixel(canvas, 75, 100)), kRed));
    EXPECT_TRUE(SameColour(ShownAt(canvas, WidgetPointOfPixel(canvas, 225, 100)), kBlue));
    const QRectF r = View().ImageScreenRect();
    // The next check samples 20 pixels to the left of the picture. This makes sure that the point
    // is still on the canvas and not beyond its edge.
    ASSERT_GT(r.left(), 30);
    EXPECT_TRUE(SameColour(ShownAt(canvas, QPointF(r.left() - 20, r.center().y())), canvas->FillColor().rgb()));
}

TEST_F(MainWindowOpenTest, TheOpenButtonWaitsForARunningEffectTheLinkAndShortcutDoNot) {
    ShowSettled();
    QToolButton* openButton = form->findChild<QToolButton*>("openButton");
    ASSERT_NE(openButton, nullptr);
    EXPECT_EQ(openButton->toolTip(), "Open image");
    ASSERT_NE(form->Commands().openAction, nullptr);
    EXPECT_EQ(form->Commands().openAction->shortcut(), QKeySequence(QKeySequence::Open));
    // The button is tried idle and busy, the other two entries while an effect runs. `chosen`
    // stays empty throughout, so each dialog that appears counts as cancelled and there is no load
    // to wait for.
    struct Case {
        const char* entry;
        bool effectRunning;
        int dialogs;
    } cases[] = {{"button", false, 1}, {"button", true, 0}, {"shortcut", true, 1}, {"link", true, 1}};
    for (const Case& c : cases) {
        dialogCalls = 0;
        form->Runs().currentEffectNumber = c.effectRunning ? 300 : -1;
        const std::string entry = c.entry;
        if (entry == "button") openButton->click();
        else if (entry == "shortcut") form->Commands().openAction->trigger();
        else ClickBrowseLink();
        EXPECT_EQ(dialogCalls, c.dialogs) << c.entry << c.effectRunning;
    }
    // Back to idle, so that the window is not left believing that an effect runs.
    form->Runs().currentEffectNumber = -1;
    // A cancelled dialog opens nothing.
    EXPECT_FALSE(form->Pictures().result);
    EXPECT_FALSE(form->Workspace().dropZone->isHidden());
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(MainWindowOpenTest, ADropOpensTheFirstAcceptedFileThatExists) {
    ShowSettled();
    const QString text = WriteBytes("notes.txt", "just words");
    const QString png = Write("PHOTO.PNG", Halves(40, 30, kRed, kBlue), "PNG");
    const QString jpeg = Write("pic.jpg", Halves(50, 20, kGreen, kGreen), "JPEG");
    const QString missing = files.filePath("gone.png");
    struct Case {
        const char* name;
        QWidget* target;
        QStringList dropped;
        // The expected answer to the drag-enter. It does not depend on the file existing: a
        // missing PNG alone is accepted as a drag, and then nothing opens.
        bool accepted;
        QString opened;  // empty: the picture before stays
    } cases[] = {
        {"text, capital PNG, JPEG", form->Workspace().canvas, {text, png, jpeg}, true, png},
        {"missing PNG, then JPEG", form->Workspace().dropZone, {missing, jpeg}, true, jpeg},
        {"text only", form->Workspace().canvas, {text}, false, QString()},
        {"missing only", form->Workspace().canvas, {missing}, true, QString()},
    };
    // The name expected after each case. It carries over from one case to the next, because a drop
    // that opens nothing must leave the earlier file name in place.
    QString shown;
    for (const Case& c : cases) {
        const SharedPicture before = form->Pictures().result;
        EXPECT_EQ(DragAndDrop(c.target, c.dropped), c.accepted) << c.name;
        // Also called where nothing opens, so the wait has to succeed when no load is under way.
        ASSERT_TRUE(WaitForPictureLoad()) << c.name;
        if (!c.opened.isEmpty()) shown = c.opened;
        EXPECT_EQ(form->Pictures().sourceFileName, shown) << c.name;
        if (c.opened.isEmpty()) {
            EXPECT_EQ(form->Pictures().result, before) << c.name;
        }
    }
    ASSERT_TRUE(form->Pictures().result);
    // The JPEG of the second case is the last one opened; the two cases after it leave its 50 x 20
    // picture in place.
    EXPECT_EQ(form->Pictures().result->size(), QSize(50, 20));
    EXPECT_EQ(View().ResultSize(), QSize(50, 20));
    EXPECT_TRUE(messages.isEmpty());
    // Two of the four drops open a picture, the PNG and the JPEG, and each adds one entry.
    EXPECT_EQ(HistoryCount(), 2);
}

TEST_F(MainWindowOpenTest, TheFileOnTheCommandLineOpensWhenTheWindowFirstShows) {
    const QString picture = Write("start.png", Halves(64, 48, kBlue, kRed), "PNG");
    // Has to come before the window is shown, because the first show is what opens the file.
    form->SetCommandLine({picture});
    ShowSettled();
    ASSERT_TRUE(WaitForPictureLoad());
    // The window stores the absolute path, so the expected name is put into the same form.
    EXPECT_EQ(form->Pictures().sourceFileName, QFileInfo(picture).absoluteFilePath());
    ASSERT_TRUE(form->Pictures().result);
    EXPECT_EQ(View().ResultSize(), QSize(64, 48));
    EXPECT_TRUE(form->Workspace().dropZone->isHidden());
    CanvasBox* canvas = form->Workspace().canvas;
    // The halves meet at x = 32: column 10 is in the blue one and column 50 in the red one, both
    // at half height.
    EXPECT_TRUE(SameColour(ShownAt(canvas, WidgetPointOfPixel(canvas, 10, 24)), kBlue));
    EXPECT_TRUE(SameColour(ShownAt(canvas, WidgetPointOfPixel(canvas, 50, 24)), kRed));
}

TEST_F(MainWindowOpenTest, AMissingFileOnTheCommandLineIsIgnoredSilently) {
    form->SetCommandLine({files.filePath("nothing-here.jpg")});
    ShowSettled();
    EXPECT_FALSE(form->Pictures().result);
    EXPECT_TRUE(form->Pictures().sourceFileName.isEmpty());
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_FALSE(form->Workspace().dropZone->isHidden());
}

TEST_F(MainWindowOpenTest, AFailedOpenShowsTheMessageAndChangesNothing) {
    ShowSettled();
    // The explicit length takes in the literal's closing zero byte: 2 + 19 + 1 = 22.
    const QString broken = WriteBytes("broken.jpg", QByteArray("\xFF\xD8 this is no picture", 22));
    // Without a picture: the drop zone stays.
    chosen = broken;
    form->Opening().OpenDialog();
    ASSERT_TRUE(WaitForPictureLoad());
    EXPECT_EQ(messages, QStringList{"Failed to load image: " + broken});
    EXPECT_FALSE(form->Pictures().result);
    EXPECT_TRUE(form->Pictures().sourceFileName.isEmpty());
    EXPECT_FALSE(form->Workspace().dropZone->isHidden());
    EXPECT_FALSE(View().ResultSize());

    // With a picture: the picture, its file name, the view and the history stay.
    messages.clear();
    chosen = Write("good.png", Halves(120, 80, kRed, kBlue), "PNG");
    form->Opening().OpenDialog();
    ASSERT_TRUE(WaitForPictureLoad());
    ASSERT_TRUE(form->Pictures().result);
    // The last effect and the zoom are moved off the values a fresh open gives, so a failed open
    // that reset either would be noticed.
    SetLastEffect(303, 1, 2, 3, 4, 5);
    form->Workspace().canvas->ZoomIn();
    const SharedPicture picture = form->Pictures().result;
    const double zoom = View().FZoomFactor;
    const QPointF pan = View().FPanOffset;
    chosen = broken;
    form->Opening().OpenDialog();
    ASSERT_TRUE(WaitForPictureLoad());
    EXPECT_EQ(messages, QStringList{"Failed to load image: " + broken});
    // The same shared picture must still be there, in the window as source and result and in the
    // canvas; an equal copy would not pass.
    EXPECT_EQ(form->Pictures().result, picture);
    EXPECT_EQ(form->Pictures().source, picture);
    EXPECT_EQ(form->Workspace().canvas->ResultPicture(), picture);
    EXPECT_EQ(form->Pictures().sourceFileName, files.filePath("good.png"));
    EXPECT_EQ(LastEffectNumber(), 303);
    EXPECT_EQ(View().FZoomFactor, zoom);
    EXPECT_EQ(View().FPanOffset, pan);
    EXPECT_TRUE(form->Workspace().dropZone->isHidden());
    // The single entry is the one for good.png; neither failed open adds any.
    EXPECT_EQ(HistoryCount(), 1);
    // Leaves no effect remembered behind this test.
    SetLastEffect(-1, 0, 0, 0, 0, 0);
}

TEST_F(MainWindowOpenTest, ASuccessfulOpenForgetsTheLastEffectAndEndsSplitView) {
    ShowSettled();
    chosen = Write("one.png", Halves(100, 100, kRed, kBlue), "PNG");
    form->Opening().OpenDialog();
    ASSERT_TRUE(WaitForPictureLoad());
    // Split view is switched on and checked first; otherwise its absence after the second open
    // would prove nothing.
    form->Stage().ToggleSplitView();
    ASSERT_TRUE(View().SplitView());
    SetLastEffect(303, 1, 2, 3, 4, 5);
    chosen = Write("two.png", Halves(80, 60, kBlue, kRed), "PNG");
    form->Opening().OpenDialog();
    ASSERT_TRUE(WaitForPictureLoad());
    EXPECT_EQ(LastEffectNumber(), -1);
    EXPECT_FALSE(View().SplitView());
    EXPECT_TRUE(form->Workspace().splitter->isHidden());
    EXPECT_EQ(View().ResultSize(), QSize(80, 60));
}

TEST_F(MainWindowOpenTest, TheDefaultImageButtonShowsTheBuiltInPictureFitted) {
    // Made before the window is shown, since the button takes its picture from the repository.
    CreateRepository();
    ShowSettled();
    chosen = Write("before.png", Halves(50, 50, kRed, kRed), "PNG");
    form->Opening().OpenDialog();
    ASSERT_TRUE(WaitForPictureLoad());
    ASSERT_EQ(form->Pictures().sourceFileName, chosen);

    form->Runs().currentEffectNumber = 300;
    form->Left().defaultImageButton->click();
    EXPECT_EQ(form->Pictures().sourceFileName, chosen);  // nothing while an effect runs
    form->Runs().currentEffectNumber = -1;

    form->Left().defaultImageButton->click();
    const SharedPicture builtIn = Repository()->DefaultImage.Get();
    ASSERT_TRUE(builtIn);
    // The window shows the repository's own shared picture and not a copy. It is there as soon as
    // the click returns, so no load is waited for.
    EXPECT_EQ(form->Pictures().result, builtIn);
    EXPECT_EQ(form->Pictures().source, builtIn);
    EXPECT_TRUE(form->Pictures().sourceFileName.isEmpty());
    EXPECT_TRUE(messages.isEmpty());
    // One entry for before.png and one for the built-in picture; the click during the effect added
    // none.
    EXPECT_EQ(HistoryCount(), 2);
    // Fitted: inside the visible canvas, touching it on one axis, centred on both.
    const QRectF r = View().ImageScreenRect();
    const QSizeF vp = View().ViewportSize();
    // Which axis touches depends on the proportions of picture and canvas, so either may match.
    // The two checks that follow keep the other axis from sticking out.
    EXPECT_TRUE(std::abs(r.width() - vp.width()) < 1e-6 || std::abs(r.height() - vp.height()) < 1e-6);
    EXPECT_LE(r.width(), vp.width() + 1e-6);
    EXPECT_LE(r.height(), vp.height() + 1e-6);
    EXPECT_NEAR(r.center().x(), vp.width() / 2, 1e-6);
    EXPECT_NEAR(r.center().y(), vp.height() / 2, 1e-6);
    // The offset is 110 here, against 100 for a picture opened from a file, and the halves are
    // whole-number divisions.
    EXPECT_EQ(form->Preview().start, QPoint(builtIn->width() / 2 - 110, builtIn->height() / 2 - 110));
}

} // namespace
} // namespace tq
