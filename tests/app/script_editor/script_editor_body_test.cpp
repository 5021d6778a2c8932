// The script editor's body on a desktop without a compositor (the offscreen platform of
// the tests, a bare X server): opaque, cut to the rounded panel it shows; with one:
// translucent corners around the panel.
#include "app/script_editor/script_editor_window.h"

#include "app/shell/window_compositing.h"
#include "main_window_test_support.h"

#include <QGuiApplication>
#include <QPlainTextEdit>

namespace tq {
namespace {

using testing::MainWindowTest;

TEST_F(MainWindowTest, TheScriptEditorIsOpaqueWithoutACompositor) {
    ASSERT_EQ(QGuiApplication::platformName(), "offscreen");
    EXPECT_FALSE(CompositorRunning());
    ShowSettled();
    ASSERT_TRUE(OpenFilledPicture(60, 40, Qt::white));
    ScriptEditorWindow& editor = form->ScriptEditor();
    editor.ShowEditor();
    ASSERT_TRUE(editor.isVisible());
    EXPECT_FALSE(editor.testAttribute(Qt::WA_TranslucentBackground));
    // Cut to the body: its centre and edges inside, the window's corners and the
    // shadow's margin outside, the rounded corner's tip too.
    const QRect body = editor.body->geometry();
    const QRegion shape = editor.mask();
    EXPECT_TRUE(shape.contains(body.center()));
    EXPECT_TRUE(shape.contains(QPoint(body.center().x(), body.top() + 1)));
    EXPECT_FALSE(shape.contains(QPoint(2, 2)));
    EXPECT_FALSE(shape.contains(QPoint(body.right() + 4, body.center().y())));
    EXPECT_FALSE(shape.contains(body.topLeft() + QPoint(1, 1)));
    // Every pixel of the shape is opaque, the body's colour at its edge.
    const QImage drawn = editor.grab().toImage();
    const QPoint edge(body.center().x(), body.top() + 1);
    EXPECT_EQ(qAlpha(drawn.pixel(edge)), 255);
    EXPECT_EQ(qAlpha(drawn.pixel(body.left() + 2, body.center().y())), 255);

    // While a script runs the mini mode's shape is the mini panel's; back to the body after.
    editor.script->setPlainText(QStringLiteral("SWAP"));
    editor.Run();
    ASSERT_TRUE(editor.MiniMode());
    const QRect mini = editor.miniPanel->geometry();
    EXPECT_TRUE(editor.mask().contains(mini.center()));
    EXPECT_FALSE(editor.mask().contains(QPoint(2, 2)));
    EXPECT_FALSE(editor.mask().contains(QPoint(mini.right() + 3, mini.center().y())));
    ASSERT_TRUE(ServeUntil([&] { return !editor.Running() && !form->Runs().IsBackgroundWorkRunning(); }));
    EXPECT_FALSE(editor.MiniMode());
    EXPECT_EQ(editor.mask(), shape);
    editor.hide();
}

TEST_F(MainWindowTest, TheScriptEditorIsTranslucentWithACompositor) {
    SetCompositorRunningForTesting(1);
    ScriptEditorWindow editor(form.get(), form->Scripts(), form->Runs(), form->UserPrompts());
    SetCompositorRunningForTesting(-1);
    EXPECT_TRUE(editor.testAttribute(Qt::WA_TranslucentBackground));
    editor.resize(editor.size() + QSize(1, 1));
    EXPECT_TRUE(editor.mask().isEmpty());
}

} // namespace
} // namespace tq
