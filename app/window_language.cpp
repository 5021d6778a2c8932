/*
 * Carries one language change through the main window, the script editor and, when there is one,
 * the splash. Switch stops the scrolling labels, takes the outgoing translation back, swaps the
 * dictionary and the current language, translates the widgets, then refits them and rewrites the
 * texts built in code. The dictionary and the current language are shared state outside the class,
 * so the order of these steps matters.
 */
#include "app/window_language.h"

#include "app/main_window.h"

#include "app/canvas/picture_stage.h"
#include "app/canvas/text_edit_look.h"
#include "app/canvas/text_tool.h"
#include "app/canvas/text_window.h"
#include "app/dialogs/donation_box.h"
#include "app/dialogs/print_window.h"
#include "app/effects/category_lists.h"
#include "app/effects/parameter_panel.h"
#include "app/gallery/gallery_strip.h"
#include "app/script_editor/script_editor_context_menu.h"
#include "app/script_editor/script_editor_window.h"
#include "app/shell/label_scrolling.h"
#include "app/shell/main_menu.h"
#include "app/shell/splash_window.h"
#include "app/shell/ui_translation.h"
#include "core/debug_log.h"
#include "core/languages.h"
#include "core/translation.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

#include <exception>

namespace tq {

namespace {

// The letter shows how far a switch got: after an exception, the last one in the log names the
// step that was under way.
void LogStep(const char* label, const char* title) { DebugLogFmt("  %s: %s", label, title); }

} // namespace

WindowLanguage::WindowLanguage(MainWindow& window) : QObject(&window), w_(window) {}

// There is no early return when `code` is already the current language: the whole pass runs again.
// Start-up also comes through here, from WindowLifetime::FinishStartUp.
void WindowLanguage::Switch(const QString& code) {
    DebugLog(QStringLiteral(">>> SwitchLanguage(") + code + QStringLiteral(") begin. Current=") + GetCurrentLanguage());
    SplashWindow* splash = w_.Splash();
    CategoryLists& categories = w_.Categories();
    ParameterPanel& panel = w_.ParamPanel();
    ScriptEditorWindow& editor = w_.ScriptEditor();
    try {
        LogStep("A", "TeardownMenuMarquee");
        StopLabelScrolling(ScrollingLabels::Menu);
        LogStep("B", "TeardownCoffeeBtnMarquee");
        StopLabelScrolling(ScrollingLabels::CoffeeButton);
        LogStep("C", "TeardownUILabelMarquee");
        StopLabelScrolling(ScrollingLabels::SliderNames);
        LogStep("D", "TeardownExpanderMarquee");
        StopLabelScrolling(ScrollingLabels::CategoryCaptions);
        // Must stay ahead of ClearTranslations and SetCurrentLanguage, because the test asks for
        // the outgoing language. Coming from English there is nothing to put back.
        if (GetCurrentLanguage() != QLatin1String("en")) {
            LogStep("E", "RevertComponent(Self)");
            RevertComponent(&w_);
            if (splash) {
                LogStep("F", "RevertComponent(SplashWindow)");
                RevertComponent(splash);
            }
            LogStep("G", "RevertComponent(ScriptEditor)");
            RevertComponent(&editor);
        }
        LogStep("H", "ClearTranslations + SetCurrentLanguage");
        ClearTranslations();
        SetCurrentLanguage(code);
        if (code != QLatin1String("en")) {
            DebugLog(QStringLiteral("  I: select TargetMemo for ") + code);
            // For "en" or an unknown code no dictionary is built after the clear. The steps after
            // this block still run, so the restored English texts are refitted too.
            if (IsLanguageCode(code)) {
                LogStep("J", "BuildTranslations");
                BuildTranslations(LoadLanguageList(QStringLiteral("en")), LoadLanguageList(code));
                LogStep("K", "TranslateComponent(Self)");
                TranslateComponent(&w_);
                if (splash) {
                    LogStep("L", "TranslateComponent(SplashWindow)");
                    TranslateComponent(splash);
                }
                LogStep("M", "TranslateComponent(ScriptEditor)");
                TranslateComponent(&editor);
                LogStep("N", "SetupUILabelMarquee");
                panel.FitNames();
                LogStep("O", "SetupExpanderMarquee");
                categories.FitCaptions();
            }
        }
        categories.RetranslateCaptions();
        // Hints the code sets follow the language.
        w_.Stage().ShowSplitViewHint();
        // Fitting waits until the texts have been replaced, since their lengths differ from
        // language to language.
        FitTranslatedTexts(&w_);
        w_.FitButtonTexts();
        if (splash) FitTranslatedTexts(splash);
        FitTranslatedTexts(&editor);
        editor.contextMenu->Retranslate();

        LogStep("P", "ListBox text updates");
        categories.RetranslateItems();

        LogStep("Q", "gallery toggle");
        // The gallery's tab, its add button and its thumbnails' hints.
        w_.Gallery().RefreshHints();
        w_.Gallery().Reposition();

        LogStep("R", "cbScaleMode + Param labels");
        // The entries are renamed in place by index, which keeps the user's current choice. A list
        // with fewer than three entries is left alone.
        if (QComboBox* scale = w_.Printing().cbScaleMode; scale && scale->count() >= 3) {
            scale->setItemText(0, Translate(QStringLiteral("Best Fit")));
            scale->setItemText(1, Translate(QStringLiteral("Stretch to Fill")));
            scale->setItemText(2, Translate(QStringLiteral("Original Size")));
        }
        // An effect number is category * 100 + index: 302 gives category 3, index 2. The test
        // below turns away 0 and negative numbers, 320 (index 20) and 1000 (category 10).
        const int number = w_.Selection().selectedEffectNumber;
        const int category = number / 100, index = number % 100;
        if (number > 0 && category <= 9 && index <= 19) {
            panel.RetranslateNames(number);
            LogStep("R2", "SetupUILabelMarquee (param labels)");
            panel.FitNames();
        }

        // The donation box writes its own texts.
        w_.Donation().Retranslate();

        LogStep("S", "TextToolEdit prompt");
        if (TextWindow* text = w_.Text().textWindow)
            text->editLook->SetPrompt(Translate(QStringLiteral("Enter your text here")));

        // Menu scrolling was stopped at the top whether or not the menu was open; only an open
        // menu needs it started again here.
        if (MainMenu* menu = w_.Menu(); menu && menu->IsOpen()) {
            LogStep("T", "SetupMenuMarquee (menu visible)");
            StartLabelScrolling(ScrollingLabels::Menu, {menu->Items().begin(), menu->Items().end()});
        }

        LogStep("U", "re-apply selection highlight");
        // Comes after RetranslateItems, so the mark goes onto the rewritten rows.
        categories.Remark(number);
        DebugLog(QStringLiteral("<<< SwitchLanguage done"));
    } catch (const std::exception& e) {
        // The exception ends here and the caller carries on. Steps already done are not rolled
        // back, so the language may have changed with some texts not yet rewritten.
        DebugLogException(QStringLiteral("SwitchLanguage(") + code + QLatin1Char(')'), e);
    }
}

} // namespace tq
