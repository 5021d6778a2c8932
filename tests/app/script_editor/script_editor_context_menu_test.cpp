// The script text's context menu over the real main window: opened by a right click,
// kept inside the editor at its bottom edge (and its right one where the text reaches it), closed by another click, its
// four commands, and its colours in both themes.
#include "app/script_editor/script_editor_context_menu.h"

#include "app/script_editor/script_editor_window.h"
#include "main_window_test_support.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScreen>

#include <algorithm>

namespace tq {
namespace {

class ScriptEditorContextMenuTest : public testing::MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        form->resize(1400, 900);
        ShowSettled();
        Editor().ShowEditor();
        // The editor's right and bottom edges on the screen (the test screen is narrower
        // than the editor), so that the menu's place follows the editor's rule alone.
        const QRect screen = Editor().screen()->geometry();
        Editor().move(screen.right() + 1 - Editor().width(), screen.top());
        QCoreApplication::processEvents();
    }
    void TearDown() override {
        Menu().hide();
        MainWindowTest::TearDown();
    }
    ScriptEditorWindow& Editor() { return form->ScriptEditor(); }
    ScriptEditorContextMenu& Menu() { return *Editor().contextMenu; }
    QWidget* Viewport() { return Editor().script->viewport(); }
    // A right click at `inEditor` (editor coordinates) in the script text.
    void RightClick(QPoint inEditor) {
        const QPoint at = Viewport()->mapFrom(&Editor(), inEditor);
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), Viewport()->mapToGlobal(QPointF(at)),
                          Qt::RightButton, Qt::RightButton, Qt::NoModifier);
        QCoreApplication::sendEvent(Viewport(), &press);
        QContextMenuEvent menu(QContextMenuEvent::Mouse, at, Viewport()->mapToGlobal(at));
        QCoreApplication::sendEvent(Viewport(), &menu);
        QCoreApplication::processEvents();
    }
    // The menu's place in editor coordinates.
    QRect MenuInEditor() { return QRect(Editor().mapFromGlobal(Menu().pos()), Menu().size()); }
};

TEST_F(ScriptEditorContextMenuTest, OpensAtThePressPointAndStaysInsideTheEditor) {
    const QRect script(Editor().script->mapTo(&Editor(), QPoint(0, 0)), Editor().script->size());
    const QRect screen = Editor().screen()->geometry();
    ASSERT_EQ(Editor().geometry().right(), screen.right());
    ASSERT_LE(Editor().geometry().bottom(), screen.bottom());
    const int w = Editor().width(), h = Editor().height();
    struct Case {
        const char* where;
        QPoint press;
        QPoint expected;  // the menu's top left in the editor
    };
    const QPoint mid = script.center();
    const QPoint rightEdge(script.right() - 3, mid.y());
    const QPoint bottomRight(script.right() - 3, script.bottom() - 3);
    const Case cases[] = {
        {"middle", mid, mid},
        // The Insert panel sits right of the text, so a press at the text's right edge
        // may leave room for the menu; where it does not, the menu moves in.
        {"right edge", rightEdge, QPoint(std::min(rightEdge.x(), w - 172 - 2), mid.y())},
        {"bottom right", bottomRight, QPoint(std::min(bottomRight.x(), w - 172 - 2), h - 124 - 2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        RightClick(c.press);
        ASSERT_TRUE(Menu().isVisible());
        EXPECT_EQ(Menu().size(), QSize(172, 124));
        EXPECT_EQ(MenuInEditor().topLeft(), c.expected);
        EXPECT_TRUE(QRect(0, 0, w, h).contains(MenuInEditor()));
        Menu().hide();
    }
    // At the bottom edge the menu ends 2 pixels inside the window.
    RightClick(bottomRight);
    EXPECT_EQ(MenuInEditor().bottom() + 1, h - 2);
}

TEST_F(ScriptEditorContextMenuTest, AnotherClickInTheTextClosesIt) {
    RightClick(Editor().script->geometry().center());
    ASSERT_TRUE(Menu().isVisible());
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(10, 10), Viewport()->mapToGlobal(QPointF(10, 10)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(Viewport(), &press);
    EXPECT_FALSE(Menu().isVisible());
}

TEST_F(ScriptEditorContextMenuTest, CommandsActOnTheScriptText) {
    QPlainTextEdit* script = Editor().script;
    script->setPlainText("RESET\nSWAP");
    EXPECT_EQ(Menu().actions(), QList<QAction*>({Menu().cutAction, Menu().copyAction, Menu().pasteAction,
                                                 Menu().selectAllAction}));
    EXPECT_EQ(Menu().cutAction->text(), "Cut");
    EXPECT_EQ(Menu().copyAction->text(), "Copy");
    EXPECT_EQ(Menu().pasteAction->text(), "Paste");
    EXPECT_EQ(Menu().selectAllAction->text(), "Select all");

    Menu().selectAllAction->trigger();
    EXPECT_EQ(script->textCursor().selectedText(), QString("RESET") + QChar::ParagraphSeparator + "SWAP");
    Menu().copyAction->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "RESET\nSWAP");
    Menu().cutAction->trigger();
    EXPECT_EQ(script->toPlainText(), "");
    Menu().pasteAction->trigger();
    Menu().pasteAction->trigger();
    EXPECT_EQ(script->toPlainText(), "RESET\nSWAPRESET\nSWAP");
}

TEST_F(ScriptEditorContextMenuTest, DrawnInTheThemesColours) {
    struct Colors {
        QRgb background, border, hover;
    };
    const auto check = [&](Colors c) {
        RightClick(Editor().script->geometry().center());
        ASSERT_TRUE(Menu().isVisible());
        Menu().setActiveAction(Menu().copyAction);  // the row under the mouse
        QCoreApplication::processEvents();
        const QImage image = Menu().grab().toImage();
        const qreal dpr = image.devicePixelRatio();
        const auto at = [&](int x, int y) { return image.pixel(int(x * dpr), int(y * dpr)) | 0xFF000000u; };
        EXPECT_EQ(at(86, 0), c.border);
        EXPECT_EQ(at(86, 3), c.background);
        // Rows at (6, 6 + 28 i), 160 x 28: the hovered Copy row and the plain Cut row.
        EXPECT_EQ(at(160, 6 + 28 + 14), c.hover);
        EXPECT_EQ(at(160, 6 + 14), c.background);
        Menu().hide();
    };
    check({0xFF314158, 0xFF42526A, 0xFF3D506B});
    form->Commands().SwitchTheme();
    check({0xFFFFFFFF, 0xFFC8CDD6, 0xFFE9EEF6});
}

} // namespace
} // namespace tq
