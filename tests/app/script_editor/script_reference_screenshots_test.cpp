// Screenshots of the script editor's reference panel (at the top, and after a jump from
// the quick index) and of the script text's context menu, in both themes, for review.
// Only run on request (TM_SHOT_OUT names the folder); skipped otherwise.
#include "app/script_editor/script_editor_context_menu.h"
#include "app/script_editor/script_editor_window.h"
#include "app/script_editor/script_reference_panel.h"
#include "script_editor_shots.h"

#include <QDir>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScreen>
#include <QToolButton>

namespace tq {
namespace {

class ScriptReferenceScreenshots : public testing::ScriptEditorShots {
protected:
    void SetUp() override {
        ScriptEditorShots::SetUp();
        if (IsSkipped()) return;
        Editor().ShowEditor();
        Settle();
    }
    ScriptEditorWindow& Editor() { return form->ScriptEditor(); }
};

TEST_P(ScriptReferenceScreenshots, ReferencePanel) {
    Editor().helpIcon->click();
    Settle();
    ASSERT_TRUE(Editor().grab().toImage().save(File("script_reference_top")));
    ScriptReferencePanel& panel = *Editor().reference;
    const int text = int(ScriptReferenceBuilder::IndexWords().indexOf("TEXT"));
    const QPoint at = panel.HotspotRect(text).center();
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), panel.text->viewport()->mapToGlobal(QPointF(at)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(panel.text->viewport(), &press);
    Settle();
    ASSERT_TRUE(Editor().grab().toImage().save(File("script_reference_text")));
}

// The menu is a window of its own: drawn onto the editor's picture where it opened.
TEST_P(ScriptReferenceScreenshots, ContextMenu) {
    // The editor's right edge on the (narrow) test screen: the menu is placed by the
    // editor's rule only.
    const QRect screen = Editor().screen()->geometry();
    Editor().move(screen.right() + 1 - Editor().width(), screen.top());
    Settle();
    ScriptEditorContextMenu& menu = *Editor().contextMenu;
    menu.ShowAt(QPoint(Editor().width() - 40, 300));
    menu.setActiveAction(menu.copyAction);
    Settle();
    QImage shot = Editor().grab().toImage();
    const QImage drawn = menu.grab().toImage();
    {
        QPainter p(&shot);
        p.drawImage(Editor().mapFromGlobal(menu.pos()), drawn);
    }
    menu.hide();
    ASSERT_TRUE(shot.save(File("script_context_menu")));
}

INSTANTIATE_TEST_SUITE_P(Themes, ScriptReferenceScreenshots, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Light" : "Dark"; });

} // namespace
} // namespace tq
