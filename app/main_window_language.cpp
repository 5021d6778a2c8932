// Switching the window's language: English is put back first, then the dictionary of
// the new language is built and the window translated and fitted again; texts the code
// builds (list items, the gallery tab, slider names, prompts) are rewritten from their
// English keys. Every step is written to the debug log.
#include "app/shell/main_menu.h"
#include "app/main_window.h"

#include "app/gallery/gallery_strip.h"
#include "app/shell/splash_window.h"
#include "app/shell/ui_translation.h"
#include "core/debug_log.h"
#include "core/languages.h"
#include "core/translation.h"
#include "workflow/effect_catalogue.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>

#include <exception>

namespace tq {
namespace {

void LogStep(const char* label, const char* title) { DebugLogFmt("  %s: %s", label, title); }

// The stored caption of a category ("      Pen && Ink") as a label shows it.
QString CaptionText(const QString& stored) {
    QString s = Translate(stored);
    s.replace(QStringLiteral("&&"), QStringLiteral("&"));
    return s.trimmed();
}

} // namespace

void MainWindow::SwitchLanguage(const QString& code) {
    DebugLog(QStringLiteral(">>> SwitchLanguage(") + code + QStringLiteral(") begin. Current=") + GetCurrentLanguage());
    try {
        LogStep("A", "TeardownMenuMarquee");
        TeardownMenuMarquee();
        LogStep("B", "TeardownCoffeeBtnMarquee");
        TeardownCoffeeBtnMarquee();
        LogStep("C", "TeardownUILabelMarquee");
        TeardownUILabelMarquee();
        LogStep("D", "TeardownExpanderMarquee");
        TeardownExpanderMarquee();
        if (GetCurrentLanguage() != QLatin1String("en")) {
            LogStep("E", "RevertComponent(Self)");
            RevertComponent(this);
            if (Form2_) {
                LogStep("F", "RevertComponent(Form2)");
                RevertComponent(Form2_);
            }
        }
        LogStep("H", "ClearTranslations + SetCurrentLanguage");
        ClearTranslations();
        SetCurrentLanguage(code);
        if (code != QLatin1String("en")) {
            DebugLog(QStringLiteral("  I: select TargetMemo for ") + code);
            if (IsLanguageCode(code)) {
                LogStep("J", "BuildTranslations");
                BuildTranslations(LoadLanguageList(QStringLiteral("en")), LoadLanguageList(code));
                LogStep("K", "TranslateComponent(Self)");
                TranslateComponent(this);
                if (Form2_) {
                    LogStep("L", "TranslateComponent(Form2)");
                    TranslateComponent(Form2_);
                }
                LogStep("N", "SetupUILabelMarquee");
                SetupUILabelMarquee();
                LogStep("O", "SetupExpanderMarquee");
                SetupExpanderMarquee();
            }
        }
        // The category captions keep their stored form as the key.
        for (int k = 0; k < 6; ++k) {
            if (auto* caption = findChild<QLabel*>(QStringLiteral("Expander%1Caption").arg(k + 1)))
                caption->setText(CaptionText(caption->property("enKey").toString()));
        }
        // Hints the code sets follow the language.
        stage_->ShowSplitViewHint();
        FitTranslatedTexts(this);
        FitButtonTexts();
        if (Form2_) FitTranslatedTexts(Form2_);

        LogStep("P", "ListBox text updates");
        for (int k = 0; k < 6; ++k) {
            QListWidget* list = ListBoxes[size_t(k)];
            for (int i = 0; i < list->count(); ++i) {
                // The names the catalogue keeps English stay English; the second
                // crosshatch is numbered after the first.
                const EffectCatalogueEntry* e = FindEffectEntry((k + 1) * 100 + i);
                if (e && e->listItem) list->item(i)->setText(GetEffectName(e->number));
            }
        }

        LogStep("Q", "gallery toggle");
        // The gallery's tab, its add button and its thumbnails' hints.
        gallery_->RefreshHints();
        gallery_->Reposition();

        LogStep("R", "cbScaleMode + Param labels");
        if (auto* scale = findChild<QComboBox*>(QStringLiteral("cbScaleMode")); scale && scale->count() >= 3) {
            scale->setItemText(0, Translate(QStringLiteral("Best Fit")));
            scale->setItemText(1, Translate(QStringLiteral("Stretch to Fill")));
            scale->setItemText(2, Translate(QStringLiteral("Original Size")));
        }
        const int number = selection_.selectedEffectNumber;
        if (number > 0) {
            const int category = number / 100, index = number % 100;
            if (category >= 0 && category <= 9 && index >= 0 && index <= 19) {
                const Parameters& rec = selection_.params.Params[size_t(category)][size_t(index)];
                for (int k = 0; k < 5; ++k) {
                    const QString name = rec.Name(k + 1);
                    ParamLabels[size_t(k)]->setText(Translate(name));
                    TrackBars[size_t(k)]->setEnabled(!name.isEmpty());
                }
                LogStep("R2", "SetupUILabelMarquee (param labels)");
                SetupUILabelMarquee();
            }
        }

        LogStep("S", "TextToolEdit prompt");
        if (auto* edit = findChild<QLineEdit*>(QStringLiteral("TextToolEdit")))
            edit->setPlaceholderText(Translate(QStringLiteral("Enter your text here")));

        if (FMainMenu && FMainMenu->IsOpen()) {
            LogStep("T", "SetupMenuMarquee (menu visible)");
            SetupMenuMarquee();
        }

        LogStep("U", "re-apply selection highlight");
        if (number >= 100) {
            const int category = number / 100;
            QListWidget* list = ListBoxes[size_t(std::min(category, 6) - 1)];
            const int item = number - std::min(category, 6) * 100;
            if (category <= 5 || item < list->count()) list->setCurrentRow(item);
            if (category <= 6) UpdateEffectAccent(list, item);
        }
        DebugLog(QStringLiteral("<<< SwitchLanguage done"));
    } catch (const std::exception& e) {
        DebugLogException(QStringLiteral("SwitchLanguage(") + code + QLatin1Char(')'), e);
    }
}

} // namespace tq
