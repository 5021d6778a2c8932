// A screenshot of the open dialog shown for the test photographs, for review: the
// pictures are listed, the README beside them is not. Taken from the screen of a
// virtual X display; only run by scripts/dialog_screenshots.sh (TM_SHOT_OUT names the
// folder), skipped otherwise.
#include "main_window_test_support.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QGuiApplication>
#include <QListView>
#include <QScreen>
#include <QToolButton>
#include <QWindow>

namespace tq {
namespace {

class OpenDialogScreenshot : public testing::MainWindowTest {
protected:
    void SetUp() override {
        out = qEnvironmentVariable("TM_SHOT_OUT");
        // Decided before the base SetUp, so a skipped run does not build the main window. Reading
        // the screen back needs the xcb platform as well as the output folder.
        if (out.isEmpty() || QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "screenshots only on request (scripts/dialog_screenshots.sh)";
        MainWindowTest::SetUp();
        ShowSettled();
    }
    QString out;
};

TEST_F(OpenDialogScreenshot, ThePhotographsFolder) {
    const QString photos = QStringLiteral(TM_TESTDATA_DIR "/photos");
    bool shot = false;
    QStringList listed;
    // The click on the open button returns after the dialog has closed, so the work is done from a
    // timer that ticks inside the dialog's event loop. Its handler may use the locals by reference
    // because the test is still waiting in that click.
    auto* poll = new QTimer;
    poll->setInterval(20);
    QObject::connect(poll, &QTimer::timeout, poll, [&, poll] {
        QFileDialog* dialog = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible()) dialog = d;
        if (!dialog) return;
        // Stopped before anything below serves events, or another tick would enter this handler
        // again.
        poll->stop();
        poll->deleteLater();
        dialog->setDirectory(photos);
        auto* view = dialog->findChild<QListView*>(QStringLiteral("listView"));
        ASSERT_NE(view, nullptr);
        // The file model reads the folder in the background, so the rows arrive some time after
        // setDirectory.
        ServeUntil([&] { return view->model()->rowCount(view->rootIndex()) >= 5; });
        ServeUntil([&] { return dialog->windowHandle() && dialog->windowHandle()->isExposed(); });
        // Up to about 300 ms for the dialog to finish painting before the screen is read.
        for (int i = 0; i < 30; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        for (int row = 0; row < view->model()->rowCount(view->rootIndex()); ++row)
            listed << view->model()->index(row, 0, view->rootIndex()).data().toString();
        const QRect r = dialog->frameGeometry();
        // Window 0 is the whole screen; cutting out the frame geometry keeps the title bar in the
        // picture.
        const QPixmap pixels = QGuiApplication::primaryScreen()->grabWindow(0, r.x(), r.y(), r.width(), r.height());
        shot = pixels.save(QDir(out).filePath(QStringLiteral("open_dialog_photos.png")));
        // Closing the dialog lets the click below return.
        dialog->reject();
    });
    poll->start();
    form->Bar().openButton->click();
    EXPECT_TRUE(shot);
    // Sorted, so that the order in the view does not matter.
    listed.sort();
    EXPECT_EQ(listed, (QStringList{"astronaut.png", "camera.png", "chelsea.png", "coffee.png", "page.png"}));
}

} // namespace
} // namespace tq
