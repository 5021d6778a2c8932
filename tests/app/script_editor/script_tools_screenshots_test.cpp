// Screenshots of the script editor's tools in both themes, for review: the script list
// with an example loaded and its drop-down open, the Insert panel after a few inserts,
// and the idle cube over the text. Only run on request (TM_SHOT_OUT names the folder).
#include "app/script_editor/idle_cube_widget.h"
#include "app/script_editor/script_editor_window.h"
#include "app/script_editor/script_insert_panel.h"
#include "app/script_editor/script_list_bar.h"
#include "app/window_language.h"
#include "script_editor_shots.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

namespace tq {
namespace {

class ScriptToolsScreenshots : public testing::ScriptEditorShots {
protected:
    void SetUp() override {
        ScriptEditorShots::SetUp();
        if (IsSkipped()) return;
        OpenCoffee();
    }
    // The cube a few seconds into its drift, drawn over the text.
    void CubeFrames(int frames) {
        IdleCubeWidget& cube = *form->ScriptEditor().cube;
        IdleCubePhases p;
        p.PosX = 0.3;
        p.PosY = 0.2;
        p.RotY = 0.1;
        p.RotX = 0.05;
        p.Color = 0.4;
        cube.Model().SetPhases(p);
        int seen = 0;
        const auto connection = QObject::connect(cube.timer, &QTimer::timeout, [&] { ++seen; });
        ServeUntil([&] { return seen >= frames; }, 3000);
        QObject::disconnect(connection);
    }
};

TEST_P(ScriptToolsScreenshots, ListInsertAndCube) {
    ScriptEditorWindow& editor = form->ScriptEditor();
    editor.ShowEditor();
    editor.activateWindow();
    QApplication::setActiveWindow(&editor);
    ServeUntil([&] { return editor.cube->Running(); }, 2000);
    QComboBox& list = *editor.listBar->combo;
    list.setCurrentIndex(list.findText("Comic book"));
    CubeFrames(4);
    Settle();
    ASSERT_TRUE(editor.grab().toImage().save(File("script_tools_example")));

    // The drop-down of the list, taken from the screen (it is a window of its own).
    // The editor at the top of the screen, so that the list drops down below it.
    const QPoint place = editor.pos();
    editor.move(place.x(), 0);
    list.showPopup();
    Settle();
    const QRect area(editor.mapToGlobal(QPoint(0, 300)), QSize(editor.width(), editor.height() - 300 + 200));
    QPixmap screen = QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
    ASSERT_TRUE(screen.save(File("script_tools_list_open")));
    list.hidePopup();
    editor.move(place);

    // A few inserts at the end of the text, the panel scrolled to its last buttons.
    QTextCursor end = editor.script->textCursor();
    end.movePosition(QTextCursor::End);
    editor.script->setTextCursor(end);
    for (const char* name : {"BtnInsEffect", "BtnInsTexture", "BtnInsFrame", "BtnInsText", "BtnInsFont"})
        editor.insertPanel->Button(name)->click();
    editor.insertPanel->scroll->verticalScrollBar()->setValue(editor.insertPanel->scroll->verticalScrollBar()->maximum());
    editor.script->verticalScrollBar()->setValue(editor.script->verticalScrollBar()->maximum());
    CubeFrames(2);
    Settle();
    ASSERT_TRUE(editor.grab().toImage().save(File("script_tools_inserted")));
}

// The editor in two languages with long words, for the fit of its texts.
TEST_P(ScriptToolsScreenshots, LongLanguages) {
    ScriptEditorWindow& editor = form->ScriptEditor();
    for (const char* code : {"de", "ru"}) {
        form->Language().Switch(QString::fromLatin1(code));
        editor.ShowEditor();
        QComboBox& list = *editor.listBar->combo;
        list.setCurrentIndex(list.findText("Comic book"));
        Settle();
        ASSERT_TRUE(editor.grab().toImage().save(File(QStringLiteral("script_tools_") + code)));
        editor.CloseEditor();
    }
    form->Language().Switch(QStringLiteral("en"));
}

INSTANTIATE_TEST_SUITE_P(Themes, ScriptToolsScreenshots, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Light" : "Dark"; });

} // namespace
} // namespace tq
