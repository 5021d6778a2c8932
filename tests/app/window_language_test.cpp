// Language switching on the real main window: every language and back, texts left in
// English, captions that overflow their controls, and the logged order of the switch.
#include "app/canvas/fine_rotate_window.h"
#include "app/shell/main_menu.h"
#include "app/main_window.h"
#include "app/effects/pause_dialog.h"
#include "app/dialogs/resize_panel.h"
#include "app/shell/ui_translation.h"
#include "core/debug_log.h"
#include "core/languages.h"
#include "main_window_test_support.h"
#include "app/panels/side_panel_host.h"

#include "app/gallery/gallery_strip.h"
#include "app/gallery/gallery_menu.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QStyle>
#include <QStyleOptionButton>
#include <QToolButton>

namespace tq::testing {
namespace {

// A text as the window shows it: no arrow of the gallery tab, no blanks at the ends,
// "&&" of a stored category caption shown as one "&".
QString Shown(QString s) {
    for (const char* arrow : {"\u25B2", "\u25BC"}) s.remove(QString::fromUtf8(arrow));
    s.replace(QStringLiteral("&&"), QStringLiteral("&"));
    return s.trimmed();
}

// Every text the window shows or holds ready (labels, buttons, hints, list items), with
// where it was found. The language popup's names are the languages' own names.
QList<QPair<QString, QString>> WindowTexts(QWidget* root) {
    QList<QPair<QString, QString>> texts;
    for (QWidget* w : root->findChildren<QWidget*>()) {
        if (w->property("languageIndex").isValid()) continue;
        const QString where = w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className())
                                                        : w->objectName();
        if (const QString t = GetControlText(w); !t.isEmpty()) texts << qMakePair(t, where);
        // A script command's syntax ("SWAP") is no interface text.
        if (!w->toolTip().isEmpty() && !w->property("syntaxHint").toBool())
            texts << qMakePair(w->toolTip(), where + QStringLiteral(" (hint)"));
        if (auto* list = qobject_cast<QListWidget*>(w))
            for (int i = 0; i < list->count(); ++i) texts << qMakePair(list->item(i)->text(), where);
    }
    return texts;
}

struct TextState {
    QString text, hint;
};

QHash<QWidget*, TextState> Snapshot(QWidget* root) {
    QHash<QWidget*, TextState> s;
    for (QWidget* w : root->findChildren<QWidget*>()) s.insert(w, {GetControlText(w), w->toolTip()});
    return s;
}

class MainWindowLanguageTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        ASSERT_TRUE(logDir.isValid());
        SetDebugLogFolderForTesting(logDir.path());
        form->resize(1400, 900);
        ShowSettled();
        form->Categories().buttons[2]->click();  // Painting open: its items are on show
        QCoreApplication::processEvents();
    }
    void TearDown() override {
        SetDebugLogEnabledForTesting(false);
        SetDebugLogFolderForTesting(QString());
        MainWindowTest::TearDown();
    }
    QStringList LogMessages() const {
        QFile f(QDir(logDir.path()).filePath(QStringLiteral("Tintoramique_debug.log")));
        if (!f.open(QIODevice::ReadOnly)) return {};
        QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        for (QString& l : lines) l = l.mid(14);  // after the time stamp
        return lines;
    }
    // The logged steps of the switches so far: the step lines, the begin and end lines
    // and what the label-scrolling teardowns write, from the first switch on.
    QStringList LoggedSteps() const {
        static const QRegularExpression step(
            QStringLiteral(R"(^(>>> SwitchLanguage|<<< SwitchLanguage|  [A-Z]2?: |  Teardown))"));
        QStringList steps;
        for (const QString& l : LogMessages())
            if (step.match(l).hasMatch() && (!steps.isEmpty() || l.startsWith(QStringLiteral(">>>")))) steps << l;
        return steps;
    }
    QTemporaryDir logDir;
};

// English texts (in lower case) whose translation in `code` differs: finding one of
// them on the translated window, in any letter case, means a text was left in English.
QHash<QString, QString> UntranslatedTells(const QString& code) {
    const QStringList english = LoadLanguageList(QStringLiteral("en"));
    const QStringList target = LoadLanguageList(code);
    QHash<QString, QString> tells;
    for (int i = 0; i < english.size() && i < target.size(); ++i) {
        const QString key = Shown(english.at(i)).toLower();
        if (key != Shown(target.at(i)).toLower()) tells.insert(key, target.at(i));
    }
    return tells;
}

// The width a text control gives its text, or -1 when its text may take several lines.
double AvailableWidth(QWidget* w) {
    if (auto* l = qobject_cast<QLabel*>(w)) {
        if (l->wordWrap() || l->text().contains(QLatin1Char('\n'))) return -1;
        return w->width() - 2;
    }
    if (qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w)) return w->width() - 26;
    double room = w->width() - 8;
    if (auto* push = qobject_cast<QPushButton*>(w)) {  // inside its border and padding
        QStyleOptionButton option;
        option.initFrom(push);
        room = std::min<double>(room, push->style()->subElementRect(QStyle::SE_PushButtonContents, &option, push).width());
    }
    return room;
}

// Captions on show that are wider than their controls.
QStringList Overflowing(QWidget* root) {
    QStringList out;
    for (QWidget* w : root->findChildren<QWidget*>()) {
        const QString text = GetControlText(w);
        if (text.isEmpty() || !w->isVisibleTo(root) || !w->testAttribute(Qt::WA_Resized)) continue;
        const double available = AvailableWidth(w);
        if (available < 0) continue;
        QFont font = w->font();
        const double wide = QFontMetricsF(font).boundingRect(QRectF(0, 0, 1e6, 1000), 0, text).width();
        if (wide > available + 1)
            out << QStringLiteral("%1 \"%2\": %3 > %4").arg(w->objectName(), text).arg(wide).arg(available);
    }
    return out;
}

TEST_F(MainWindowLanguageTest, EveryLanguageTranslatesTheWholeWindowFitsItAndSwitchesBack) {
    const QHash<QWidget*, TextState> english = Snapshot(form.get());
    const QString galleryTab = form->Gallery().tab->text();
    for (const char* c : LanguageCodes) {
        const QString code = QString::fromLatin1(c);
        if (code == QLatin1String("en")) continue;
        SCOPED_TRACE(c);
        form->Language().Switch(code);
        QCoreApplication::processEvents();
        const QHash<QString, QString> tells = UntranslatedTells(code);
        for (const auto& [text, where] : WindowTexts(form.get())) {
            const QString shown = Shown(text).toLower();
            if (tells.contains(shown))
                ADD_FAILURE() << where.toStdString() << " still shows \"" << text.toStdString() << "\" (expected \""
                              << tells.value(shown).toStdString() << "\")";
        }
        EXPECT_EQ(Overflowing(form.get()), QStringList());
        EXPECT_NE(form->Gallery().tab->text(), galleryTab);

        form->Language().Switch(QStringLiteral("en"));
        QCoreApplication::processEvents();
        for (auto it = english.begin(); it != english.end(); ++it) {
            EXPECT_EQ(GetControlText(it.key()), it->text) << it.key()->objectName().toStdString();
            EXPECT_EQ(it.key()->toolTip(), it->hint) << it.key()->objectName().toStdString();
        }
        EXPECT_EQ(Overflowing(form.get()), QStringList());
    }
}

// English left and overflowing captions in a panel or dialog, in the current language.
void ExpectTranslatedAndFitting(QWidget* root, const QString& code) {
    SCOPED_TRACE(root->objectName().toStdString());
    const QHash<QString, QString> tells = UntranslatedTells(code);
    for (const auto& [text, where] : WindowTexts(root))
        if (tells.contains(Shown(text).toLower()))
            ADD_FAILURE() << where.toStdString() << " still shows \"" << text.toStdString() << "\"";
    EXPECT_EQ(Overflowing(root), QStringList());
}

// The panels and dialogs built while a language is active show it and fit their texts.
TEST_F(MainWindowLanguageTest, PanelsAndDialogsFitInEveryLanguage) {
    ASSERT_TRUE(OpenFilledPicture(64, 48, Qt::gray));
    for (const char* c : LanguageCodes) {
        const QString code = QString::fromLatin1(c);
        SCOPED_TRACE(c);
        form->Language().Switch(code);

        form->Commands().Resize();
        auto* resize = form->findChild<ResizePanel*>();
        ASSERT_NE(resize, nullptr);
        ExpectTranslatedAndFitting(resize, code);
        form->SidePanels().Close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_EQ(form->findChild<ResizePanel*>(), nullptr);

        form->FineRotation().Toggle();
        ASSERT_TRUE(form->FineRotation().rotateWindow->isVisible());
        ExpectTranslatedAndFitting(form->FineRotation().rotateWindow, code);
        form->FineRotation().Cancel();

        std::unique_ptr<PauseDialog> pause(CreatePauseWindow(form.get()));
        pause->show();
        ExpectTranslatedAndFitting(pause.get(), code);
        pause->hide();
    }
}

// Menu items whose text runs into the shortcut key at the right of their row.
QStringList ItemsOverKeys(MainMenu* menu) {
    QStringList out;
    for (QLabel* item : menu->Items()) {
        auto* key = item->parentWidget()->findChild<QLabel*>(item->objectName() + QStringLiteral("Key"));
        if (!key || key->text().isEmpty()) continue;
        const double textRight = item->x() + QFontMetricsF(item->font()).horizontalAdvance(item->text());
        const double keyLeft = key->x() + key->width() - QFontMetricsF(key->font()).horizontalAdvance(key->text());
        if (textRight + 4 > keyLeft)
            out << QStringLiteral("%1 \"%2\" ends at %3, key at %4").arg(item->objectName(), item->text())
                       .arg(textRight).arg(keyLeft);
    }
    return out;
}

TEST_F(MainWindowLanguageTest, MenuItemsKeepClearOfTheirKeysInEveryLanguage) {
    form->Commands().ToggleMenu();
    ASSERT_TRUE(form->Menu()->IsOpen());
    for (const char* c : LanguageCodes) {
        SCOPED_TRACE(c);
        form->Language().Switch(QString::fromLatin1(c));
        EXPECT_EQ(ItemsOverKeys(form->Menu()), QStringList());
        EXPECT_EQ(Overflowing(form->Menu()->Container()), QStringList());
    }
}

// Hand-checked lines of the German and Japanese lists.
TEST_F(MainWindowLanguageTest, CodeBuiltTextsFollowTheLanguage) {
    form->Chooser().Select(300);  // Watercolor: "brush size" is its third slider
    form->Language().Switch(QStringLiteral("de"));
    EXPECT_EQ(form->Gallery().tab->text(), QString::fromUtf8("Galerie einblenden  \u25B2"));
    EXPECT_EQ(form->ParamPanel().names[2]->text(), QString::fromUtf8("Pinselgröße"));
    EXPECT_EQ(form->findChild<QLabel*>(QStringLiteral("category2Caption"))->text(),
              QString::fromUtf8("Feder & Tinte"));
    EXPECT_EQ(form->Categories().lists[0]->item(4)->text(), QString::fromUtf8("Kreuzschraffur 2"));
    EXPECT_EQ(form->Categories().lists[4]->item(1)->text(), QStringLiteral("Cartoon"));
    EXPECT_EQ(form->Categories().lists[2]->currentRow(), 0);

    form->Gallery().Toggle();  // gallery shown
    ASSERT_TRUE(form->Gallery().Expanded());
    form->Language().Switch(QStringLiteral("ja"));
    EXPECT_EQ(form->Gallery().tab->text(), QString::fromUtf8("ギャラリーを隠す  \u25BC"));
    EXPECT_EQ(form->ParamPanel().names[2]->text(), QString::fromUtf8("ブラシサイズ"));

    form->Language().Switch(QStringLiteral("en"));
    EXPECT_EQ(form->Gallery().tab->text(), QString::fromUtf8("Hide gallery  \u25BC"));
    EXPECT_EQ(form->ParamPanel().names[2]->text(), QStringLiteral("brush size"));
    EXPECT_EQ(form->Categories().lists[0]->item(4)->text(), QStringLiteral("Crosshatch 2"));
}

// A hint the code sets while another language is active comes back in English, in the
// state the control is in by then.
TEST_F(MainWindowLanguageTest, SplitViewHintReturnsToEnglish) {
    ASSERT_TRUE(OpenFilledPicture(64, 48, Qt::gray));
    auto* split = form->findChild<QToolButton*>(QStringLiteral("splitViewButton"));
    ASSERT_NE(split, nullptr);
    form->Language().Switch(QStringLiteral("de"));
    EXPECT_EQ(split->toolTip(), QString::fromUtf8("Geteilte Ansicht ein"));
    split->click();  // split view on: the hint offers to turn it off
    EXPECT_EQ(split->toolTip(), QString::fromUtf8("Geteilte Ansicht aus"));
    form->Language().Switch(QStringLiteral("fr"));
    EXPECT_EQ(split->toolTip(), Translate(QStringLiteral("Split view off")));
    form->Language().Switch(QStringLiteral("en"));
    EXPECT_EQ(split->toolTip(), QStringLiteral("Split view off"));
}

// A label the program changed while English was active is remembered anew (and logged
// as stale); switching on from French first puts that English text back.
TEST_F(MainWindowLanguageTest, TextsChangedByTheProgramAreRememberedAnew) {
    SetDebugLogEnabledForTesting(true);
    auto* title = form->findChild<QLabel*>(QStringLiteral("dropZoneLabel"));
    ASSERT_NE(title, nullptr);
    form->Language().Switch(QStringLiteral("fr"));
    form->Language().Switch(QStringLiteral("en"));
    title->setText(QStringLiteral("Open image"));
    form->Language().Switch(QStringLiteral("de"));
    EXPECT_EQ(title->text(), QString::fromUtf8("Bild öffnen"));
    bool stale = false;
    for (const QString& l : LogMessages())
        stale |= l.contains(QStringLiteral("STALE: was \"No image loaded\" now \"Open image\""));
    EXPECT_TRUE(stale);
    form->Language().Switch(QStringLiteral("fr"));
    EXPECT_EQ(title->text(), QStringLiteral("Ouvrir une image"));
    form->Language().Switch(QStringLiteral("en"));
    EXPECT_EQ(title->text(), QStringLiteral("Open image"));
}

TEST_F(MainWindowLanguageTest, UnknownCodeLeavesEverythingEnglish) {
    const QHash<QWidget*, TextState> english = Snapshot(form.get());
    form->Language().Switch(QStringLiteral("xx"));
    EXPECT_EQ(GetCurrentLanguage(), QStringLiteral("xx"));
    for (auto it = english.begin(); it != english.end(); ++it)
        EXPECT_EQ(GetControlText(it.key()), it->text) << it.key()->objectName().toStdString();
}

TEST_F(MainWindowLanguageTest, LogsItsStepsInOrder) {
    SetDebugLogEnabledForTesting(true);
    form->Chooser().Select(300);
    form->Language().Switch(QStringLiteral("de"));
    form->Language().Switch(QStringLiteral("en"));
    form->Language().Switch(QStringLiteral("xx"));
    const QString menuTeardown = QStringLiteral("  TeardownMenuMarquee: 0 states");
    const QString labelTeardown = QStringLiteral("  TeardownUILabelMarquee: 0 states");
    const QStringList marquees = {QStringLiteral("  A: TeardownMenuMarquee"), menuTeardown,
                                  QStringLiteral("  B: TeardownCoffeeBtnMarquee"),
                                  QStringLiteral("  TeardownCoffeeBtnMarquee: Timer= Clip= Label= OrigText="),
                                  QStringLiteral("  C: TeardownUILabelMarquee"), labelTeardown,
                                  QStringLiteral("  D: TeardownExpanderMarquee")};
    const QStringList tail = {QStringLiteral("  P: ListBox text updates"), QStringLiteral("  Q: gallery toggle"),
                              QStringLiteral("  R: cbScaleMode + Param labels"),
                              QStringLiteral("  R2: SetupUILabelMarquee (param labels)"), labelTeardown,
                              QStringLiteral("  S: TextToolEdit prompt"),
                              QStringLiteral("  U: re-apply selection highlight"),
                              QStringLiteral("<<< SwitchLanguage done")};
    QStringList expected;
    expected << QStringLiteral(">>> SwitchLanguage(de) begin. Current=en") << marquees
             << QStringLiteral("  H: ClearTranslations + SetCurrentLanguage")
             << QStringLiteral("  I: select TargetMemo for de") << QStringLiteral("  J: BuildTranslations")
             << QStringLiteral("  K: TranslateComponent(Self)") << QStringLiteral("  M: TranslateComponent(ScriptEditor)")
             << QStringLiteral("  N: SetupUILabelMarquee")
             << labelTeardown << QStringLiteral("  O: SetupExpanderMarquee") << tail;
    expected << QStringLiteral(">>> SwitchLanguage(en) begin. Current=de") << marquees
             << QStringLiteral("  E: RevertComponent(Self)") << QStringLiteral("  G: RevertComponent(ScriptEditor)")
             << QStringLiteral("  H: ClearTranslations + SetCurrentLanguage")
             << tail;
    expected << QStringLiteral(">>> SwitchLanguage(xx) begin. Current=en") << marquees
             << QStringLiteral("  H: ClearTranslations + SetCurrentLanguage")
             << QStringLiteral("  I: select TargetMemo for xx") << tail;
    EXPECT_EQ(LoggedSteps(), expected);

    bool translateLine = false;
    for (const QString& l : LogMessages())
        translateLine |= l.startsWith(QStringLiteral("  TranslateComponent(MainWindow \"mainWindow\"): ")) &&
                         l.endsWith(QStringLiteral(" entries")) && !l.endsWith(QStringLiteral("dict=0 entries"));
    EXPECT_TRUE(translateLine);
}

// Closing the window stops every set of scrolling labels, in a fixed logged order.
TEST_F(MainWindowLanguageTest, DestructionTearsDownLabelScrolling) {
    SetDebugLogEnabledForTesting(true);
    form.reset();
    QStringList lines;
    for (const QString& l : LogMessages())
        if (l.contains(QStringLiteral("Teardown"))) lines << l;
    EXPECT_EQ(lines, (QStringList{QStringLiteral("  FormDestroy: TeardownMenuMarquee"),
                                  QStringLiteral("  TeardownMenuMarquee: 0 states"),
                                  QStringLiteral("  FormDestroy: TeardownCoffeeBtnMarquee"),
                                  QStringLiteral("  TeardownCoffeeBtnMarquee: Timer= Clip= Label= OrigText="),
                                  QStringLiteral("  FormDestroy: TeardownUILabelMarquee"),
                                  QStringLiteral("  TeardownUILabelMarquee: 0 states"),
                                  QStringLiteral("  FormDestroy: TeardownExpanderMarquee")}));
}

// Choosing a language in the popup switches and stores the choice.
TEST_F(MainWindowLanguageTest, PopupChoiceSwitchesAndIsSaved) {
    form->Commands().ChooseLanguage(11);  // Русский
    EXPECT_EQ(GetCurrentLanguage(), QStringLiteral("ru"));
    EXPECT_EQ(GetSetting(QStringLiteral("language"), QString()), QStringLiteral("ru"));
    EXPECT_EQ(form->findChild<QLabel*>(QStringLiteral("toolsLabel"))->text(), Translate(QStringLiteral("TOOLS")));
    EXPECT_NE(Translate(QStringLiteral("TOOLS")), QStringLiteral("TOOLS"));
}

} // namespace
} // namespace tq::testing
