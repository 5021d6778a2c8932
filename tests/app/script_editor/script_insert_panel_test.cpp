// The script editor's Insert buttons over the real main window: where their lines go
// and what they write from the window's settings.
#include "app/script_editor/script_editor_window.h"
#include "app/script_editor/script_insert_panel.h"

#include "main_window_test_support.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTextBlock>

namespace tq {
namespace {

// Drives the Insert buttons by clicking them in the real editor and comparing the script's whole
// text afterwards. A test puts text and caret in place with Text, presses a button by its object
// name with Click, then reads the result through Now and CaretLine. Buttons that write settings
// take them from the window's own state, so those tests change that state before the click. The
// picture dialog is replaced by a stub that records its request in dialogs and answers with
// chosen.
class ScriptInsertPanelTest : public testing::MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        // The lambda reads chosen when the dialog is asked for, so a test can set it after SetUp.
        // Left empty, it stands for a cancelled dialog.
        form->UserPrompts().openFileDialog = [this](const QString& title, const QString& filter) {
            dialogs << title + " | " + filter;
            return chosen;
        };
        Editor().ShowEditor();
    }
    ScriptEditorWindow& Editor() { return form->ScriptEditor(); }
    ScriptInsertPanel& Panel() { return *Editor().insertPanel; }
    // The text with the caret on line `line`.
    void Text(const QString& text, int line) {
        Editor().script->setPlainText(text);
        // The caret is set after the text because setPlainText moves it to the start. Block
        // numbers count from 0, and the caret lands at the start of that line.
        Editor().script->setTextCursor(QTextCursor(Editor().script->document()->findBlockByNumber(line)));
    }
    void Click(const char* name) {
        QPushButton* button = Panel().Button(name);
        // A failed assertion leaves only this helper, so the null button is not clicked but the
        // calling test carries on.
        ASSERT_NE(button, nullptr) << name;
        button->click();
    }
    QString Now() { return Editor().script->toPlainText(); }
    int CaretLine() { return Editor().script->textCursor().blockNumber(); }

    QStringList dialogs;
    QString chosen;
};

TEST_F(ScriptInsertPanelTest, ButtonsAsLaidOut) {
    EXPECT_EQ(Panel().width(), 220);
    EXPECT_EQ(Panel().title->text(), "Insert command");
    const struct {
        const char* name;
        const char* caption;
        const char* hint;
        int y;
    } cases[] = {{"BtnInsEffect", "Effect (current)", "EFFECT <id> <P1> <P2> <P3> <P4> <P5>", 22},
                 {"BtnInsNoClear", "Do not clear", "NOCLEAR", 294},
                 {"BtnInsFont", "Font", "FONT <name> <size> [<style>] [<color>]", 542}};
    for (const auto& c : cases) {
        QPushButton* button = Panel().Button(c.name);
        ASSERT_NE(button, nullptr) << c.name;
        EXPECT_EQ(button->text(), c.caption);
        EXPECT_EQ(button->toolTip(), c.hint);
        EXPECT_EQ(button->geometry(), QRect(5, c.y, 200, 28)) << c.name;
    }
    int buttons = 0;
    // findChildren searches the whole tree below the scrolled widget and the sum takes only
    // enabled buttons, so adding, removing or disabling one changes the total.
    for (QPushButton* b : Panel().scroll->widget()->findChildren<QPushButton*>()) buttons += b->isEnabled();
    EXPECT_EQ(buttons, 15);
}

TEST_F(ScriptInsertPanelTest, LinesGoOnABlankLineOrBelowTheCaretLine) {
    Text("RESET\n\nSWAP", 1);
    Click("BtnInsSave");
    EXPECT_EQ(Now(), "RESET\nSAVE myslot\nSWAP");
    EXPECT_EQ(CaretLine(), 1);
    EXPECT_TRUE(Editor().script->textCursor().atBlockEnd());

    Text("RESET\nSWAP", 0);
    Click("BtnInsSave");
    Click("BtnInsLoad");  // one below the other
    EXPECT_EQ(Now(), "RESET\nSAVE myslot\nLOAD myslot\nSWAP");
    EXPECT_EQ(CaretLine(), 2);
    // One insert is one step of the undo.
    Editor().script->undo();
    EXPECT_EQ(Now(), "RESET\nSAVE myslot\nSWAP");

    // An empty document still has one blank line, so the command fills it and no newline comes
    // before it.
    Text("", 0);
    Click("BtnInsFont");
    EXPECT_EQ(Now(), "FONT Arial 48 bold #FFFFFFFF");
    const std::pair<const char*, const char*> fixed[] = {
        {"BtnInsBlend", "BLEND myslot 50 normal"}, {"BtnInsSwap", "SWAP"}, {"BtnInsReset", "RESET"},
        {"BtnInsClear", "CLEAR"}, {"BtnInsNoClear", "NOCLEAR"}, {"BtnInsResize", "RESIZE 1920 1080"},
        {"BtnInsText", "TEXT 50% 50% \"Tintoramique\""}};
    for (const auto& [name, line] : fixed) {
        Text("RESET", 0);
        Click(name);
        EXPECT_EQ(Now(), QStringLiteral("RESET\n") + line) << name;
    }
}

TEST_F(ScriptInsertPanelTest, EffectTextureAndFramesWriteTheWindowsSettings) {
    form->Selection().selectedEffectNumber = 404;
    // The expected line is built from the panel's present values, so the test does not depend on
    // the effect's defaults.
    const std::array<int, 5> p = form->ParamPanel().Values();
    const QString effectLine = QStringLiteral("EFFECT 404 %1 %2 %3 %4 %5").arg(p[0]).arg(p[1]).arg(p[2]).arg(p[3]).arg(p[4]);
    // With a LUT chosen, the effect button writes two lines, the LUT first. The path holds a
    // space, which shows that it is quoted, and the caret ends on the second inserted line, number
    // 2.
    form->Colours().SetLutChoice("warm", "TITLE \"x\"\n", "/home/me/My LUTs/warm.cube");
    Text("RESET", 0);
    Click("BtnInsEffect");
    EXPECT_EQ(Now(), "RESET\nLUT_FILE \"/home/me/My LUTs/warm.cube\"\n" + effectLine);
    EXPECT_EQ(CaretLine(), 2);

    PanelChoices& c = form->Choices();
    c.textureSettingsValid = true;
    c.textureStrength = 30;
    c.textureScale = 1.25;
    c.textureNumber = 2;
    c.frameSettingsValid = true;
    c.frameSize = 20;
    c.frameNumber = 3;
    c.frameColor = 0xFFF5F0E6u;
    Text("", 0);
    Click("BtnInsTexture");
    // A whole scale is written as 1, without decimals, while 1.25 keeps both of its own.
    c.textureScale = 1;
    Click("BtnInsTexture");
    Click("BtnInsFrame");
    // The brush frame shares size and colour with the plain frame, but writes the word
    // brushstrokes where the other writes #3.
    Click("BtnInsBrushFrame");
    EXPECT_EQ(Now(), "TEXTURE #2 30 1.25\nTEXTURE #2 30 1\nFRAME #3 20 #FFF5F0E6\nFRAME brushstrokes 20 #FFF5F0E6");

    // Never applied: the bare commands.
    c.ResetFrameAndTexture();
    Text("", 0);
    Click("BtnInsTexture");
    Click("BtnInsFrame");
    Click("BtnInsBrushFrame");
    // Without applied settings only the brush frame still carries a number, its fixed 60.
    EXPECT_EQ(Now(), "TEXTURE\nFRAME\nFRAME brushstrokes 60");
}

TEST_F(ScriptInsertPanelTest, WatermarkAsksForAPictureAndACancelInsertsNothing) {
    Text("RESET", 0);
    Click("BtnInsWatermark");
    // The dialog was asked for even though chosen is empty, so the unchanged text below comes from
    // the cancel and not from a click that did nothing.
    EXPECT_EQ(dialogs, QStringList{"Select image file | Image files|*.png;*.jpg;*.jpeg;*.bmp;*.webp|All files|*.*"});
    EXPECT_EQ(Now(), "RESET");
    chosen = "/logos/my logo.png";
    Click("BtnInsWatermark");
    EXPECT_EQ(Now(), "RESET\nWATERMARK 99% 99% \"/logos/my logo.png\" alpha=100%");
}

TEST_F(ScriptInsertPanelTest, NothingIsInsertedWhileAScriptRuns) {
    ASSERT_TRUE(OpenFilledPicture(30, 20, Qt::white));
    Text("RESIZE 50% 50%\nSWAP", 0);
    Editor().Run();
    // Without this check the test could pass for the wrong reason, with the click landing after
    // the run had ended.
    ASSERT_TRUE(Editor().Running());
    Click("BtnInsSave");
    EXPECT_EQ(Now(), "RESIZE 50% 50%\nSWAP");
    // The run and the pool's work are brought to an end here, so nothing started by this test is
    // still going when the fixture is torn down.
    ASSERT_TRUE(ServeUntil([&] { return !Editor().Running(); }, 60000));
    ServeUntilPoolIdle();
}

} // namespace
} // namespace tq
