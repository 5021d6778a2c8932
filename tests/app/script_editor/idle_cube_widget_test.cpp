// The idle cube over the real main window's script editor: it runs only while the
// editor is shown, idle and active, and stops for a script run, a batch and closing.
#include "app/batch/batch_run.h"
#include "app/script_editor/idle_cube_widget.h"
#include "app/script_editor/script_editor_window.h"

#include "engine/effect_dispatch.h"
#include "main_window_test_support.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTimer>

namespace tq {
namespace {

class IdleCubeWidgetTest : public testing::MainWindowTest {
protected:
    ScriptEditorWindow& Editor() { return form->ScriptEditor(); }
    IdleCubeWidget& Cube() { return *Editor().cube; }
    // Shows the editor as the active window and serves its deferred start.
    void ShowActive() {
        ShowSettled();
        Editor().ShowEditor();
        Editor().activateWindow();
        QApplication::setActiveWindow(&Editor());
        ServeUntil([&] { return Editor().isActiveWindow() && Cube().Running(); }, 2000);
    }
    // Serves the event loop for `ticks` frames of the cube (a bound, not a timing check).
    bool ServeTicks(int ticks) {
        int seen = 0;
        const auto connection = QObject::connect(Cube().timer, &QTimer::timeout, [&] { ++seen; });
        const bool served = ServeUntil([&] { return seen >= ticks; });
        QObject::disconnect(connection);
        return served;
    }
};

TEST_F(IdleCubeWidgetTest, RunsWhileTheEditorIsShownIdleAndActive) {
    EXPECT_FALSE(Cube().Running());  // hidden editor
    ShowActive();
    ASSERT_TRUE(Editor().isActiveWindow());
    EXPECT_TRUE(Cube().Running());
    EXPECT_EQ(Cube().timer->interval(), 50);
    EXPECT_EQ(Cube().size(), QSize(160, 160));
    EXPECT_EQ(Cube().parentWidget(), Editor().script);
    EXPECT_TRUE(Cube().testAttribute(Qt::WA_TransparentForMouseEvents));
    ASSERT_TRUE(ServeTicks(3));
    EXPECT_TRUE(Cube().isVisible());
    const double turned = Cube().Model().Phases().RotY;
    EXPECT_GT(turned, 0);
    // It drifts within the part of the text the box leaves free.
    const QRect text = Editor().script->rect();
    EXPECT_GE(Cube().x(), 0);
    EXPECT_LE(Cube().x(), text.width() - 160);
    EXPECT_GE(Cube().y(), 0);
    EXPECT_LE(Cube().y(), text.height() - 160);

    // Another window active: the cube hides at the next tick, the timer goes on.
    QApplication::setActiveWindow(form.get());
    EXPECT_FALSE(Editor().isActiveWindow());
    {
        ASSERT_TRUE(ServeTicks(2));
        EXPECT_FALSE(Cube().isVisible());
        EXPECT_TRUE(Cube().Running());
        EXPECT_EQ(Cube().Model().Phases().RotY, turned + 0);  // no frame advanced
        QApplication::setActiveWindow(&Editor());
        ASSERT_TRUE(ServeTicks(2));
        EXPECT_TRUE(Cube().isVisible());
    }

    // Closing stops it; a start while closed does nothing; showing starts it again.
    Editor().CloseEditor();
    EXPECT_FALSE(Cube().Running());
    EXPECT_FALSE(Cube().isVisible());
    Editor().StartCubeAnimation();
    EXPECT_FALSE(Cube().Running());
    ShowActive();
    EXPECT_TRUE(Cube().Running());
}

TEST_F(IdleCubeWidgetTest, AScriptRunStopsItAndItsEndStartsItAgain) {
    ASSERT_TRUE(OpenFilledPicture(30, 20, Qt::white));
    ShowActive();
    ASSERT_TRUE(Cube().Running());
    Editor().script->setPlainText("RESIZE 50% 50%\nSWAP");
    Editor().Run();
    ASSERT_TRUE(Editor().Running());
    EXPECT_FALSE(Cube().Running());
    EXPECT_FALSE(Cube().isVisible());
    Editor().StartCubeAnimation();  // not while a script runs
    EXPECT_FALSE(Cube().Running());
    ASSERT_TRUE(ServeUntil([&] { return !Editor().Running(); }, 60000));
    ServeUntilPoolIdle();
    EXPECT_TRUE(Cube().Running());
}

TEST_F(IdleCubeWidgetTest, ABatchStopsItUntilItEnds) {
    SetTestEffectProc(401, [](const SharedPicture&, QImage& dest, int, int, int, int, int, bool) {
        dest.fill(Qt::blue);
    });
    form->Selection().selectedEffectNumber = 401;
    ShowActive();
    ASSERT_TRUE(Cube().Running());
    QImage picture(24, 16, QImage::Format_RGB32);
    picture.fill(Qt::red);
    const QString file = pictureDir.filePath("one.png");
    ASSERT_TRUE(picture.save(file));
    bool stoppedAtStart = false, ended = false;
    QObject::connect(&form->Batch(), &BatchRun::started, [&] { stoppedAtStart = !Cube().Running(); });
    QObject::connect(&form->Batch(), &BatchRun::finished, [&] { ended = true; });
    ASSERT_TRUE(form->Batch().Start({{file}, pictureDir.path(), false, {}}));
    EXPECT_FALSE(Cube().Running());
    Editor().StartCubeAnimation();  // not while the batch runs
    EXPECT_FALSE(Cube().Running());
    ASSERT_TRUE(ServeUntil([&] { return ended; }, 60000));
    ServeUntilPoolIdle();
    EXPECT_TRUE(stoppedAtStart);
    EXPECT_EQ(Cube().Running(), Editor().isVisible());
    SetTestEffectProc(401, nullptr);
}

// The program's error box for an exception that escaped an event handler stops the
// cube first.
TEST_F(IdleCubeWidgetTest, AnEscapedErrorStopsItBeforeItsBox) {
    QStringList shown;
    bool runningAtBox = true;
    const QPointer<IdleCubeWidget> cube(&Cube());
    const ErrorBox box = StoppingCubeFirst(Cube(), [&](const QString& className, const QString& message) {
        runningAtBox = cube && (cube->Running() || cube->isVisible());
        shown << className + ": " + message;
    });
    ShowActive();
    ASSERT_TRUE(Cube().Running());
    box("std::runtime_error", "broken");
    EXPECT_FALSE(Cube().Running());
    EXPECT_FALSE(runningAtBox);
    EXPECT_EQ(shown, QStringList{"std::runtime_error: broken"});
    // Once the window is gone only the box is left.
    form.reset();
    box("std::logic_error", "later");
    EXPECT_EQ(shown.size(), 2);
}

} // namespace
} // namespace tq
