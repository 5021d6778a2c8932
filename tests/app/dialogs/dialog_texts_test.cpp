// The window's dialogs in each of the fourteen languages: every label, button and list
// entry has room for its whole text (nothing cut, nothing elided), on the real main
// window with the language switched as the user does it.
#include "main_window_test_support.h"

#include "app/batch/batch_panel.h"
#include "app/canvas/text_tool.h"
#include "app/canvas/text_window.h"
#include "app/dialogs/advanced_settings_dialog.h"
#include "app/dialogs/canvas_colour_dialog.h"
#include "app/dialogs/donation_box.h"
#include "app/dialogs/print_window.h"
#include "app/dialogs/update_box.h"
#include "app/effects/contour_color_window.h"
#include "app/effects/pause_dialog.h"
#include "core/languages.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QStyleOptionFrame>

#include <functional>

namespace tq {
namespace {

// The width a text control gives its text on one line.
double RoomForText(QWidget* w) {
    // The contents rectangle already leaves out the frame, but the margin is taken off on both
    // sides by hand. The indent is negative when unset, so it is clamped to 0; otherwise an unset
    // indent would add to the room.
    if (auto* l = qobject_cast<QLabel*>(w)) return l->contentsRect().width() - 2 * l->margin() - std::max(0, l->indent());
    // A check box 126 wide leaves 100 for its text. These two return here because the button rules
    // below do not apply to them.
    if (qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w)) return w->width() - 26;
    double room = w->width() - 8;
    if (auto* push = qobject_cast<QPushButton*>(w)) {  // inside its border and padding
        QStyleOptionButton option;
        // The style computes the contents from the option, so it must first take over this
        // button's rectangle, font and state.
        option.initFrom(push);
        const int contents = push->style()->subElementRect(QStyle::SE_PushButtonContents, &option, push).width();
        // A style that yields no contents rectangle leaves the plain width less 8. Otherwise the
        // smaller value counts: a button 100 wide starts with 92, and contents of 88 bring it down
        // to 88.
        if (contents > 0) room = std::min<double>(room, contents);
    }
    return room;
}

// The width a combo box gives the text of its current entry.
double ComboTextRoom(QComboBox* box) {
    QStyleOptionComboBox option;
    option.initFrom(box);
    // The style may lay out the edit field differently for an editable box, and initFrom sets only
    // what is common to all widgets.
    option.editable = box->isEditable();
    const QRect field = box->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, box);
    return field.width() - 4;
}

// The single character U+2026; three full stops in a text do not match it.
const QChar kEllipsis(0x2026);

// Texts under `root` that do not fit where they are shown: "name "text": need > room".
QStringList CutTexts(QWidget* root) {
    // Each widget is judged by the first branch that fits its kind: combo box, line edit, then
    // label or button. An empty list means that nothing was found cut.
    QStringList out;
    auto report = [&](const QWidget* w, const QString& text, double need, double room) {
        out << QStringLiteral("%1 \"%2\": %3 > %4").arg(w->objectName(), text).arg(need).arg(room);
    };
    for (QWidget* w : root->findChildren<QWidget*>()) {
        // Visibility is asked relative to the root, so children on hidden pages are passed over
        // even though they exist. Without a width there is nothing to compare.
        if (!w->isVisibleTo(root) || w->width() <= 0) continue;
        const QFontMetricsF metrics(w->font());
        if (auto* box = qobject_cast<QComboBox*>(w)) {
            const double room = ComboTextRoom(box);
            // Every entry is measured, not just the current one, since a longer one may be chosen
            // later.
            for (int i = 0; i < box->count(); ++i) {
                const double need = metrics.horizontalAdvance(box->itemText(i));
                // One pixel of tolerance absorbs fractional text widths: with a room of 100, a
                // need of 101 passes and 101.5 is reported.
                if (need > room + 1) report(w, box->itemText(i), need, room);
            }
            continue;
        }
        if (auto* edit = qobject_cast<QLineEdit*>(w)) {
            // An empty edit shows its prompt in its own font, within the edit's margins.
            if (!edit->text().isEmpty() || edit->placeholderText().isEmpty()) continue;
            QStyleOptionFrame option;
            option.initFrom(edit);
            const double room =
                edit->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit).width() - 4;
            const double need = metrics.horizontalAdvance(edit->placeholderText());
            if (need > room + 1) report(w, edit->placeholderText(), need, room);
            continue;
        }
        if (!qobject_cast<QLabel*>(w) && !qobject_cast<QAbstractButton*>(w)) continue;
        const QString text = GetControlText(w);
        if (text.trimmed().isEmpty()) continue;
        // The tags of a rich text would be measured as if they were shown.
        if (auto* l = qobject_cast<QLabel*>(w); l && l->textFormat() == Qt::RichText) continue;
        // An ellipsis in the shown text is taken as a sign of shortening, but only while the
        // English list has none in any of its texts. There are no widths to compare, so such a
        // report reads "0 > 0".
        if (text.contains(kEllipsis) && !LoadLanguageList(QStringLiteral("en")).join(QString()).contains(kEllipsis)) {
            report(w, text, 0, 0);
            continue;
        }
        auto* l = qobject_cast<QLabel*>(w);
        // A line break alone is enough to come here, because horizontalAdvance below measures a
        // single line.
        if (l && (l->wordWrap() || text.contains(QLatin1Char('\n')))) {
            // Several lines: all of them fit the label's height.
            const QRectF box = metrics.boundingRect(QRectF(0, 0, l->contentsRect().width(), 1e6),
                                                    l->wordWrap() ? int(Qt::TextWordWrap) : 0, text);
            // Wrapping breaks between words, so one word longer than the label still makes the box
            // too wide. Width and height are checked separately, and one label can be reported for
            // both.
            if (box.width() > l->contentsRect().width() + 0.5) report(w, text, box.width(), l->contentsRect().width());
            if (box.height() > l->contentsRect().height() + 0.5) report(w, text + QStringLiteral(" (height)"), box.height(), l->contentsRect().height());
            continue;
        }
        const double room = RoomForText(w);
        const double need = metrics.horizontalAdvance(text.trimmed());
        if (need > room + 1) report(w, text, need, room);
    }
    return out;
}

class DialogTextsTest : public testing::MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        form->resize(1400, 900);
        ShowSettled();
        // Replaces the opening of links, so a test run starts no browser; true stands for success.
        form->UserPrompts().openUrl = [](const QUrl&) { return true; };
        ASSERT_TRUE(OpenFilledPicture(64, 48, Qt::gray));
    }
    // For each language: `open` shows the dialog, whose root it returns; its texts fit.
    void ExpectFitsInEveryLanguage(const std::function<QWidget*()>& open, const std::function<void()>& close) {
        // The switch comes before `open`, so dialogs built there start in the new language, while
        // windows that live on must follow the switch.
        for (const char* c : LanguageCodes) {
            SCOPED_TRACE(c);
            form->Language().Switch(QString::fromLatin1(c));
            QWidget* root = open();
            // A null root leaves the helper at once: the remaining languages are not tried and
            // `close` is not called.
            ASSERT_NE(root, nullptr);
            // Lets pending layout and paint events run, so that the widths measured are the final
            // ones.
            QCoreApplication::processEvents();
            EXPECT_EQ(CutTexts(root), QStringList()) << root->objectName().toStdString();
            if (close) close();
        }
    }
};

TEST_F(DialogTextsTest, BatchPanelFitsEveryLanguage) {
    ExpectFitsInEveryLanguage(
        [&]() -> QWidget* {
            form->Commands().RunMenuItem("BatchMI");
            return &form->BatchSetup();
        },
        [&] { form->BatchSetup().CloseWithoutRunning(); });
}

TEST_F(DialogTextsTest, PrintWindowFitsEveryLanguage) {
    PrintWindow& print = form->Printing();
    // An empty list keeps the result independent of the printers on the machine running the test.
    print.InstalledPrinters = [] { return QStringList(); };
    ExpectFitsInEveryLanguage([&] {
        // Toggle is called only while the window is hidden; the hide after each language brings
        // that state back.
        if (!print.isVisible()) print.Toggle();
        return &print;
    }, [&] { print.hide(); });
}

TEST_F(DialogTextsTest, DonationBoxFitsEveryLanguage) {
    ExpectFitsInEveryLanguage([&] {
        form->Donation().Open();
        return &form->Donation();
    }, [&] { form->Donation().Cancel(); });
}

// The donation box follows the language, opened before or after the switch.
TEST_F(DialogTextsTest, DonationBoxSpeaksTheLanguageShown) {
    DonationBox& box = form->Donation();
    form->Language().Switch(QStringLiteral("de"));
    box.Open();
    EXPECT_TRUE(box.message->text().startsWith(QString::fromUtf8("Tintoramique Maquetta ist kostenlos - für private")))
        << box.message->text().toStdString();
    EXPECT_TRUE(box.message->text().endsWith(QString::fromUtf8("\n\nViel Spaß mit Tintoramique!")));
    EXPECT_EQ(box.donateButton->text(), QStringLiteral("Orvek einen Kaffee spendieren"));
    EXPECT_EQ(box.cancelButton->text(), QStringLiteral("Abbrechen"));
    // Switched while open, and back to English.
    form->Language().Switch(QStringLiteral("ru"));
    // Open is not called again after this switch, so the box on screen has to renew its own texts.
    EXPECT_TRUE(box.message->text().endsWith(QString::fromUtf8("Приятного творчества с Tintoramique!")));
    form->Language().Switch(QStringLiteral("en"));
    EXPECT_TRUE(box.message->text().startsWith(QStringLiteral("Tintoramique Maquetta is free - for personal")));
    EXPECT_EQ(box.donateButton->text(), QStringLiteral("Buy Orvek a coffee"));
    EXPECT_EQ(box.cancelButton->text(), QStringLiteral("Cancel"));
}

TEST_F(DialogTextsTest, UpdateBoxFitsEveryLanguage) {
    // A fixed answer takes the place of the version request.
    form->UpdateCheck().fetcher = [] { return VersionFetch{false, "4.71"}; };
    ExpectFitsInEveryLanguage([&]() -> QWidget* {
        form->UpdateCheck().Check(true);
        // The check finishes in the background: first the pool has to run dry, then the box has to
        // appear. If either wait fails, the null root fails the test under the current language's
        // trace.
        if (!ServeUntilPoolIdle() || !ServeUntil([&] { return form->UpdateCheck().isVisible(); })) return nullptr;
        return &form->UpdateCheck();
    }, [&] { form->UpdateCheck().hide(); });
}

TEST_F(DialogTextsTest, AdvancedSettingsFitEveryLanguage) {
    // Declared outside both lambdas because they share it: one builds a new dialog for each
    // language, the other destroys it. The raw pointer handed out stays valid until that reset.
    std::unique_ptr<AdvancedSettingsDialog> dialog;
    ExpectFitsInEveryLanguage([&] {
        dialog = std::make_unique<AdvancedSettingsDialog>(form.get());
        dialog->Build();
        dialog->show();
        return dialog.get();
    }, [&] { dialog.reset(); });
}

TEST_F(DialogTextsTest, CanvasColourDialogFitsEveryLanguage) {
    std::unique_ptr<CanvasColourDialog> dialog;
    ExpectFitsInEveryLanguage([&] {
        dialog = std::make_unique<CanvasColourDialog>(form.get());
        dialog->Build();
        dialog->show();
        return dialog.get();
    }, [&] { dialog.reset(); });
}

TEST_F(DialogTextsTest, PauseDialogFitsEveryLanguage) {
    std::unique_ptr<PauseDialog> dialog;
    ExpectFitsInEveryLanguage([&] {
        // The pointer returned is owned here from now on; deleting the dialog also takes it off
        // its parent, so it is not deleted twice.
        dialog.reset(CreatePauseWindow(form.get()));
        dialog->show();
        return dialog.get();
    }, [&] { dialog.reset(); });
}

TEST_F(DialogTextsTest, TextWindowFitsEveryLanguage) {
    ExpectFitsInEveryLanguage([&]() -> QWidget* {
        // The window pointer may still be null before the first Toggle, so it is tested first and
        // read again for the return.
        if (!form->Text().textWindow || !form->Text().textWindow->isVisible()) form->Text().Toggle();
        return form->Text().textWindow;
    }, [&] { form->Text().Toggle(); });
}

TEST_F(DialogTextsTest, ContourColourWindowFitsEveryLanguage) {
    ExpectFitsInEveryLanguage([&] {
        form->ParamPanel().ShowContourWindow();
        // Read after the call that shows the window, so a window created by that call is the one
        // measured.
        return form->ParamPanel().contourWindow;
    }, [&] { form->ParamPanel().HideContourWindow(); });
}

} // namespace
} // namespace tq
