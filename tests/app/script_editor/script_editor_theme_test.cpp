// The script editor's theme over the real main window: the window's theme switch and
// language switch reach the editor, its icons take the tint, nested and failing passes
// are refused and logged.
#include "app/script_editor/script_editor_theme.h"

#include "app/script_editor/script_editor_context_menu.h"
#include "app/script_editor/script_editor_window.h"
#include "app/script_editor/script_insert_panel.h"
#include "app/script_editor/script_list_bar.h"
#include "app/script_editor/script_reference_panel.h"
#include "core/debug_log.h"
#include "main_window_test_support.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>

#include <stdexcept>

namespace tq {
namespace {

// Checks over a real main window that theme and language switches reach the script editor and that
// its theme pass refuses nested and repeated failing calls. SetUp leaves the editor shown with its
// queued work served. The tests then read results in two ways: colours from widget palettes and
// the icons' tint property, and the order of steps from the debug log, which goes to a temporary
// folder of the fixture. Tests that compare log lines switch logging on themselves, so the
// fixture's own show stays out of their expected lists.
class ScriptEditorThemeTest : public testing::MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        // Asserted before the path is used: a fatal failure in SetUp keeps the test body from
        // running, though TearDown still runs.
        ASSERT_TRUE(logDir.isValid());
        SetDebugLogFolderForTesting(logDir.path());
        form->resize(1400, 900);
        ShowSettled();
        Editor().ShowEditor();
        // Showing the editor queues a further theme pass and the cube's start; served here, they
        // cannot land in the middle of a test's log or colour checks.
        QCoreApplication::processEvents();
    }
    void TearDown() override {
        // Logging goes off before the window is torn down, and the folder setting is taken back
        // while logDir still exists.
        SetDebugLogEnabledForTesting(false);
        SetDebugLogFolderForTesting(QString());
        MainWindowTest::TearDown();
    }
    ScriptEditorWindow& Editor() { return form->ScriptEditor(); }
    // The editor's theme lines of the debug log, without their time stamps.
    QStringList ThemeLog() const {
        QFile f(QDir(logDir.path()).filePath(QStringLiteral("Tintoramique_debug.log")));
        // A log that cannot be opened gives an empty list, so the caller's comparison fails on the
        // missing lines.
        if (!f.open(QIODevice::ReadOnly)) return {};
        QStringList lines;
        // Lines are judged on the text after their first 14 characters, while EXCEPTION may stand
        // anywhere, which lets a failure's line through even if it starts differently.
        for (const QString& l : QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts))
            if (l.mid(14).startsWith("SE.ApplyEditorTheme") || l.contains("EXCEPTION")) lines << l.mid(14);
        return lines;
    }
    // The editor's lines of the debug log that start with one of `prefixes`.
    QStringList LogLines(const QStringList& prefixes) const {
        QFile f(QDir(logDir.path()).filePath(QStringLiteral("Tintoramique_debug.log")));
        if (!f.open(QIODevice::ReadOnly)) return {};
        QStringList lines;
        for (const QString& l : QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts))
            for (const QString& prefix : prefixes)
                if (l.mid(14).startsWith(prefix)) {
                    lines << l.mid(14);
                    // A line that matches two prefixes is listed once.
                    break;
                }
        return lines;
    }
    // A label's text colour as drawn.
    static QRgb LabelColor(QWidget* label) {
        // Style sheet colours reach the palette when a widget is polished, so an unpolished label
        // could still give its former colour.
        label->ensurePolished();
        return label->palette().color(QPalette::WindowText).rgba();
    }
    // Without the property this gives an invalid QColor, which reads as opaque black and so
    // matches none of the expected tints.
    QRgb IconTint(QWidget* icon) { return icon->property("tintColor").value<QColor>().rgba(); }
    // The script text's colour as the editor draws it.
    QRgb ScriptTextColor() {
        Editor().script->ensurePolished();
        return Editor().script->palette().color(QPalette::Text).rgba();
    }
    // Deleted with the fixture, after TearDown has pointed the log elsewhere.
    QTemporaryDir logDir;
};

// The switch is made on the main window and never on the editor, so the way between the two is
// covered. The second switch must give the exact dark values again, not merely something darker.
TEST_F(ScriptEditorThemeTest, TheWindowsThemeSwitchReachesTheOpenEditor) {
    EXPECT_EQ(ScriptTextColor(), 0xFFAAFFAAu);
    EXPECT_EQ(IconTint(Editor().helpIcon), 0xFFFFFFFFu);
    EXPECT_EQ(IconTint(Editor().closeIcon), 0xFFFFFFFFu);
    form->Commands().SwitchTheme();
    QCoreApplication::processEvents();
    ASSERT_TRUE(IsLightTheme());
    EXPECT_EQ(ScriptTextColor(), 0xFF1E2A38u);
    EXPECT_EQ(IconTint(Editor().helpIcon), 0xFF2A3744u);
    EXPECT_EQ(IconTint(Editor().closeIcon), 0xFF2A3744u);
    EXPECT_TRUE(Editor().Theme().WasLight());
    form->Commands().SwitchTheme();
    QCoreApplication::processEvents();
    EXPECT_EQ(ScriptTextColor(), 0xFFAAFFAAu);
    EXPECT_EQ(IconTint(Editor().helpIcon), 0xFFFFFFFFu);
    EXPECT_FALSE(Editor().Theme().WasLight());
}

TEST_F(ScriptEditorThemeTest, TheToolsLabelsFollowTheTheme) {
    ScriptInsertPanel& insert = *Editor().insertPanel;
    // findChild gives null when no label has this object name, so the pointer is checked before
    // the table below uses it.
    QLabel* caption = insert.findChild<QLabel*>("LblGrpEffect");
    ASSERT_NE(caption, nullptr);
    QLabel* scripts = Editor().listBar->label;
    // Dark as designed; light: the light greys dark slate, the mid greys muted slate.
    struct Case {
        QWidget* label;
        QRgb dark, light;
    };
    // Two dark greys, 8A94A6 and AAAAAA, share the light 7A8699. The way back to dark therefore
    // cannot be worked out from the light colour alone; the last loop would catch a pass that
    // tried.
    const std::vector<Case> cases = {{insert.title, 0xFFCCCCCCu, 0xFF2A3744u},
                                     {caption, 0xFF8A94A6u, 0xFF7A8699u},
                                     {scripts, 0xFFAAAAAAu, 0xFF7A8699u},
                                     {Editor().status, 0xFFAAAAAAu, 0xFF7A8699u}};
    for (const Case& c : cases) EXPECT_EQ(LabelColor(c.label), c.dark) << c.label->objectName().toStdString();
    form->Commands().SwitchTheme();
    QCoreApplication::processEvents();
    ASSERT_TRUE(IsLightTheme());
    for (const Case& c : cases) EXPECT_EQ(LabelColor(c.label), c.light) << c.label->objectName().toStdString();
    // A status set in the light theme takes its light grey; red stays red.
    Editor().listBar->LoadEntry(0);
    EXPECT_EQ(LabelColor(Editor().status), 0xFF7A8699u);
    Editor().script->clear();
    // An unknown command ends the run at parsing, which turns the status red without a picture
    // being needed.
    Editor().script->setPlainText("NOSUCHCOMMAND");
    Editor().Run();
    EXPECT_EQ(LabelColor(Editor().status), 0xFFFF6666u);
    form->Commands().SwitchTheme();
    QCoreApplication::processEvents();
    EXPECT_EQ(LabelColor(Editor().status), 0xFFFF6666u);
    // The status label is left out because it still shows the red of the error, which the theme
    // does not replace.
    for (const Case& c : cases)
        if (c.label != Editor().status) EXPECT_EQ(LabelColor(c.label), c.dark) << c.label->objectName().toStdString();
}

TEST_F(ScriptEditorThemeTest, ShowingPassesTheThemeAndDefersTheCubeAndASecondPass) {
    // The fixture has already shown the editor; it is closed first so that ShowEditor is a real
    // show, and logging starts only after the close has been served.
    Editor().CloseEditor();
    QCoreApplication::processEvents();
    SetDebugLogEnabledForTesting(true);
    Editor().ShowEditor();
    // Only the enter line of a theme pass is picked, so one entry stands for one pass. The
    // SE.FormShow prefix also catches the SE.FormShow.deferred lines.
    const QStringList prefixes = {"SE.FormShow", "SE.ApplyEditorTheme: enter", "SE.StartCubeAnimation: enter"};
    // The show itself: the deferred step has not run yet.
    EXPECT_EQ(LogLines(prefixes), QStringList({"SE.FormShow: enter", "SE.FormShow: ApplyEditorTheme (pre)",
                                              "SE.ApplyEditorTheme: enter", "SE.FormShow: ApplyEditorTheme (post)",
                                              "SE.FormShow: queueing deferred StartCubeAnimation/ApplyEditorTheme",
                                              "SE.FormShow: done"}));
    QCoreApplication::processEvents();
    // The first six lines are those of the show checked above; mid(6) leaves what the queued step
    // added.
    EXPECT_EQ(LogLines(prefixes).mid(6),
              QStringList({"SE.FormShow.deferred: enter", "SE.StartCubeAnimation: enter (ready=True)",
                           "SE.FormShow.deferred: ApplyEditorTheme", "SE.ApplyEditorTheme: enter",
                           "SE.FormShow.deferred: done"}));
}

TEST_F(ScriptEditorThemeTest, PassesLogAndASwitchRefreshesTheStyle) {
    SetDebugLogEnabledForTesting(true);
    form->Commands().SwitchTheme();
    // The switch runs a pass of its own before it returns, which gives the first three lines. This
    // second pass finds the theme unchanged, so it has no refresh line.
    Editor().ApplyEditorTheme();
    EXPECT_EQ(ThemeLog(), QStringList({"SE.ApplyEditorTheme: enter",
                                       "SE.ApplyEditorTheme: refreshing StyleBook after theme switch",
                                       "SE.ApplyEditorTheme: done", "SE.ApplyEditorTheme: enter",
                                       "SE.ApplyEditorTheme: done"}));
}

TEST_F(ScriptEditorThemeTest, ANestedCallIsOnlyLogged) {
    SetDebugLogEnabledForTesting(true);
    int nested = 0;
    // The hook runs in the middle of a pass. If the inner call got as far as the hook it would
    // call itself without end; a count of 1 shows that it is turned away earlier.
    Editor().Theme().insidePass = [&] {
        ++nested;
        EXPECT_TRUE(Editor().Theme().Applying());
        Editor().ApplyEditorTheme();
    };
    Editor().ApplyEditorTheme();
    EXPECT_EQ(nested, 1);
    EXPECT_FALSE(Editor().Theme().Applying());
    // A refused nested call does not count as a failure, so later passes remain possible.
    EXPECT_FALSE(Editor().Theme().Failed());
    EXPECT_EQ(ThemeLog(), QStringList({"SE.ApplyEditorTheme: enter", "SE.ApplyEditorTheme: enter",
                                       "SE.ApplyEditorTheme: nested call ignored", "SE.ApplyEditorTheme: done"}));
}

TEST_F(ScriptEditorThemeTest, AFailedPassDisablesFurtherPasses) {
    SetDebugLogEnabledForTesting(true);
    // The hook stays set for the rest of the test, but after the first failure passes are refused
    // on entry.
    Editor().Theme().insidePass = [] { throw std::runtime_error("theme broke"); };
    Editor().ApplyEditorTheme();  // the exception goes no further
    EXPECT_TRUE(Editor().Theme().Failed());
    EXPECT_FALSE(Editor().Theme().Applying());
    const QStringList log = ThemeLog();
    // Asserted because the lines below index into the list. The middle line is checked only for
    // its parts, so its exact wording is left open.
    ASSERT_EQ(log.size(), 3) << log.join('\n').toStdString();
    EXPECT_EQ(log[0], "SE.ApplyEditorTheme: enter");
    EXPECT_TRUE(log[1].contains("SE.ApplyEditorTheme")) << log[1].toStdString();
    EXPECT_TRUE(log[1].contains("theme broke")) << log[1].toStdString();
    EXPECT_EQ(log[2], "SE.ApplyEditorTheme: disabled after exception");

    // The editor keeps its last colours: the dark script text in the light theme.
    form->Commands().SwitchTheme();
    ASSERT_TRUE(IsLightTheme());
    EXPECT_EQ(ScriptTextColor(), 0xFFAAFFAAu);
    EXPECT_EQ(ThemeLog().mid(3), QStringList({"SE.ApplyEditorTheme: enter",
                                              "SE.ApplyEditorTheme: disabled after earlier exception"}));
    // Shown again, too.
    Editor().CloseEditor();
    // Closing and showing does not clear the failure, so this show leaves the colours alone as
    // well.
    Editor().ShowEditor();
    EXPECT_EQ(ScriptTextColor(), 0xFFAAFFAAu);
}

TEST_F(ScriptEditorThemeTest, LanguageSwitchTranslatesTheEditorAndBack) {
    form->Language().Switch(QStringLiteral("fr"));
    QStringList shown;
    const QList<QPair<QWidget*, QString>> texts = {{Editor().runButton, "Run"},
                                                   {Editor().closeButton, "Close"},
                                                   {Editor().title, "Script Editor"},
                                                   {Editor().reference->closeButton, "Close"}};
    for (const auto& [widget, english] : texts) {
        SCOPED_TRACE(english.toStdString());
        const QString french = Translate(english);
        // If a text had no translation, the check below would pass even on an editor the switch
        // never reached.
        ASSERT_NE(french, english);
        EXPECT_EQ(GetControlText(widget), french);
    }
    EXPECT_EQ(Editor().helpIcon->toolTip(), Translate("Show Script Help"));
    EXPECT_NE(Editor().helpIcon->toolTip(), "Show Script Help");
    EXPECT_EQ(Editor().contextMenu->cutAction->text(), Translate("Cut"));
    EXPECT_NE(Editor().contextMenu->cutAction->text(), "Cut");

    // The controls hold French at this point, so the English must come from somewhere other than
    // their current text.
    form->Language().Switch(QStringLiteral("en"));
    for (const auto& [widget, english] : texts) EXPECT_EQ(GetControlText(widget), english);
    EXPECT_EQ(Editor().helpIcon->toolTip(), "Show Script Help");
    EXPECT_EQ(Editor().contextMenu->selectAllAction->text(), "Select all");
}

} // namespace
} // namespace tq
