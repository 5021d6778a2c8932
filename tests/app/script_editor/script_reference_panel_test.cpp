// The script editor's reference panel over the real main window: opening from the
// question mark, the quick index's jumps and pointer, the scroll-to-top arrow, closing,
// and the colours of both themes with the index still working after a switch.
#include "app/script_editor/script_reference_panel.h"

#include "app/script_editor/script_editor_window.h"
#include "main_window_test_support.h"

#include <QAbstractButton>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>
#include <QToolButton>

namespace tq {
namespace {

class ScriptReferencePanelTest : public testing::MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        form->resize(1400, 900);
        ShowSettled();
        Editor().ShowEditor();
        QCoreApplication::processEvents();
    }
    ScriptEditorWindow& Editor() { return form->ScriptEditor(); }
    ScriptReferencePanel& Panel() { return *Editor().reference; }
    QWidget* Viewport() { return Panel().text->viewport(); }
    // Opens the panel the way the user does.
    void OpenWithIcon() {
        Editor().helpIcon->click();
        QCoreApplication::processEvents();
    }
    int Word(const char* word) const {
        return int(ScriptReferenceBuilder::IndexWords().indexOf(QString::fromLatin1(word)));
    }
    void Press(QWidget* target, QPoint at, Qt::MouseButton button = Qt::LeftButton) {
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), target->mapToGlobal(QPointF(at)), button, button,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(target, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), target->mapToGlobal(QPointF(at)), button,
                            Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &release);
        QCoreApplication::processEvents();
    }
    void Move(QPoint at) {
        QMouseEvent move(QEvent::MouseMove, QPointF(at), Viewport()->mapToGlobal(QPointF(at)), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(Viewport(), &move);
    }
    // The line shown at the top of the text box.
    int TopLine() { return Panel().text->cursorForPosition(QPoint(4, 4)).blockNumber(); }
    QString Line(int n) { return Panel().text->document()->findBlockByNumber(n).text(); }
    // Colour and weight the highlighter gave the start of line `n`.
    QTextCharFormat LineFormat(int n) {
        const QTextBlock block = Panel().text->document()->findBlockByNumber(n);
        for (const QTextLayout::FormatRange& range : block.layout()->formats())
            if (range.start == 0) return range.format;
        return {};
    }
    int FindLine(const QString& text) {
        for (QTextBlock b = Panel().text->document()->firstBlock(); b.isValid(); b = b.next())
            if (b.text() == text) return b.blockNumber();
        return -1;
    }
};

TEST_F(ScriptReferencePanelTest, TheQuestionMarkOpensTheReferenceWithItsQuickIndex) {
    EXPECT_FALSE(Panel().isVisible());
    EXPECT_FALSE(Panel().Built());
    OpenWithIcon();
    ASSERT_TRUE(Panel().isVisible());
    ASSERT_TRUE(Panel().Built());
    // Placed over the editor at (195, 40), 614 x 672.
    EXPECT_EQ(QRect(Panel().mapTo(&Editor(), QPoint(0, 0)), Panel().size()), QRect(195, 40, 614, 672));
    const QPlainTextEdit* text = Panel().text;
    EXPECT_TRUE(text->isReadOnly());
    EXPECT_EQ(text->lineWrapMode(), QPlainTextEdit::NoWrap);
    EXPECT_EQ(Line(0), "TINTORAMIQUE SCRIPT REFERENCE");
    EXPECT_EQ(Line(3), "QUICK INDEX  (click a command to jump)");
    EXPECT_EQ(Line(8), "LOAD" + QString(10, ' ') + "LUT_EMBEDDED  LUT_FILE");
    EXPECT_EQ(TopLine(), 0);
    EXPECT_FALSE(Panel().scrollTopButton->isVisible());
    // The question mark closes it again, and opens it with the same text.
    Editor().helpIcon->click();
    EXPECT_FALSE(Panel().isVisible());
    OpenWithIcon();
    EXPECT_TRUE(Panel().isVisible());
    EXPECT_EQ(Panel().text->document()->blockCount(), Panel().Reference().Lines().size());
}

TEST_F(ScriptReferencePanelTest, IndexWordsJumpToTheirEntryOnTop) {
    OpenWithIcon();
    struct Case {
        const char* word;
        QString target;      // the line that comes on top
        QString below;       // and the line under it
    };
    const Case cases[] = {
        {"TEXT", "TEXT", "----"},  // the section heading, not a TEXTURE line
        {"FRAME", "FRAME [#N] [<margin> [<color>]]", QString()},
        {"TEXTURE", "TEXTURE", "-------"},
        {"CONTOUR", "CONTOUR ON [<#RRGGBB>] | CONTOUR OFF", QString()},
        {"RESET", "RESET", QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        Panel().ScrollToTop();
        QCoreApplication::processEvents();
        const QRect spot = Panel().HotspotRect(Word(c.word));
        ASSERT_FALSE(spot.isEmpty());
        Press(Viewport(), spot.center());
        const int top = TopLine();
        EXPECT_EQ(Line(top), c.target);
        if (!c.below.isEmpty()) {
            EXPECT_EQ(Line(top + 1), c.below);
        }
        // The first entry after the index, never the closing example's lines.
        EXPECT_EQ(top, FindLine(c.target));
        EXPECT_EQ(Panel().text->textCursor().blockNumber(), top);
        EXPECT_EQ(Panel().text->textCursor().positionInBlock(), 0);
    }
}

TEST_F(ScriptReferencePanelTest, PointerShowsOverIndexWordsOnly) {
    OpenWithIcon();
    const QRect text = Panel().HotspotRect(Word("TEXT"));
    ASSERT_FALSE(text.isEmpty());
    Move(text.center());
    EXPECT_EQ(Viewport()->cursor().shape(), Qt::PointingHandCursor);
    // Between two words of a row, and on the index's title line above the rows.
    const QRect load = Panel().HotspotRect(Word("LOAD"));
    const QRect lut = Panel().HotspotRect(Word("LUT_EMBEDDED"));
    Move(QPoint((load.right() + lut.left()) / 2, load.center().y()));
    EXPECT_EQ(Viewport()->cursor().shape(), Qt::IBeamCursor);
    Move(QPoint(text.center().x(), text.center().y() - 8 * text.height()));
    EXPECT_EQ(Viewport()->cursor().shape(), Qt::IBeamCursor);
    // A click beside the words does not scroll.
    Press(Viewport(), QPoint((load.right() + lut.left()) / 2, load.center().y()));
    EXPECT_EQ(TopLine(), 0);
}

TEST_F(ScriptReferencePanelTest, ArrowShowsPastTwentyFourPixelsAndScrollsToTop) {
    OpenWithIcon();
    QScrollBar* bar = Panel().text->verticalScrollBar();
    const int lineHeight = QFontMetrics(Panel().text->font()).lineSpacing();
    // One line is less than 24 pixels, two lines more.
    ASSERT_LE(lineHeight, ScriptReferencePanel::kScrollTopThreshold);
    ASSERT_GT(2 * lineHeight, ScriptReferencePanel::kScrollTopThreshold);
    bar->setValue(1);
    QCoreApplication::processEvents();
    EXPECT_FALSE(Panel().scrollTopButton->isVisible());
    bar->setValue(2);
    QCoreApplication::processEvents();
    EXPECT_TRUE(Panel().scrollTopButton->isVisible());
    // After a jump too.
    Panel().ScrollToTop();
    Press(Viewport(), Panel().HotspotRect(Word("WATERMARK")).center());
    ASSERT_TRUE(Panel().scrollTopButton->isVisible());
    static_cast<QAbstractButton*>(Panel().scrollTopButton)->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(bar->value(), 0);
    EXPECT_EQ(TopLine(), 0);
    EXPECT_FALSE(Panel().scrollTopButton->isVisible());
}

TEST_F(ScriptReferencePanelTest, CloseButtonAndAClickInTheScriptHideIt) {
    OpenWithIcon();
    Panel().closeButton->click();
    EXPECT_FALSE(Panel().isVisible());
    OpenWithIcon();
    // A right click in the part of the script text the panel leaves free opens the
    // context menu only; a left click closes the panel.
    Press(Editor().script->viewport(), QPoint(20, 20), Qt::RightButton);
    EXPECT_TRUE(Panel().isVisible());
    Press(Editor().script->viewport(), QPoint(20, 20));
    EXPECT_FALSE(Panel().isVisible());
    // The script keeps its text.
    EXPECT_EQ(Editor().script->toPlainText().split('\n'), DefaultEditorScript());
}

TEST_F(ScriptReferencePanelTest, ThemeSwitchRecoloursTheLinesAndTheIndexStillJumps) {
    OpenWithIcon();
    const int example = FindLine("  Example:  RESET");
    const int comment = FindLine("  # This is a comment");
    const int command = FindLine("RESET");
    ASSERT_GE(example, 0);
    ASSERT_GE(comment, 0);
    ASSERT_GE(command, 0);
    struct Expect {
        int line;
        QRgb dark, light;
        bool bold;
    };
    const Expect lines[] = {
        {0, 0xFFFF7F50, 0xFFC0392B, true},        // heading: the title over its "=" line
        {command, 0xFF44BBFF, 0xFF0066CC, true},  // command line
        {comment, 0xFF98FB98, 0xFF1E7A1E, false},
        {example, 0xFFBBBBBB, 0xFF777777, false},
        {command + 1, 0xFFFFFFFF, 0xFF202020, false},  // explanation under RESET
    };
    const auto check = [&](bool light) {
        for (const Expect& e : lines) {
            SCOPED_TRACE(Line(e.line).toStdString());
            const QTextCharFormat format = LineFormat(e.line);
            EXPECT_EQ(format.foreground().color().rgba(), light ? e.light : e.dark);
            EXPECT_EQ(format.fontWeight() == QFont::Bold, e.bold);
        }
    };
    check(false);
    EXPECT_EQ(Panel().FillColor().rgba(), 0xFF1E293Bu);
    form->Commands().SwitchTheme();
    QCoreApplication::processEvents();
    ASSERT_TRUE(IsLightTheme());
    check(true);
    // #F4F6FA darkened by 0.9: F4 -> DC, F6 -> DD, FA -> E1.
    EXPECT_EQ(Panel().FillColor().rgba(), 0xFFDCDDE1u);
    EXPECT_TRUE(Panel().isVisible());

    Press(Viewport(), Panel().HotspotRect(Word("FRAME")).center());
    EXPECT_EQ(Line(TopLine()), "FRAME [#N] [<margin> [<color>]]");
    form->Commands().SwitchTheme();
    check(false);
    Panel().ScrollToTop();
    Press(Viewport(), Panel().HotspotRect(Word("SEED")).center());
    EXPECT_EQ(Line(TopLine()), "SEED <n> | AUTO");
}

} // namespace
} // namespace tq
