// Translating widget trees and fitting translated texts into their controls.
#include "app/shell/ui_translation.h"
#include "core/debug_log.h"
#include "core/translation.h"

#include <QCheckBox>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <cmath>

namespace tq {
namespace {

class UiTranslationTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(logDir.isValid());
        SetDebugLogFolderForTesting(logDir.path());
        SetDebugLogEnabledForTesting(true);
        root.resize(600, 400);
    }
    void TearDown() override {
        SetDebugLogEnabledForTesting(false);
        SetDebugLogFolderForTesting(QString());
        ApplyLanguageTexts(QStringLiteral("en"));
    }
    // German for a few keys of this test.
    void German() {
        SetCurrentLanguage(QStringLiteral("de"));
        BuildTranslations({QStringLiteral("Open image"), QStringLiteral("Save image"), QStringLiteral("Crop")},
                          {QStringLiteral("Bild öffnen"), QStringLiteral("Bild speichern"), QStringLiteral("Zuschneiden")});
    }
    QString Log() const {
        QFile f(QDir(logDir.path()).filePath(QStringLiteral("Tintoramique_debug.log")));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    static QFont Pixels(const QWidget& w, double px) {
        QFont f = w.font();
        f.setPointSizeF(px * 72.0 / w.logicalDpiY());
        return f;
    }
    static double Advance(const QWidget& w, double px, const QString& text) {
        return QFontMetricsF(Pixels(w, px)).boundingRect(QRectF(0, 0, 1e6, 1000), 0, text).width();
    }
    QTemporaryDir logDir;
    QWidget root;
};

TEST_F(UiTranslationTest, EnglishChangesAndRemembersNothing) {
    auto* label = new QLabel(QStringLiteral("Open image"), &root);
    TranslateComponent(&root);
    EXPECT_EQ(label->text(), QStringLiteral("Open image"));
    EXPECT_FALSE(label->property("englishText").isValid());
}

TEST_F(UiTranslationTest, TranslatesTextsAndHintsAndRevertsThem) {
    auto* label = new QLabel(QStringLiteral("Open image"), &root);
    auto* button = new QPushButton(QStringLiteral("Crop"), &root);
    button->setToolTip(QStringLiteral("Save image\r\nnot a key"));
    auto* other = new QLabel(QStringLiteral("Not a key"), &root);
    auto* keep = new QLabel(QStringLiteral("Crop"), &root);
    keep->setProperty("noTranslate", true);
    German();
    TranslateComponent(&root);
    EXPECT_EQ(label->text(), QString::fromUtf8("Bild öffnen"));
    EXPECT_EQ(button->text(), QStringLiteral("Zuschneiden"));
    EXPECT_EQ(button->toolTip(), QStringLiteral("Bild speichern\r\nnot a key"));
    EXPECT_EQ(other->text(), QStringLiteral("Not a key"));
    EXPECT_EQ(keep->text(), QStringLiteral("Crop"));
    // Translating twice changes nothing and logs nothing stale.
    TranslateComponent(&root);
    EXPECT_EQ(label->text(), QString::fromUtf8("Bild öffnen"));
    EXPECT_FALSE(Log().contains(QStringLiteral("STALE")));

    RevertComponent(&root);
    EXPECT_EQ(label->text(), QStringLiteral("Open image"));
    EXPECT_EQ(button->text(), QStringLiteral("Crop"));
    EXPECT_EQ(button->toolTip(), QStringLiteral("Save image\r\nnot a key"));
    EXPECT_TRUE(Log().contains(QStringLiteral("    [0] QLabel \"\" Text<-\"Open image\"")));
}

TEST_F(UiTranslationTest, RunTimeTextIsLoggedStaleAndKept) {
    auto* counter = new QLabel(QStringLiteral("Open image"), &root);
    counter->setObjectName(QStringLiteral("Counter"));
    German();
    TranslateComponent(&root);
    counter->setText(QStringLiteral("12"));
    TranslateComponent(&root);
    EXPECT_EQ(counter->text(), QStringLiteral("12"));
    EXPECT_TRUE(Log().contains(QStringLiteral("    [0] QLabel STALE: was \"Open image\" now \"12\"")));
    RevertComponent(&root);
    EXPECT_EQ(counter->text(), QStringLiteral("12"));
}

TEST_F(UiTranslationTest, TranslateHintRemembersTheEnglishHint) {
    auto* button = new QPushButton(&root);
    German();
    TranslateHint(button, QStringLiteral("Save image"));
    EXPECT_EQ(button->toolTip(), QStringLiteral("Bild speichern"));
    RevertComponent(&root);
    EXPECT_EQ(button->toolTip(), QStringLiteral("Save image"));
    TranslateHint(nullptr, QStringLiteral("Save image"));  // nothing happens
    ForgetOriginalTexts(&root);
    EXPECT_FALSE(button->property("englishHint").isValid());
}

// A button too wide at 13 pixels ends at 11 (two below its base); fitted again with a
// short text it starts again from 13.
TEST_F(UiTranslationTest, ButtonShrinksAtMostTwoPixelsAndStartsAgainFromItsBase) {
    auto* button = new QPushButton(QStringLiteral("A very long translated caption indeed"), &root);
    button->setFont(Pixels(*button, 13));
    button->setGeometry(0, 0, 120, 30);
    EXPECT_TRUE(FitTextControl(button));
    EXPECT_DOUBLE_EQ(ControlFontSize(button), 11);
    EXPECT_TRUE(FitTextControl(button));
    EXPECT_DOUBLE_EQ(ControlFontSize(button), 11);
    button->setText(QStringLiteral("OK"));
    EXPECT_TRUE(FitTextControl(button));
    EXPECT_DOUBLE_EQ(ControlFontSize(button), 13);
}

// The first half-pixel step that fits is taken: a button 8 wider than the text at 12
// pixels ends at 12.
TEST_F(UiTranslationTest, ButtonStopsAtTheFirstSizeThatFits) {
    const QString text = QStringLiteral("Aquarellfarbe mit Spritzern");
    auto* button = new QPushButton(text, &root);
    button->setFont(Pixels(*button, 13));
    ASSERT_GT(Advance(*button, 12.5, text), Advance(*button, 12, text) + 2);
    button->setGeometry(0, 0, int(std::ceil(Advance(*button, 12, text))) + 8, 30);
    FitTextControl(button);
    EXPECT_DOUBLE_EQ(ControlFontSize(button), 12);
}

// A button whose style sheet gives its font size and a wide padding: a text too wide
// for the room inside the padding gets the whole button but 4 pixels at each side, and
// shrinks only when that is still too little. Its own sheet carries the change, which
// goes again once the text fits the padded room.
TEST_F(UiTranslationTest, StyledButtonTextTakesThePaddingBeforeItShrinks) {
    auto* button = new QPushButton(&root);
    button->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0 40px; font-size: 16px; }"));
    button->setGeometry(0, 0, 200, 40);
    const auto room = [&] {
        QStyleOptionButton option;
        option.initFrom(button);
        return button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button).width();
    };
    button->ensurePolished();
    ASSERT_EQ(room(), 120);
    ASSERT_DOUBLE_EQ(ControlFontSize(button), 16);

    const QString medium = QStringLiteral("Standardbild laden");
    ASSERT_GT(Advance(*button, 16, medium), 121);
    ASSERT_LT(Advance(*button, 16, medium), 191);
    button->setText(medium);
    FitTextControl(button);
    EXPECT_DOUBLE_EQ(ControlFontSize(button), 16);
    EXPECT_EQ(room(), 192);

    const QString wide = QStringLiteral("Standardbild laden und anzeigen");
    ASSERT_GT(Advance(*button, 14, wide), 193);
    button->setText(wide);
    FitTextControl(button);
    EXPECT_DOUBLE_EQ(ControlFontSize(button), 14);
    EXPECT_EQ(room(), 192);

    button->setText(QStringLiteral("OK"));
    FitTextControl(button);
    EXPECT_DOUBLE_EQ(ControlFontSize(button), 16);
    EXPECT_EQ(room(), 120);
}

// A check box keeps 26 pixels for its box: the text must fit the rest.
TEST_F(UiTranslationTest, CheckBoxTextIsMeasuredWithoutItsBox) {
    const QString text = QStringLiteral("Hintergrund löschen");
    auto* roomy = new QCheckBox(text, &root);
    auto* tight = new QCheckBox(text, &root);
    for (QCheckBox* box : {roomy, tight}) box->setFont(Pixels(*box, 14));
    const int wide = int(std::ceil(Advance(*roomy, 14, text)));
    roomy->setGeometry(0, 0, wide + 26, 22);
    tight->setGeometry(0, 30, wide + 18, 22);
    FitTranslatedTexts(&root);
    EXPECT_DOUBLE_EQ(ControlFontSize(roomy), 14);
    EXPECT_LT(ControlFontSize(tight), 14);
}

// A container that already has children (as every dialog has when it asks for this)
// still gets its texts fitted each time it is shown, and asking twice fits once.
TEST_F(UiTranslationTest, TextsAreFittedWhenAContainerWithChildrenIsShown) {
    QWidget container;
    new QObject(&container);  // a child that is not the fitting filter
    auto* button = new QPushButton(QStringLiteral("A very long translated caption indeed"), &container);
    button->setFont(Pixels(*button, 13));
    button->setGeometry(0, 0, 120, 30);
    FitTextsWhenShown(&container);
    FitTextsWhenShown(&container);
    container.show();
    EXPECT_DOUBLE_EQ(ControlFontSize(button), 11);
}

// A label that wraps its text holds several lines and is left alone, however tall or
// short; a tall label without wrapping shows one line and is fitted. A base below 11
// still never goes under 9.
TEST_F(UiTranslationTest, WrappingLabelsAreNotShrunkAndNineIsTheFloor) {
    const QString text = QStringLiteral("A long text in a label that does not fit");
    auto* wrapping = new QLabel(text, &root);
    wrapping->setWordWrap(true);
    wrapping->setFont(Pixels(*wrapping, 14));
    wrapping->setGeometry(0, 0, 60, 18);
    auto* tall = new QLabel(text, &root);
    tall->setFont(Pixels(*tall, 14));
    tall->setGeometry(0, 20, 60, 40);
    auto* small = new QLabel(text, &root);
    small->setFont(Pixels(*small, 10));
    small->setGeometry(0, 70, 60, 18);
    FitTranslatedTexts(&root);
    EXPECT_DOUBLE_EQ(ControlFontSize(wrapping), 14);
    EXPECT_DOUBLE_EQ(ControlFontSize(tall), 12);
    EXPECT_DOUBLE_EQ(ControlFontSize(small), 9);
}

// Text fitting that starts fitting again (a font change reacting with a refit) is
// refused and logged.
TEST_F(UiTranslationTest, NestedFittingIsIgnored) {
    struct RefittingLabel : QLabel {
        using QLabel::QLabel;
        QWidget* host = nullptr;
        void changeEvent(QEvent* e) override {
            if (e->type() == QEvent::FontChange && host) FitTranslatedTexts(host);
            QLabel::changeEvent(e);
        }
    };
    auto* label = new RefittingLabel(QStringLiteral("A long text that needs a smaller font"), &root);
    label->setFont(Pixels(*label, 14));
    label->setGeometry(0, 0, 80, 20);
    label->host = &root;
    FitTranslatedTexts(&root);
    EXPECT_LT(ControlFontSize(label), 14);
    EXPECT_TRUE(Log().contains(QStringLiteral("FitTranslatedTexts: nested call ignored")));
}

TEST_F(UiTranslationTest, TextFitsEdgeCases) {
    const QFont font = Pixels(root, 13);
    EXPECT_TRUE(TextFits(QString(), font, false, 1, 1));
    EXPECT_TRUE(TextFits(QStringLiteral("wide text"), font, false, 0, 20));
    EXPECT_TRUE(TextFits(QStringLiteral("wide text"), font, false, 20, 0));
    EXPECT_FALSE(TextFits(QStringLiteral("wide text"), font, false, 20, 20));
    // Wrapped into a narrow box it fits the width but needs more height.
    EXPECT_FALSE(TextFits(QStringLiteral("wide text here"), font, true, 60, 15));
    EXPECT_TRUE(TextFits(QStringLiteral("wide text here"), font, true, 60, 200));
}

} // namespace
} // namespace tq
